#include "core/assets.h"

#include <cstdint>

extern "C" {
extern const char builtin_manifest_data[];
extern const std::uint64_t builtin_manifest_size;
extern const char embedded_page_data[];
extern const std::uint64_t embedded_page_size;
}

namespace shell {

std::string_view builtin_manifest_text() {
  return {builtin_manifest_data, static_cast<size_t>(builtin_manifest_size)};
}

std::string_view embedded_page_bytes() {
  return {embedded_page_data, static_cast<size_t>(embedded_page_size)};
}

}  // namespace shell
