#include "qt/browser_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/default_browser.h"
#include "core/os_error.h"

namespace shell::qt {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// `program` itself when it holds a "/", else the first executable file of that name in a folder
// of PATH (the system's default path when PATH is unset); empty parts of PATH are skipped.
std::optional<std::string> find_program(const std::string& program) {
  if (program.find('/') != std::string::npos)
    return is_executable_file(program) ? std::optional(program) : std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty())
      continue;
    std::string candidate = std::string(folder) + "/" + program;
    if (is_executable_file(candidate))
      return candidate;
  }
  return std::nullopt;
}

// A copy of `fd` numbered 3 or above, closed on exec; the original is closed. Standard input,
// output and error may be closed in this process, and a descriptor among them would be
// overwritten by the launched program's own.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > 2)
    return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace

platform::BrowserLauncher xdg_open_launcher() {
  return [](const std::string& url) -> Status {
    // Whoever asks, the desktop's opener gets web and mail addresses only.
    if (!may_open_in_default_browser(url))
      return Status::fail("not a web address: " + url);
    return launch_detached("xdg-open", {url});
  };
}

Status launch_detached(const std::string& program, const std::vector<std::string>& arguments) {
  const std::optional<std::string> path = find_program(program);
  if (!path)
    return Status::fail("cannot start " + program + ": not found");

  // Everything the children use is made now: between fork and exec they make system calls only.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int null_device = above_standard_streams(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_device < 0)
    return Status::fail("cannot start " + program + ": " + os_error_text(errno));
  // The program's exec error, if it has one; a successful exec closes the pipe.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(null_device);
    return Status::fail("cannot start " + program + ": " + os_error_text(error));
  }
  report[0] = above_standard_streams(report[0]);
  report[1] = above_standard_streams(report[1]);
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigset_t no_signals;
  sigemptyset(&no_signals);

  const pid_t child = ::fork();
  if (child == 0) {
    // A new session, left at once by its leader: the program is nobody's child here and can
    // never take a controlling terminal.
    if (::setsid() < 0)
      ::_exit(1);
    const pid_t program_pid = ::_Fork();
    if (program_pid != 0)
      ::_exit(program_pid < 0 ? 1 : 0);
    for (int signal = 1; signal < NSIG; ++signal)
      ::sigaction(signal, &default_action, nullptr);
    ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
    for (int stream = 0; stream <= 2; ++stream)
      ::dup2(null_device, stream);
    // Every other descriptor goes, but for the report pipe, which the exec closes.
    const bool closed = (report[1] == 3 || ::close_range(3, report[1] - 1, 0) == 0) &&
                        ::close_range(report[1] + 1, ~0U, 0) == 0;
    if (!closed) {
      for (int fd = 3; fd < open_max; ++fd) {
        if (fd != report[1])
          ::close(fd);
      }
    }
    ::execve(path->c_str(), argv.data(), environ);
    const int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  const int fork_error = errno;
  ::close(null_device);
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return Status::fail("cannot start " + program + ": " + os_error_text(fork_error));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t count;
  while ((count = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Status::fail("cannot start " + program + ": no new process");
  if (count == sizeof exec_error)
    return Status::fail("cannot start " + program + ": " + os_error_text(exec_error));
  return Status::ok();
}

}  // namespace shell::qt
