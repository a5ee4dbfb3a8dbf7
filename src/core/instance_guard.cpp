#include "core/instance_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "core/os_error.h"
#include "core/utf8.h"

namespace shell {

std::uint16_t instance_port(std::string_view key) {
  std::uint32_t hash = 0x811C9DC5u;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x01000193u;
  }
  return static_cast<std::uint16_t>(47800 + hash % 200);
}

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    port_ = other.port_;
  }
  return *this;
}

InstanceGuard::~InstanceGuard() {
  if (fd_ >= 0)
    ::close(fd_);
}

Result<InstanceGuard> bind_instance_socket(const std::string& data_folder) {
  const std::uint16_t port = instance_port(to_well_formed_utf8(data_folder));

  // Close-on-exec so that a browser started by the program cannot keep the port. No socket
  // option is set. SO_REUSEADDR is left out because every failure to bind counts alike, as a
  // running instance, whatever holds the port; on Linux it would not let a second instance listen
  // beside the first anyway (a second listener on a port is refused either way).
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return Result<InstanceGuard>::fail(os_error_text(errno));

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 128) != 0) {
    int error = errno;
    ::close(fd);
    return Result<InstanceGuard>::fail(os_error_text(error));
  }
  return Result<InstanceGuard>::ok(InstanceGuard(fd, port));
}

}  // namespace shell
