#include "core/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/os_error.h"

namespace shell {
namespace {

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; only regular files are read,
  // so neither a pipe nor a device can stall or flood start-up.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return std::nullopt;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0 || content.size() + static_cast<std::size_t>(count) > max_bytes) {
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0)
      break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return content;
}

std::string join_path(std::string_view base, std::string_view component) {
  if (base.empty() || (!component.empty() && component.front() == '/'))
    return std::string(component);
  std::string joined(base);
  if (joined.back() != '/')
    joined.push_back('/');
  joined.append(component);
  return joined;
}

Status check_usable_folder(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return Status::fail(os_error_text(errno));
  if (!S_ISDIR(info.st_mode))
    return Status::fail(os_error_text(ENOTDIR));
  if (::access(path.c_str(), W_OK | X_OK) != 0)
    return Status::fail(os_error_text(errno));
  return Status::ok();
}

Status create_folder_tree(const std::string& path) {
  // Each prefix that ends before a separator, then the whole path: parents first.
  for (size_t end = 0; end <= path.size(); ++end) {
    bool at_component_end = end == path.size()
                                ? end > 0 && path[end - 1] != '/'
                                : path[end] == '/' && end > 0 && path[end - 1] != '/';
    if (!at_component_end)
      continue;
    const std::string folder = path.substr(0, end);
    if (::mkdir(folder.c_str(), 0777) == 0)
      continue;
    int error = errno;
    if (is_folder(folder))
      continue;
    // A file where a parent folder is needed: the folders below it cannot exist, which the
    // system reports as "not a directory" for the path as a whole.
    if (error == EEXIST && end < path.size())
      error = ENOTDIR;
    return Status::fail(os_error_text(error));
  }
  return Status::ok();
}

std::vector<std::string> missing_folders(const std::string& path) {
  std::vector<std::string> missing;
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  struct stat info;
  while (folder.size() > 1 && ::lstat(folder.c_str(), &info) != 0 && errno == ENOENT) {
    missing.insert(missing.begin(), folder);
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
      break;
    folder.resize(slash == 0 ? 1 : slash);
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
  }
  return missing;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

Status replace_file(const std::string& path, std::string_view bytes) {
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    return Status::fail(os_error_text(errno));
  int error = 0;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0)
    error = errno;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
    error = errno;
  if (error == 0)
    return Status::ok();
  ::unlink(temporary.c_str());
  return Status::fail(os_error_text(error));
}

}  // namespace shell
