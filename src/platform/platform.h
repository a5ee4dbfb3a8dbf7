#pragma once

#include <memory>

#include "core/environment.h"
#include "core/result.h"
#include "platform/browser_launcher.h"
#include "platform/event_loop.h"
#include "platform/tray.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace shell::platform {

// Everything start-up asks of the platform, in the order it asks. One implementation runs the
// real program (Qt); tests use a fake.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual const Environment& environment() const = 0;
  // Shows a modal message box with no owner window, one OK button and the error or information
  // icon; returns when the user has dismissed it.
  virtual void show_message(const std::string& title, const std::string& text, bool is_error) = 0;
  // Called once, on the UI thread.
  virtual std::unique_ptr<EventLoop> create_event_loop() = 0;
  // Builds and shows the main window; its close requests go to `loop`'s handler.
  virtual Result<std::unique_ptr<Window>> create_window(const WindowSpec& spec,
                                                        EventLoop& loop) = 0;
  // Sets the browser engine up for the whole process, once, before any view or profile exists:
  // how views draw, the engine's extra arguments (`browser_args`, split as a command line splits
  // them) and the input rules of the view's widgets. An error when the engine cannot take them.
  virtual Status configure_engine(const std::string& browser_args) = 0;
  // Builds the main view inside `window` and navigates it to `spec`'s start address; the
  // engine is set up first.
  virtual Result<std::unique_ptr<WebView>> create_web_view(Window& window, WebViewSpec spec) = 0;
  // Builds the notification-area icon; nullptr when there is no notification area or it fails.
  virtual std::unique_ptr<Tray> create_tray(const TraySpec& spec) = 0;
  virtual BrowserLauncher browser_launcher() = 0;
};

}  // namespace shell::platform
