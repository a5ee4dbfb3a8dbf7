#include "app/tray_menu.h"

#include "core/accent_icon.h"
#include "core/environment.h"
#include "core/utf8.h"

namespace shell {
namespace {

constexpr size_t kMaxTooltipUnits = 127;

// The longest prefix of whole characters that fits into `max_units` UTF-16 units, so a character
// outside the BMP (a surrogate pair) is never split. A byte that starts no valid sequence counts
// as one unit, as the replacement character it becomes.
std::string cut_to_utf16_units(std::string_view text, size_t max_units) {
  size_t pos = 0, units_used = 0;
  while (pos < text.size()) {
    size_t bytes = well_formed_utf8_length(text, pos);
    if (bytes == 0)
      bytes = 1;
    const size_t units = bytes == 4 ? 2 : 1;
    if (units_used + units > max_units)
      break;
    units_used += units;
    pos += bytes;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace

std::vector<platform::TrayMenuEntry> tray_menu_entries(const std::string& app_name) {
  return {
      {"open", "Открыть " + app_name, false},
      {"settings", "Сменить сервер…", false},
      {"browser", "Открыть в браузере", false},
      {"", "", true},
      {"quit", "Выход", false},
  };
}

std::string tray_tooltip(const Manifest& manifest) {
  const bool use_tooltip =
      manifest.tray_tooltip && !trim_unicode_whitespace(*manifest.tray_tooltip).empty();
  return cut_to_utf16_units(use_tooltip ? *manifest.tray_tooltip : manifest.name, kMaxTooltipUnits);
}

std::optional<AppEvent> menu_item_event(std::string_view id) {
  if (id == "open")
    return ShowEvent{};
  if (id == "settings")
    return OpenServerSettingsEvent{};
  if (id == "browser")
    return OpenInBrowserEvent{};
  if (id == "quit")
    return QuitEvent{};
  return std::nullopt;
}

void on_menu_event(SharedProxy& proxy, const std::string& id) {
  if (std::optional<AppEvent> event = menu_item_event(id))
    proxy.send(std::move(*event));
}

void on_tray_event(SharedProxy& proxy, const platform::TrayEvent& event) {
  if (event.kind == platform::TrayEvent::Kind::Click &&
      event.button == platform::MouseButton::Left &&
      event.state == platform::ButtonState::Released) {
    proxy.send(ShowEvent{});
  }
}

std::unique_ptr<platform::Tray> build_tray(platform::Platform& platform,
                                           std::unique_ptr<platform::EventLoopProxy> proxy,
                                           const Manifest& manifest) {
  platform::TraySpec spec;
  spec.icon_rgba = make_accent_icon(manifest.accent);
  spec.tooltip = tray_tooltip(manifest);
  spec.menu = tray_menu_entries(manifest.name);
  std::unique_ptr<platform::Tray> tray = platform.create_tray(spec);
  if (!tray)
    return nullptr;

  // Made only now, so a tray that failed leaves no handler and no proxy behind.
  auto shared_proxy = std::make_shared<SharedProxy>(std::move(proxy));
  tray->set_handlers(
      [shared_proxy](const std::string& id) { on_menu_event(*shared_proxy, id); },
      [shared_proxy](const platform::TrayEvent& event) { on_tray_event(*shared_proxy, event); });
  return tray;
}

}  // namespace shell
