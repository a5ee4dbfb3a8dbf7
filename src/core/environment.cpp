#include "core/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace shell {

Environment process_environment() {
  Environment env;
  env.get = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
      return std::nullopt;
    return std::string(value);
  };
  env.runs_as_root = ::geteuid() == 0;
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      break;
    if (static_cast<size_t>(length) < buffer.size()) {
      env.executable_path = std::string(buffer.data(), static_cast<size_t>(length));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return env;
}

std::optional<std::string> executable_folder(const Environment& env) {
  if (!env.executable_path)
    return std::nullopt;
  std::string_view path = *env.executable_path;
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  if (path.empty())
    return std::nullopt;  // empty, or the root folder
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";  // a bare name lies in the working directory
  std::string_view parent = path.substr(0, slash);
  while (!parent.empty() && parent.back() == '/')
    parent.remove_suffix(1);
  if (parent.empty())
    return "/";
  return std::string(parent);
}

}  // namespace shell
