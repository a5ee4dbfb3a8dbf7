#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/environment.h"
#include "core/manifest.h"
#include "core/result.h"

namespace shell {

// The data folder of this run (environment, portable marker, per-user bases, executable folder).
std::string resolve_data_folder(const Manifest& manifest, const Environment& env);

// ASCII letters and digits kept, everything else "-", dashes trimmed at both ends, "app" if empty.
std::string data_folder_slug(std::string_view text);
char32_t slug_map_char(char32_t c);

// Creates `folder` with every missing parent; the file-system error text of the first creation
// that fails. An existing folder is success.
Status create_folder_tree(const std::string& folder);

// The logs folder, created with the data folder and every missing folder above it.
inline Status create_logs_folder(const std::string& logs_dir) {
  return create_folder_tree(logs_dir);
}

// 47800 + FNV-1a(key) modulo 200.
std::uint16_t instance_port(std::string_view key);

}  // namespace shell
