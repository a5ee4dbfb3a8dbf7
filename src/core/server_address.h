#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Turns a typed address into scheme://host[:port]/path/ (http or https), or refuses it.
std::optional<std::string> normalize_server_url(std::string_view input, std::string_view app_path);

}  // namespace shell
