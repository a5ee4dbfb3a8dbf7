#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// Appends "[{:>6} ms] {text}\n" to desktop.log in `logs_dir`, the text written with
// escape_control_characters, so that one call always makes one line whatever text from outside
// (an address, a URL, a name) it carries. The clock starts at the first call of the process; for
// every line the file is opened for appending, written in one piece and closed; failures are
// swallowed.
void append_log_line(const std::string& logs_dir, std::string_view text);

// `text` with every character that could end a line or drive a terminal written as a visible
// escape: line feed, carriage return and tab as \n, \r and \t, the other C0 controls and DEL as
// \x and two hexadecimal digits, the C1 controls, the line and paragraph separators (U+2028,
// U+2029) and the bidirectional format characters (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069, which would reorder what is shown around them) as \u and four, and each byte
// that is not part of well-formed UTF-8 as \x and two. Everything else, a backslash included,
// stays as it is.
std::string escape_control_characters(std::string_view text);

// The part of a log line before the text: "[{:>6} ms] " (wider when the count has more digits).
std::string log_line_prefix(std::uint64_t elapsed_ms);

}  // namespace shell
