#include "core/graphics.h"

#include <algorithm>
#include <array>
#include <string>

namespace shell {

bool is_software_gl_renderer(std::string_view renderer) {
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  static constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "software",
                                                                "swiftshader"};
  return std::any_of(kSoftware.begin(), kSoftware.end(), [&lower](std::string_view name) {
    return lower.find(name) != std::string::npos;
  });
}

}  // namespace shell
