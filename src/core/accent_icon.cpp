#include "core/accent_icon.h"

namespace shell {

std::vector<std::uint8_t> make_accent_icon(const std::array<std::uint8_t, 3>& accent) {
  constexpr int kSize = 32;
  constexpr double kRadiusSquared = 189.3376;  // 13.76 squared
  std::vector<std::uint8_t> pixels(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
      if (dx * dx + dy * dy > kRadiusSquared)
        continue;
      std::uint8_t* pixel = &pixels[(y * kSize + x) * 4];
      pixel[0] = accent[0];
      pixel[1] = accent[1];
      pixel[2] = accent[2];
      pixel[3] = 255;
    }
  }
  return pixels;
}

}  // namespace shell
