#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The length in bytes of the well-formed UTF-8 sequence (one character) that starts at `pos`; 0
// when the bytes there are ill-formed or `pos` is at the end.
std::size_t well_formed_utf8_length(std::string_view text, std::size_t pos);

// The same length, with the character that sequence encodes in `value` (which means nothing when
// the length is 0).
std::size_t decode_utf8_character(std::string_view text, std::size_t pos, char32_t& value);

// The length of the longest prefix of `text` within `max_bytes` bytes that cuts no character in
// two; a byte of an ill-formed sequence counts as a character of its own.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes);

// `text` with every malformed UTF-8 sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart, as a browser's UTF-8 decoder does. Well-formed text comes back unchanged.
std::string to_well_formed_utf8(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text.
std::string trim_unicode_whitespace(std::string_view text);

}  // namespace shell
