#pragma once

#include <memory>
#include <string>

#include "core/current_server.h"
#include "core/manifest.h"
#include "platform/browser_launcher.h"
#include "platform/event_loop.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace shell {

// What start-up hands to the event loop's handler; it lives until the process ends.
struct LoopState {
  std::unique_ptr<platform::WebView> web_view;
  Manifest manifest;
  std::string logs_dir;
  std::unique_ptr<platform::Window> window;
  std::shared_ptr<const CurrentServer> current_server;
  bool has_tray = false;
  platform::BrowserLauncher open_in_browser;
};

// Called by the loop for every event: the window's close request and the application events.
void on_loop_event(LoopState& state, const platform::LoopEvent& event, platform::ControlFlow& flow);

// Brings the main window back: un-minimised, shown and in front.
void show_main_window(platform::Window& window);

}  // namespace shell
