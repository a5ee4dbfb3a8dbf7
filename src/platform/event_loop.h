#pragma once

#include <functional>
#include <memory>
#include <variant>

#include "core/app_event.h"

namespace shell::platform {

// The main window's close request (close button, Alt+F4, the window menu's Close).
struct CloseRequested {};

using LoopEvent = std::variant<CloseRequested, AppEvent>;

// What the loop does after the current event: wait for the next one, or exit with a code. The
// loop hands its handler a new one for every event, so each event starts at wait and only a
// handler that asks for the exit ends the loop.
class ControlFlow {
 public:
  void set_exit(int code) {
    exit_ = true;
    exit_code_ = code;
  }
  bool is_exit() const { return exit_; }
  int exit_code() const { return exit_code_; }

 private:
  bool exit_ = false;
  int exit_code_ = 0;
};

// A handle that posts application events to the loop; usable and clonable from any thread.
class EventLoopProxy {
 public:
  virtual ~EventLoopProxy() = default;
  // Queues the event for the loop's handler, in order; false when the loop has ended.
  virtual bool send(AppEvent event) = 0;
  // Another handle to the same loop.
  virtual std::unique_ptr<EventLoopProxy> clone() const = 0;
};

using LoopHandler = std::function<void(const LoopEvent&, ControlFlow&)>;

// The one event loop of the program, created and run on the UI thread.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Called once right after the loop is created; returns the proxy that start-up keeps.
  virtual std::unique_ptr<EventLoopProxy> create_proxy() = 0;
  // Runs the loop, calling `handler` for every event and sleeping in between, until the handler
  // asks to exit. Returns that exit code; the caller ends the process with it at once.
  virtual int run(LoopHandler handler) = 0;
};

}  // namespace shell::platform
