#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_event.h"
#include "core/manifest.h"
#include "platform/event_loop.h"
#include "platform/platform.h"
#include "platform/tray.h"

namespace shell {

// The tray menu, top to bottom: open, settings, browser, a separator, quit.
std::vector<platform::TrayMenuEntry> tray_menu_entries(const std::string& app_name);

// The manifest's tray_tooltip unless it is missing or blank (then its name), cut to the 127
// UTF-16 units that the notification area holds.
std::string tray_tooltip(const Manifest& manifest);

// The event a menu item sends; nothing for an unknown id.
std::optional<AppEvent> menu_item_event(std::string_view id);

// The event-loop proxy that the menu and tray handlers share. The platform may call the two on
// different threads; the lock lets one of them send through the proxy at a time.
class SharedProxy {
 public:
  explicit SharedProxy(std::unique_ptr<platform::EventLoopProxy> proxy)
      : proxy_(std::move(proxy)) {}

  // A failed send (the loop has ended) is dropped.
  void send(AppEvent event) {
    std::lock_guard lock(mutex_);
    if (proxy_)
      proxy_->send(std::move(event));
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<platform::EventLoopProxy> proxy_;
};

void on_menu_event(SharedProxy& proxy, const std::string& id);
// Only a released left button sends Show; the menu opens on its own.
void on_tray_event(SharedProxy& proxy, const platform::TrayEvent& event);

// The tray icon with its menu and handlers, or nullptr when the platform cannot build it.
std::unique_ptr<platform::Tray> build_tray(platform::Platform& platform,
                                           std::unique_ptr<platform::EventLoopProxy> proxy,
                                           const Manifest& manifest);

}  // namespace shell
