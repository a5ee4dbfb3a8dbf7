#pragma once

#include <functional>
#include <optional>
#include <string>

namespace shell {

// What the program reads of its process: environment variables (raw bytes, not necessarily
// UTF-8; nullopt when unset) and the full path of the running executable. Tests pass their own.
struct Environment {
  std::function<std::optional<std::string>(const std::string& name)> get;
  std::optional<std::string> executable_path;
};

// The environment of this process: getenv and /proc/self/exe.
Environment process_environment();

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text.
std::string trim_unicode_whitespace(std::string_view text);

}  // namespace shell
