#include "core/download_name.h"

namespace shell {
namespace {

// Enough for any folder a person keeps; past it something is wrong, and the download is refused.
constexpr int kMaxNumber = 9999;

std::string usable_name(std::string_view suggested) {
  const size_t slash = suggested.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
    return "download";
  return std::string(name);
}

}  // namespace

std::optional<std::string> free_download_name(
    std::string_view suggested, const std::function<bool(const std::string&)>& taken) {
  const std::string name = usable_name(suggested);
  if (!taken(name))
    return name;
  // The number goes before the extension; a leading dot (a hidden file) starts no extension.
  const size_t dot = name.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : std::string();
  for (int number = 1; number <= kMaxNumber; ++number) {
    std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
    if (!taken(candidate))
      return candidate;
  }
  return std::nullopt;
}

}  // namespace shell
