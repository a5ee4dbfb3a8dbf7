#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace shell {

// 47800 + FNV-1a(key) modulo 200.
std::uint16_t instance_port(std::string_view key);

// The single-instance socket: a listening TCP socket on 127.0.0.1 at instance_port(data folder),
// close-on-exec, no address-reuse option. Never accepted on; closed when destroyed.
class InstanceGuard {
 public:
  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  int port() const { return port_; }

 private:
  friend Result<InstanceGuard> bind_instance_socket(const std::string& data_folder);
  InstanceGuard(int fd, int port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  int port_ = 0;
};

// Binds the guard for a data folder; the error of the first failing step otherwise. Any socket
// that holds the port, another program's connection included, makes it fail.
Result<InstanceGuard> bind_instance_socket(const std::string& data_folder);

}  // namespace shell
