#pragma once

// ASCII rules for text that may hold UTF-8: the classes and the letter case of ASCII characters.
// Bytes of other characters belong to no class and keep their case.

#include <string>
#include <string_view>

namespace shell {

constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}

constexpr bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_ascii_alphanumeric(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}

constexpr bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of an ASCII hex digit (`is_ascii_hex_digit`), 0 to 15.
constexpr int hex_value(int c) {
  if (is_ascii_digit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return c - 'A' + 10;
}

// The ASCII hex digit of the low four bits of `value`, with "a" to "f" in lower case or, as
// percent-encoding writes them, in upper case.
constexpr char lower_hex_digit(unsigned value) {
  return "0123456789abcdef"[value & 0xF];
}

constexpr char upper_hex_digit(unsigned value) {
  return "0123456789ABCDEF"[value & 0xF];
}

// True when every byte is below 0x80.
constexpr bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii_lower(c);
  return out;
}

// Same length and the same bytes once ASCII letters are lower-cased on both sides.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i]))
      return false;
  }
  return true;
}

}  // namespace shell
