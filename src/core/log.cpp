#include "core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "core/ascii.h"
#include "core/files.h"
#include "core/utf8.h"

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

// Set once, by the first call of append_log_line in the process (thread-safe static init).
Clock::time_point log_start_instant() {
  static const Clock::time_point start = Clock::now();
  return start;
}

// The invisible marks, embeddings, overrides and isolates that change the order in which a
// terminal or a log viewer shows the text around them.
bool is_bidi_format_character(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

void append_log_line(const std::string& logs_dir, std::string_view text) {
  const Clock::time_point start = log_start_instant();
  const std::string path = join_path(logs_dir, "desktop.log");
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return;

  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  unsigned long long millis =
      elapsed.count() > 0 ? static_cast<unsigned long long>(elapsed.count()) : 0;
  // The whole line in one write: an append of one write lands in one piece, so lines of
  // simultaneous starts sharing the log never cut into each other. Nothing is kept across calls.
  std::string line = log_line_prefix(millis);
  line.append(escape_control_characters(text));
  line.push_back('\n');
  write_all(fd, line);
  ::close(fd);
}

std::string escape_control_characters(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  const auto append_escape = [&escaped](std::string_view introducer, unsigned value, int digits) {
    escaped += introducer;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
      escaped += lower_hex_digit(value >> shift);
  };
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c;
    const size_t length = decode_utf8_character(text, pos, c);
    if (length == 0) {
      append_escape("\\x", static_cast<unsigned char>(text[pos]), 2);
      ++pos;
      continue;
    }
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      append_escape("\\x", c, 2);
    } else if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
               is_bidi_format_character(c)) {
      append_escape("\\u", c, 4);
    } else {
      escaped.append(text.substr(pos, length));
    }
    pos += length;
  }
  return escaped;
}

std::string log_line_prefix(std::uint64_t elapsed_ms) {
  std::string digits = std::to_string(elapsed_ms);
  std::string prefix = "[";
  if (digits.size() < 6)
    prefix.append(6 - digits.size(), ' ');
  prefix += digits;
  prefix += " ms] ";
  return prefix;
}

}  // namespace shell
