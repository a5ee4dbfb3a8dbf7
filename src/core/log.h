#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// Appends "[{:>6} ms] {text}\n" to desktop.log in `logs_dir`. The clock starts at the first call
// of the process; for every line the file is opened for appending, written in one piece and
// closed; failures are swallowed.
void append_log_line(const std::string& logs_dir, std::string_view text);

// The part of a log line before the text: "[{:>6} ms] " (wider when the count has more digits).
std::string log_line_prefix(std::uint64_t elapsed_ms);

}  // namespace shell
