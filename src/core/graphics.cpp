#include "core/graphics.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/ascii.h"

namespace shell {

bool is_software_gl_renderer(std::string_view renderer) {
  const std::string lower = ascii_lowercase(renderer);
  static constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "software",
                                                                "swiftshader"};
  return std::any_of(kSoftware.begin(), kSoftware.end(), [&lower](std::string_view name) {
    return lower.find(name) != std::string::npos;
  });
}

}  // namespace shell
