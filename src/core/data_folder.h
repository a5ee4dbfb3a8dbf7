#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/environment.h"
#include "core/manifest.h"

namespace shell {

// The data folder of this run (environment, portable marker, per-user bases, executable folder).
std::string resolve_data_folder(const Manifest& manifest, const Environment& env);

// ASCII letters and digits kept, everything else "-", dashes trimmed at both ends, "app" if empty.
std::string data_folder_slug(std::string_view text);
char32_t slug_map_char(char32_t c);

}  // namespace shell
