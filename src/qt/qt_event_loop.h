#pragma once

#include <QObject>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/event_loop.h"

namespace shell::qt {

// The application's event loop (QApplication::exec) with a thread-safe proxy.
class QtEventLoop : public QObject, public platform::EventLoop {
  Q_OBJECT

 public:
  QtEventLoop();
  ~QtEventLoop() override;

  std::unique_ptr<platform::EventLoopProxy> create_proxy() override;
  int run(platform::LoopHandler handler) override;

  // Hands one event to the handler on the UI thread; exits the loop when the handler asks to.
  // Before the loop runs, the event is kept for it.
  void dispatch(const platform::LoopEvent& event);

  // Shared with every proxy: whether the loop still takes events, and where they go.
  struct Channel {
    std::mutex mutex;
    QtEventLoop* receiver = nullptr;
    bool ended = false;
  };

 private:
  // Runs the handler on one event; the exit code when it asks the loop to end.
  std::optional<int> handle(const platform::LoopEvent& event);
  void end();

  std::shared_ptr<Channel> channel_;
  platform::LoopHandler handler_;
  // Delivered before `run` installed the handler, in the order sent.
  std::vector<platform::LoopEvent> early_events_;
};

}  // namespace shell::qt
