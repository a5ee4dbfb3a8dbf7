#include "qt/qt_event_loop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <optional>
#include <utility>

namespace shell::qt {
namespace {

class QtEventLoopProxy : public platform::EventLoopProxy {
 public:
  explicit QtEventLoopProxy(std::shared_ptr<QtEventLoop::Channel> channel)
      : channel_(std::move(channel)) {}

  bool send(AppEvent event) override {
    std::lock_guard lock(channel_->mutex);
    if (channel_->ended || channel_->receiver == nullptr)
      return false;
    QtEventLoop* receiver = channel_->receiver;
    // A queued call is posted to the receiver's (UI) thread and runs there in posting order.
    return QMetaObject::invokeMethod(
        receiver,
        [receiver, event = std::move(event)] { receiver->dispatch(platform::LoopEvent(event)); },
        Qt::QueuedConnection);
  }

  std::unique_ptr<platform::EventLoopProxy> clone() const override {
    return std::make_unique<QtEventLoopProxy>(channel_);
  }

 private:
  std::shared_ptr<QtEventLoop::Channel> channel_;
};

// The write end of the pipe through which termination signals reach the loop.
int g_signal_pipe_write = -1;

void on_termination_signal(int) {
  const char byte = 1;
  (void)!::write(g_signal_pipe_write, &byte, 1);
}

// The session ending (SIGTERM, SIGHUP) or an interrupt ends the loop like "quit" does, so that
// the browser profile is written out instead of being cut off mid-write.
void quit_on_termination_signals(QObject* context) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  g_signal_pipe_write = fds[1];
  auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [read_fd = fds[0]] {
    char buffer[16];
    while (::read(read_fd, buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::exit(0);
  });
  struct sigaction action = {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

QtEventLoop::QtEventLoop() : channel_(std::make_shared<Channel>()) {
  channel_->receiver = this;
}

QtEventLoop::~QtEventLoop() {
  end();
}

std::unique_ptr<platform::EventLoopProxy> QtEventLoop::create_proxy() {
  return std::make_unique<QtEventLoopProxy>(channel_);
}

int QtEventLoop::run(platform::LoopHandler handler) {
  handler_ = std::move(handler);
  quit_on_termination_signals(this);
  // Events the queue delivered while start-up was still building (the engine runs the queue
  // then) were kept; they come first, before those still waiting in the queue, in the order sent.
  std::optional<int> exit_code;
  for (const platform::LoopEvent& event : std::exchange(early_events_, {})) {
    if ((exit_code = handle(event)))
      break;
  }
  const int code = exit_code ? *exit_code : QCoreApplication::exec();
  end();
  // Release what the handler owns (the view, the window) while the application still exists.
  handler_ = nullptr;
  return code;
}

void QtEventLoop::dispatch(const platform::LoopEvent& event) {
  {
    std::lock_guard lock(channel_->mutex);
    if (channel_->ended)
      return;
  }
  if (!handler_) {
    early_events_.push_back(event);
    return;
  }
  if (std::optional<int> code = handle(event))
    QCoreApplication::exit(*code);
}

std::optional<int> QtEventLoop::handle(const platform::LoopEvent& event) {
  platform::ControlFlow flow;
  handler_(event, flow);
  if (!flow.is_exit())
    return std::nullopt;
  end();
  return flow.exit_code();
}

void QtEventLoop::end() {
  std::lock_guard lock(channel_->mutex);
  channel_->ended = true;
  channel_->receiver = nullptr;
}

}  // namespace shell::qt
