#pragma once

#include <string_view>

namespace shell {

// The built-in manifest text (assets/app.json.in with its build-time settings filled in).
std::string_view builtin_manifest_text();

// The notes page, byte for byte as assembled from web/.
std::string_view embedded_page_bytes();

}  // namespace shell
