#include "core/download_name.h"

#include "core/utf8.h"

namespace shell {
namespace {

// Enough for any folder a person keeps; past it something is wrong, and the download is refused.
constexpr int kMaxNumber = 9999;

// Characters no file name of a download holds: controls, line breaks, what changes the order or
// the visibility of the text around it, non-characters, and what other systems' file names
// cannot hold.
bool is_unwanted(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
    return true;
  switch (c) {
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
    case 0x00AD:  // soft hyphen
    case 0x061C:  // Arabic letter mark
    case 0x180E:  // Mongolian vowel separator
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
    case 0xFEFF:  // zero width no-break space
      return true;
    default:
      break;
  }
  return (c >= 0x200B && c <= 0x200F) ||  // zero-width characters, direction marks
         (c >= 0x202A && c <= 0x202E) ||  // direction embeddings and overrides
         (c >= 0x2060 && c <= 0x206F) ||  // invisible operators, direction isolates
         (c >= 0xFFF9 && c <= 0xFFFB) ||  // interlinear annotation
         (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;  // non-characters
}

// `stem` followed by `tail`, the stem cut at a character boundary where both would not fit
// `limit` bytes.
std::string fit(const std::string& stem, const std::string& tail, std::size_t limit) {
  if (stem.size() + tail.size() <= limit)
    return stem + tail;
  return stem.substr(0, utf8_prefix_length(stem, limit - tail.size())) + tail;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const std::size_t slash = suggested.find_last_of('/');
  const std::string_view name =
      slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string safe;
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t character;
    const std::size_t length = decode_utf8_character(name, pos, character);
    if (length == 0 || is_unwanted(character))
      safe += '_';
    else
      safe += name.substr(pos, length);
    pos += length == 0 ? 1 : length;
  }
  safe = trim_unicode_whitespace(safe);
  while (!safe.empty() && safe.front() == '.')
    safe = trim_unicode_whitespace(std::string_view(safe).substr(1));
  return safe.empty() ? "download" : safe;
}

std::optional<std::string> free_download_name(
    std::string_view suggested, std::string_view temporary_suffix,
    const std::function<bool(const std::string&)>& taken) {
  if (temporary_suffix.size() >= kMaxFileNameBytes / 2)
    return std::nullopt;
  const std::size_t limit = kMaxFileNameBytes - temporary_suffix.size();
  const std::string name = safe_download_name(suggested);
  // The number goes before the extension. An extension that would leave the name little room
  // is no extension here, and is cut with the rest.
  const std::size_t dot = name.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot > 0 && name.size() - dot <= limit / 2;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : std::string();
  for (int number = 0; number <= kMaxNumber; ++number) {
    const std::string numbered = number == 0 ? "" : " (" + std::to_string(number) + ")";
    std::string candidate = fit(stem, numbered + extension, limit);
    if (!taken(candidate) && !taken(candidate + std::string(temporary_suffix)))
      return candidate;
  }
  return std::nullopt;
}

}  // namespace shell
