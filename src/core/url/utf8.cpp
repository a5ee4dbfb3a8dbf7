#include "core/url/utf8.h"

namespace shell::url {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string to_well_formed_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++pos;
      continue;
    }
    size_t needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0)
        lower = 0xA0;
      if (lead == 0xED)
        upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0)
        lower = 0x90;
      if (lead == 0xF4)
        upper = 0x8F;
    } else {
      out += kReplacementCharacter;
      ++pos;
      continue;
    }
    // Only the first continuation byte has a narrowed range; a byte outside the range ends the
    // ill-formed subpart and is looked at again as the start of the next sequence.
    size_t seen = 0;
    size_t next = pos + 1;
    while (seen < needed && next < text.size()) {
      const auto byte = static_cast<unsigned char>(text[next]);
      if (byte < lower || byte > upper)
        break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++next;
    }
    if (seen == needed)
      out.append(text.substr(pos, next - pos));
    else
      out += kReplacementCharacter;
    pos = next;
  }
  return out;
}

}  // namespace shell::url
