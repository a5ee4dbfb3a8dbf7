#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shell::platform {

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  std::string label;
  bool is_separator = false;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Released;
};

struct TraySpec {
  std::vector<std::uint8_t> icon_rgba;  // 32 by 32 RGBA
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
};

// The notification-area icon with its menu. Releasing the left or right button over the icon
// opens the menu; the tray event reaches its handler before the menu opens.
class Tray {
 public:
  virtual ~Tray() = default;
  // Installs the handlers: the chosen menu item's id, and every tray event.
  virtual void set_handlers(std::function<void(const std::string& id)> on_menu,
                            std::function<void(const TrayEvent&)> on_tray) = 0;
};

}  // namespace shell::platform
