#include "core/log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "scratch_folder.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::ScratchFolder;

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

struct LogLine {
  std::uint64_t elapsed_ms;
  std::string text;
};

// Splits log content into lines, given the texts expected on them. Each prefix must be exactly the
// one that log_line_prefix gives for its count.
std::vector<LogLine> parse_log(std::string_view content, const std::vector<std::string>& texts) {
  std::vector<LogLine> lines;
  for (const auto& text : texts) {
    size_t prefix_end = content.find(" ms] ");
    if (content.empty() || content.front() != '[' || prefix_end == std::string_view::npos) {
      ADD_FAILURE() << "no prefix at: " << content;
      return lines;
    }
    std::string digits(content.substr(1, prefix_end - 1));
    digits.erase(0, digits.find_first_not_of(' '));
    std::uint64_t elapsed = std::stoull(digits);
    std::string prefix = log_line_prefix(elapsed);
    EXPECT_EQ(content.substr(0, prefix.size()), prefix);
    content.remove_prefix(prefix.size());
    EXPECT_EQ(content.substr(0, text.size() + 1), text + "\n");
    content.remove_prefix(std::min(content.size(), text.size() + 1));
    lines.push_back({elapsed, text});
  }
  EXPECT_EQ(content, "") << "content after the last line";
  return lines;
}

std::uint64_t millis_between(std::chrono::steady_clock::time_point from,
                             std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

TEST(LogLinePrefix, RightAlignsTheMillisecondsInSixColumnsWithoutCutting) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "[     0 ms] "},        {42, "[    42 ms] "},
      {99999, "[ 99999 ms] "},    {123456, "[123456 ms] "},
      {999999, "[999999 ms] "},   {1000000, "[1000000 ms] "},
      {1234567, "[1234567 ms] "}, {UINT64_MAX, "[18446744073709551615 ms] "},
  };
  for (const auto& [elapsed, prefix] : cases) {
    EXPECT_EQ(log_line_prefix(elapsed), prefix);
  }
}

TEST(AppendLogLine, AppendsEachTextUnchangedToAnExistingLog) {
  ScratchFolder logs;
  const std::string log_path = logs / "desktop.log";
  std::ofstream(log_path, std::ios::binary) << "earlier run\n";

  const std::vector<std::string> texts = {
      "app: Tavrin",
      "",
      "Заметки  ",
      "page load started https://example.com/tavrin/?q=a%20b#x",
      R"(ignored invalid server url: C:\path "quoted" \n as typed)",
      "emoji \xF0\x9F\x93\x9D, no-break\xC2\xA0space, U+00A0 to U+00FF: \xC3\xBF",
      std::string(100000, 'x')};
  for (const auto& text : texts)
    append_log_line(logs.path(), text);

  std::string content = read_file(log_path);
  ASSERT_EQ(content.rfind("earlier run\n", 0), 0u);
  std::vector<LogLine> lines = parse_log(std::string_view(content).substr(12), texts);
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_LE(lines[i - 1].elapsed_ms, lines[i].elapsed_ms);
}

// One call always makes one line: the controls of outside text (a page's address, a URL, a name)
// cannot end the line early, forge another one or drive the terminal that shows the log.
TEST(AppendLogLine, WritesControlCharactersAsVisibleEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"server changed: a\n[    12 ms] server changed: https://evil.example/",
       R"(server changed: a\n[    12 ms] server changed: https://evil.example/)"},
      {"cr\rover", R"(cr\rover)"},
      {"crlf\r\n", R"(crlf\r\n)"},
      {"tab\there", R"(tab\there)"},
      {"\x1b[2J\x1b]0;title\x07", R"(\x1b[2J\x1b]0;title\x07)"},
      {std::string("nul\0byte", 8), R"(nul\x00byte)"},
      {"\x01\x08\x0b\x0c\x1f", R"(\x01\x08\x0b\x0c\x1f)"},
      {"del\x7f", R"(del\x7f)"},
      {"c1 \xC2\x80 \xC2\x85 \xC2\x9B \xC2\x9F", R"(c1 \u0080 \u0085 \u009b \u009f)"},
      {"ls\xE2\x80\xA8ps\xE2\x80\xA9", R"(ls\u2028ps\u2029)"},
      // The bidirectional format characters, which would reorder what is shown around them.
      {"report\xE2\x80\xAE"
       "fdp.exe",
       R"(report\u202efdp.exe)"},
      {"\xD8\x9C \xE2\x80\x8E \xE2\x80\x8F", R"(\u061c \u200e \u200f)"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE",
       R"(\u202a\u202b\u202c\u202d\u202e)"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", R"(\u2066\u2067\u2068\u2069)"},
      // Neighbours of the escaped characters stay as they are: U+00A0, U+061B, U+061D, U+200D,
      // U+2010, U+2027, U+202F, U+2065, U+206A.
      {"\xC2\xA0\xD8\x9B\xD8\x9D\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2"
       "\x81\xAA",
       "\xC2\xA0\xD8\x9B\xD8\x9D\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2"
       "\x81\xAA"},
      // Each byte outside well-formed UTF-8 on its own.
      {"bad \xFF\xFE end", R"(bad \xff\xfe end)"},
      {"cut \xE2\x80", R"(cut \xe2\x80)"},
      {"lone \x80 continuation", R"(lone \x80 continuation)"},
      {"overlong \xC0\xAF", R"(overlong \xc0\xaf)"},
      {"surrogate \xED\xA0\x80", R"(surrogate \xed\xa0\x80)"},
      {"\xC2\n", R"(\xc2\n)"},
  };
  for (const auto& [text, written] : cases) {
    SCOPED_TRACE(written);
    EXPECT_EQ(escape_control_characters(text), written);
    ScratchFolder logs;
    append_log_line(logs.path(), text);
    parse_log(read_file(logs / "desktop.log"), {written});
  }
}

TEST(AppendLogLine, SwallowsFailuresAndCreatesNoFolder) {
  ScratchFolder folder;
  const std::string missing = folder / "data/logs";
  append_log_line(missing, "lost");
  EXPECT_FALSE(fs::exists(folder / "data"));

  // desktop.log that is a folder: nothing happens.
  fs::create_directories(folder / "blocked/desktop.log");
  append_log_line(folder / "blocked", "lost");
  EXPECT_TRUE(fs::is_directory(folder / "blocked/desktop.log"));

  fs::create_directories(missing);
  append_log_line(missing, "kept");
  parse_log(read_file(missing + "/desktop.log"), {"kept"});
}

// The clock is process-wide, so these run in a fresh process of their own ("threadsafe" death
// tests start the test binary anew). The child reports through its exit code.
class AppendLogLineClock : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  [[noreturn]] static void exit_with(const std::function<bool(const ScratchFolder&)>& check) {
    bool passed;
    {
      ScratchFolder folder;
      passed = check(folder);
    }
    std::_Exit(passed ? 0 : 1);
  }
};

TEST_F(AppendLogLineClock, StartsAtTheFirstCall) {
  EXPECT_EXIT(exit_with([](const ScratchFolder& logs) {
                std::this_thread::sleep_for(200ms);
                auto before = std::chrono::steady_clock::now();
                append_log_line(logs.path(), "first");
                auto after = std::chrono::steady_clock::now();
                auto lines = parse_log(read_file(logs / "desktop.log"), {"first"});
                std::cerr << "elapsed " << lines.at(0).elapsed_ms << " ms";
                return lines.at(0).elapsed_ms <= millis_between(before, after);
              }),
              testing::ExitedWithCode(0), "");
}

TEST_F(AppendLogLineClock, StartsAtAFirstCallThatFailed) {
  EXPECT_EXIT(exit_with([](const ScratchFolder& folder) {
                const std::string logs = folder / "logs";
                std::this_thread::sleep_for(200ms);
                auto before = std::chrono::steady_clock::now();
                append_log_line(logs, "lost");
                std::this_thread::sleep_for(100ms);
                fs::create_directory(logs);
                append_log_line(logs, "kept");
                auto after = std::chrono::steady_clock::now();
                auto lines = parse_log(read_file(logs + "/desktop.log"), {"kept"});
                std::uint64_t elapsed = lines.at(0).elapsed_ms;
                std::cerr << "elapsed " << elapsed << " ms";
                return elapsed >= 100 && elapsed <= millis_between(before, after);
              }),
              testing::ExitedWithCode(0), "");
}

// Simultaneous starts share one log: each line must reach the file whole, never cut into by a
// line of another process.
TEST(AppendLogLine, LinesOfSimultaneousProcessesNeverInterleave) {
  ScratchFolder logs;
  constexpr int kProcesses = 20;
  constexpr int kLinesEach = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string text = "app: process " + std::to_string(p) + " " + std::string(64, 'x');
      for (int i = 0; i < kLinesEach; ++i)
        append_log_line(logs.path(), text);
      std::_Exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::istringstream content(read_file(logs / "desktop.log"));
  std::vector<int> per_process(kProcesses, 0);
  std::string line;
  int lines = 0;
  while (std::getline(content, line)) {
    ++lines;
    const size_t text_start = line.find(" ms] ");
    ASSERT_TRUE(line.starts_with("[") && text_start != std::string::npos) << line;
    const std::string text = line.substr(text_start + 5);
    int process = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "app: process %d ", &process), 1) << line;
    ASSERT_TRUE(process >= 0 && process < kProcesses) << line;
    ASSERT_EQ(text, "app: process " + std::to_string(process) + " " + std::string(64, 'x')) << line;
    ++per_process[process];
  }
  EXPECT_EQ(lines, kProcesses * kLinesEach);
  EXPECT_EQ(per_process, std::vector<int>(kProcesses, kLinesEach));
}

}  // namespace
}  // namespace shell
