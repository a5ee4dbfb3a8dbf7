#pragma once

#include <QObject>

#include <memory>
#include <mutex>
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
  void dispatch(const platform::LoopEvent& event);

  // Shared with every proxy: whether the loop still takes events, and where they go.
  struct Channel {
    std::mutex mutex;
    QtEventLoop* receiver = nullptr;
    bool ended = false;
  };

 private:
  void end();

  std::shared_ptr<Channel> channel_;
  platform::LoopHandler handler_;
  std::vector<platform::LoopEvent> early_events_;
};

}  // namespace shell::qt
