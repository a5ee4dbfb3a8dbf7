#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace shell {

// The 32 by 32 accent-colour disc (radius 13.76 px, no anti-aliasing) used as the window and
// tray icon: 4,096 bytes of RGBA, rows top to bottom.
std::vector<std::uint8_t> make_accent_icon(const std::array<std::uint8_t, 3>& accent);

}  // namespace shell
