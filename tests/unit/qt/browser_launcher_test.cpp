#include "qt/browser_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../scratch_folder.h"

namespace shell::qt {
namespace {

namespace fs = std::filesystem;
using fakes::ScratchFolder;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of a "Name:\tvalue" line of /proc/<pid>/status.
std::string status_field(pid_t pid, const std::string& name) {
  std::istringstream status(read_text("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":\t", 0) == 0)
      return line.substr(name.size() + 2);
  }
  return "";
}

template <typename Check>
bool wait_until(Check check) {
  for (int i = 0; i < 200; ++i) {
    if (check())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(LaunchDetached, TheProgramGetsTheStandardStreamsOnlyInASessionOfItsOwn) {
  ScratchFolder scratch;
  const fs::path pid_file = scratch.fs_path() / "pid";
  // What a program must not inherit: a descriptor open without close-on-exec, an ignored and a
  // blocked signal.
  int kept_open[2];
  ASSERT_EQ(::pipe(kept_open), 0);
  struct sigaction ignore = {}, before_ignore;
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR1, &ignore, &before_ignore);
  sigset_t blocked, before_blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &before_blocked);

  const Status launched =
      launch_detached("sh", {"-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"});

  ::pthread_sigmask(SIG_SETMASK, &before_blocked, nullptr);
  ::sigaction(SIGUSR1, &before_ignore, nullptr);
  ::close(kept_open[0]);
  ::close(kept_open[1]);
  ASSERT_TRUE(launched) << launched.error();

  // Nothing is left for this process to wait for.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  ASSERT_TRUE(wait_until([&] { return !read_text(pid_file).empty(); }));
  const pid_t pid = std::stoi(read_text(pid_file));
  const std::string proc = "/proc/" + std::to_string(pid);
  ASSERT_TRUE(wait_until([&] { return read_text(proc + "/comm") == "sleep\n"; }));

  // The program may open and close files of its own meanwhile (its locale): what it inherited
  // stays.
  const auto descriptors = [&] {
    std::vector<std::pair<int, std::string>> open;
    std::error_code gone;
    for (const auto& entry : fs::directory_iterator(proc + "/fd", gone)) {
      fs::path target = fs::read_symlink(entry.path(), gone);
      if (!gone)
        open.emplace_back(std::stoi(entry.path().filename()), target);
    }
    std::sort(open.begin(), open.end());
    return open;
  };
  const std::vector<std::pair<int, std::string>> standard_streams = {
      {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
  wait_until([&] { return descriptors() == standard_streams; });
  EXPECT_EQ(descriptors(), standard_streams);

  EXPECT_NE(::getsid(pid), ::getsid(0));
  EXPECT_NE(::getsid(pid), pid) << "no session leader, so it never takes a terminal";
  EXPECT_NE(std::stoi(status_field(pid, "PPid")), ::getpid());
  EXPECT_EQ(status_field(pid, "SigIgn"), "0000000000000000");
  EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000");
  ::kill(pid, SIGKILL);
}

TEST(LaunchDetached, AProgramThatCannotStartIsAnError) {
  ScratchFolder scratch;
  const fs::path not_a_program = scratch.fs_path() / "not-a-program";
  std::ofstream(not_a_program) << "\x7f"
                                  "ELF garbage";
  fs::permissions(not_a_program, fs::perms::owner_all);
  const fs::path not_executable = scratch.fs_path() / "not-executable";
  std::ofstream(not_executable) << "#!/bin/sh\n";

  struct Case {
    std::string program;
    std::string error;
  };
  const Case cases[] = {
      {"velmora-no-such-program", "cannot start velmora-no-such-program: not found"},
      {not_executable.string(), "cannot start " + not_executable.string() + ": not found"},
      {scratch.path(), "cannot start " + scratch.path() + ": not found"},
      {not_a_program.string(),
       "cannot start " + not_a_program.string() + ": Exec format error (os error 8)"},
  };
  for (const Case& c : cases) {
    const Status launched = launch_detached(c.program, {});
    EXPECT_FALSE(launched) << c.program;
    EXPECT_EQ(launched.error(), c.error);
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child left behind";
}

}  // namespace
}  // namespace shell::qt
