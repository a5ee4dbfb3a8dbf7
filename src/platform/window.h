#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell::platform {

struct WindowSpec {
  std::string title;
  int inner_width = 0;  // logical pixels, scaled by the monitor's DPI
  int inner_height = 0;
  int min_inner_width = 0;
  int min_inner_height = 0;
  // 32 by 32 pixels, RGBA rows top to bottom; none leaves the window without an icon of its own.
  std::optional<std::vector<std::uint8_t>> icon_rgba;
};

// The main window. Its close requests reach the event loop's handler as CloseRequested.
class Window {
 public:
  virtual ~Window() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Un-minimises the window.
  virtual void restore() = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  // True when the window is the active (foreground) window of the desktop.
  virtual bool is_foreground() const = 0;
  // Raises the window and asks the window system to activate it; false when that was refused.
  virtual bool bring_to_foreground() = 0;
};

}  // namespace shell::platform
