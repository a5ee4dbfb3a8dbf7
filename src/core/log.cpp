#include "core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "core/files.h"

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

// Set once, by the first call of append_log_line in the process (thread-safe static init).
Clock::time_point log_start_instant() {
  static const Clock::time_point start = Clock::now();
  return start;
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
  line.append(text);
  line.push_back('\n');
  write_all(fd, line);
  ::close(fd);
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
