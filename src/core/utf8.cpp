#include "core/utf8.h"

#include <algorithm>

namespace shell {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `pos` (its scalar value in `value`), or 0 when the
// bytes there are ill-formed; then `*subpart` is the length of the maximal ill-formed subpart.
size_t well_formed_length(std::string_view text, size_t pos, char32_t& value, size_t* subpart) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    if (lead == 0xE0)
      lower = 0xA0;
    if (lead == 0xED)
      upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0)
      lower = 0x90;
    if (lead == 0xF4)
      upper = 0x8F;
  } else {
    if (subpart)
      *subpart = 1;
    return 0;
  }
  // Only the first continuation byte has a narrowed range; a byte outside the range ends the
  // ill-formed subpart and starts the next sequence.
  size_t seen = 0;
  size_t next = pos + 1;
  while (seen < needed && next < text.size()) {
    const auto byte = static_cast<unsigned char>(text[next]);
    if (byte < lower || byte > upper)
      break;
    value = (value << 6) | (byte & 0x3F);
    lower = 0x80;
    upper = 0xBF;
    ++seen;
    ++next;
  }
  if (seen == needed)
    return next - pos;
  if (subpart)
    *subpart = next - pos;
  return 0;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  char32_t value;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = well_formed_length(text, pos, value, nullptr);
    if (length == 0)
      return false;
    pos += length;
  }
  return true;
}

std::size_t well_formed_utf8_length(std::string_view text, std::size_t pos) {
  char32_t value;
  return decode_utf8_character(text, pos, value);
}

std::size_t decode_utf8_character(std::string_view text, std::size_t pos, char32_t& value) {
  return pos < text.size() ? well_formed_length(text, pos, value, nullptr) : 0;
}

std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = std::max<std::size_t>(well_formed_utf8_length(text, pos), 1);
    if (pos + length > max_bytes)
      break;
    pos += length;
  }
  return pos;
}

std::string to_well_formed_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  char32_t value;
  size_t subpart = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = well_formed_length(text, pos, value, &subpart);
    if (length > 0) {
      out.append(text.substr(pos, length));
      pos += length;
    } else {
      out += kReplacementCharacter;
      pos += subpart;
    }
  }
  return out;
}

std::string trim_unicode_whitespace(std::string_view text) {
  // Ill-formed bytes count as text that is not white space, so they stop the trim.
  size_t first = std::string_view::npos, last_end = 0;
  char32_t value;
  size_t subpart = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = well_formed_length(text, pos, value, &subpart);
    const size_t end = pos + (length > 0 ? length : subpart);
    if (length == 0 || !is_white_space(value)) {
      if (first == std::string_view::npos)
        first = pos;
      last_end = end;
    }
    pos = end;
  }
  if (first == std::string_view::npos)
    return {};
  return std::string(text.substr(first, last_end - first));
}

}  // namespace shell
