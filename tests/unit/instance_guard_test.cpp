#include "core/instance_guard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "core/os_error.h"

namespace shell {
namespace {

// The guard's ports are shared with every other process of the machine, so each test looks for a
// folder whose port is free instead of relying on a fixed one.
struct BoundGuard {
  std::string folder;
  InstanceGuard guard;
};

std::optional<BoundGuard> bind_some_folder(const std::string& prefix,
                                           const std::string& suffix = "") {
  for (int attempt = 0; attempt < 400; ++attempt) {
    std::string folder =
        prefix + std::to_string(::getpid()) + "-" + std::to_string(attempt) + suffix;
    if (Result<InstanceGuard> bound = bind_instance_socket(folder))
      return BoundGuard{folder, std::move(bound.value())};
  }
  return std::nullopt;
}

// The descriptor of this process that listens on 127.0.0.1:port.
std::optional<int> find_listening_socket(int port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
      continue;
    if (ntohs(address.sin_port) == port && ntohl(address.sin_addr.s_addr) == INADDR_LOOPBACK)
      return fd;
  }
  return std::nullopt;
}

int socket_option(int fd, int level, int option) {
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(::getsockopt(fd, level, option, &value, &length), 0);
  return value;
}

TEST(InstanceGuard, ListensOnLoopbackAtTheFoldersPortWithoutReuseAndCloseOnExec) {
  std::optional<BoundGuard> bound = bind_some_folder("/tmp/guard-options-");
  ASSERT_TRUE(bound) << "no free port for the guard";
  const int port = bound->guard.port();
  EXPECT_EQ(port, instance_port(bound->folder));

  std::optional<int> fd = find_listening_socket(port);
  ASSERT_TRUE(fd);
  EXPECT_TRUE(::fcntl(*fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(socket_option(*fd, SOL_SOCKET, SO_REUSEADDR), 0);
  EXPECT_EQ(socket_option(*fd, SOL_SOCKET, SO_REUSEPORT), 0);
  EXPECT_EQ(socket_option(*fd, SOL_SOCKET, SO_ACCEPTCONN), 1);
  EXPECT_EQ(socket_option(*fd, SOL_SOCKET, SO_TYPE), SOCK_STREAM);
  EXPECT_EQ(socket_option(*fd, SOL_SOCKET, SO_DOMAIN), AF_INET);
}

TEST(InstanceGuard, RefusesASecondBindForTheSameFolder) {
  std::optional<BoundGuard> first = bind_some_folder("/tmp/guard-same-");
  ASSERT_TRUE(first) << "no free port for the guard";

  Result<InstanceGuard> second = bind_instance_socket(first->folder);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), os_error_text(EADDRINUSE));

  // A moved guard keeps holding the port; destroying the moved-from one releases nothing.
  const std::string folder = first->folder;
  InstanceGuard moved = std::move(first->guard);
  first.reset();
  EXPECT_FALSE(bind_instance_socket(folder));
  EXPECT_TRUE(find_listening_socket(moved.port()));
}

TEST(InstanceGuard, MoveAssignmentClosesTheSocketItReplaces) {
  std::optional<BoundGuard> kept = bind_some_folder("/tmp/guard-assign-kept-");
  std::optional<BoundGuard> replaced = bind_some_folder("/tmp/guard-assign-replaced-");
  ASSERT_TRUE(kept && replaced) << "no free port for the guard";
  ASSERT_NE(kept->guard.port(), replaced->guard.port());

  replaced->guard = std::move(kept->guard);
  EXPECT_TRUE(bind_instance_socket(replaced->folder));
  EXPECT_FALSE(bind_instance_socket(kept->folder));
}

TEST(InstanceGuard, ReleasesThePortWhenDestroyed) {
  std::string folder;
  {
    std::optional<BoundGuard> bound = bind_some_folder("/tmp/guard-release-");
    ASSERT_TRUE(bound) << "no free port for the guard";
    folder = bound->folder;
  }
  EXPECT_TRUE(bind_instance_socket(folder));
}

TEST(InstanceGuard, FoldersWhosePortsCollideExcludeEachOther) {
  std::optional<BoundGuard> first = bind_some_folder("/tmp/guard-collide-a-");
  ASSERT_TRUE(first) << "no free port for the guard";
  std::string other;
  for (int i = 0; other.empty(); ++i) {
    std::string candidate = "/tmp/guard-collide-b-" + std::to_string(i);
    if (instance_port(candidate) == first->guard.port())
      other = candidate;
  }
  Result<InstanceGuard> second = bind_instance_socket(other);
  ASSERT_FALSE(second) << other;
  EXPECT_EQ(second.error(), os_error_text(EADDRINUSE));
}

// A connection of another program whose local port is the guard's, open or waiting out its
// close, is taken for a running instance: every failure to bind counts alike.
TEST(InstanceGuard, AForeignConnectionOnThePortCountsAsARunningInstance) {
  std::string folder;
  {
    std::optional<BoundGuard> bound = bind_some_folder("/tmp/guard-foreign-");
    ASSERT_TRUE(bound) << "no free port for the guard";
    folder = bound->folder;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

  sockaddr_in local = address;
  local.sin_port = htons(instance_port(folder));
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(client, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const int accepted = ::accept(listener, nullptr, nullptr);
  const auto refused = [&folder] {
    Result<InstanceGuard> guard = bind_instance_socket(folder);
    return !guard && guard.error() == os_error_text(EADDRINUSE);
  };
  EXPECT_TRUE(refused());
  // Closed by the side whose port it is, the connection waits out its close on that port.
  ::close(client);
  EXPECT_TRUE(refused());
  ::close(accepted);
  ::close(listener);
}

TEST(InstanceGuard, KeysNonUtf8PathsByTheirLossyText) {
  struct Case {
    std::string raw_suffix, text_suffix;
  };
  const Case cases[] = {
      {"/Заметки", "/Заметки"},
      {"/\xF0\x9F\x93\x9D", "/\xF0\x9F\x93\x9D"},
      {"/x\xFF", "/x\xEF\xBF\xBD"},
      {"/x\xC0\xAF", "/x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/x\xE2\x82", "/x\xEF\xBF\xBD"},
      {"/x\xE2\x82y", "/x\xEF\xBF\xBDy"},
      {"/x\xF0\x9F\x93y", "/x\xEF\xBF\xBDy"},
      {"/x\xED\xA0\x80", "/x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::optional<BoundGuard> bound = bind_some_folder("/tmp/guard-lossy-", c.raw_suffix);
    ASSERT_TRUE(bound) << "no free port for the guard";
    const std::string prefix = bound->folder.substr(0, bound->folder.size() - c.raw_suffix.size());
    EXPECT_EQ(bound->guard.port(), instance_port(prefix + c.text_suffix)) << c.text_suffix;
    EXPECT_TRUE(find_listening_socket(instance_port(prefix + c.text_suffix)));
  }
}

TEST(InstancePort, IsFnv1aOfTheUtf8KeyModulo200) {
  const std::pair<std::string, std::uint16_t> cases[] = {
      {"", 47861},  // the offset basis 0x811C9DC5
      {"a", 47820}, {"foobar", 47920}, {"/home/u/.local/share/Tavrin", 47912}, {"Заметки", 47802},
  };
  for (const auto& [key, port] : cases) {
    EXPECT_EQ(instance_port(key), port) << key;
  }
  for (int i = 0; i < 2000; ++i) {
    std::uint16_t port = instance_port("/data/" + std::to_string(i));
    EXPECT_GE(port, 47800);
    EXPECT_LE(port, 47999);
  }
}

}  // namespace
}  // namespace shell
