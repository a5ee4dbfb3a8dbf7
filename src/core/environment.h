#pragma once

#include <functional>
#include <optional>
#include <string>

namespace shell {

// What the program reads of its process: environment variables (raw bytes, not necessarily
// UTF-8; nullopt when unset) and the full path of the running executable. Tests pass their own.
struct Environment {
  std::function<std::optional<std::string>(const std::string& name)> get;
  std::optional<std::string> executable_path;
};

// The environment of this process: getenv and /proc/self/exe.
Environment process_environment();

}  // namespace shell
