#include "core/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace shell {

Environment process_environment() {
  Environment env;
  env.get = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
      return std::nullopt;
    return std::string(value);
  };
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      break;
    if (static_cast<size_t>(length) < buffer.size()) {
      env.executable_path = std::string(buffer.data(), static_cast<size_t>(length));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return env;
}

namespace {

// Decodes one scalar value at `pos`; returns false on malformed UTF-8.
bool decode_utf8(std::string_view text, size_t& pos, char32_t& out) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  size_t extra;
  char32_t value;
  if (lead < 0x80) {
    out = lead;
    pos += 1;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() - pos <= extra)
    return false;
  for (size_t i = 1; i <= extra; ++i) {
    unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80)
      return false;
    value = (value << 6) | (c & 0x3F);
  }
  if ((extra == 2 && value < 0x800) || (extra == 3 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  out = value;
  pos += extra + 1;
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t pos = 0;
  char32_t c;
  while (pos < text.size()) {
    if (!decode_utf8(text, pos, c))
      return false;
  }
  return true;
}

std::string trim_unicode_whitespace(std::string_view text) {
  // Walk the scalar values, remembering where the first and last non-white ones lie. Bytes that
  // are not valid UTF-8 count as non-white and stop the trim.
  size_t pos = 0, first = std::string_view::npos, last_end = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c;
    if (!decode_utf8(text, pos, c)) {
      pos = start + 1;
      c = 0xFFFD;
    }
    if (!is_white_space(c)) {
      if (first == std::string_view::npos)
        first = start;
      last_end = pos;
    }
  }
  if (first == std::string_view::npos)
    return {};
  return std::string(text.substr(first, last_end - first));
}

}  // namespace shell
