#include "core/instance_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "core/data_folder.h"
#include "core/log.h"

namespace shell {
namespace {

// The path as UTF-8 text: valid UTF-8 unchanged, each maximal ill-formed subsequence replaced by
// U+FFFD (the usual lossy decoding).
std::string lossy_utf8(std::string_view bytes) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::string text;
  text.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    unsigned char lead = byte(pos);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        low = 0xA0;
      if (lead == 0xED)
        high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        low = 0x90;
      if (lead == 0xF4)
        high = 0x8F;
    }
    size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && pos + valid < bytes.size()) {
      unsigned char c = byte(pos + valid);
      bool in_range = valid == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
      if (!in_range)
        break;
      ++valid;
    }
    if (length > 0 && valid == length) {
      text.append(bytes.substr(pos, length));
      pos += length;
    } else {
      text.append("\xEF\xBF\xBD");
      pos += valid == 0 ? 1 : valid;
    }
  }
  return text;
}

}  // namespace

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
  const std::uint16_t port = instance_port(lossy_utf8(data_folder));

  // Close-on-exec so that a browser started by the program cannot keep the port. No socket
  // option is set: SO_REUSEADDR would let a second instance bind beside the first.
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
