#pragma once

#include <functional>
#include <optional>
#include <string>

namespace shell {

// What the program reads of its process: environment variables (raw bytes, not necessarily
// UTF-8; nullopt when unset), the full path of the running executable and whether it runs as
// root. Tests pass their own.
struct Environment {
  std::function<std::optional<std::string>(const std::string& name)> get;
  std::optional<std::string> executable_path;
  bool runs_as_root = false;
};

// The environment of this process: getenv, /proc/self/exe and the effective user id.
Environment process_environment();

// The folder of the running executable, or nothing when its path is unknown or has no parent.
std::optional<std::string> executable_folder(const Environment& env);

}  // namespace shell
