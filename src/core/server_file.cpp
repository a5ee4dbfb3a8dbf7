#include "core/server_file.h"

#include "core/files.h"
#include "core/utf8.h"

namespace shell {
namespace {

// A stored address is a few hundred bytes; anything past this is not one, and reading a huge
// file whole would only stall start-up.
constexpr std::size_t kMaxServerFileBytes = 64 * 1024;

}  // namespace

std::string server_file_path(const std::string& data_folder) {
  return join_path(data_folder, "server.url");
}

std::optional<std::string> read_server_file(const std::string& path) {
  std::optional<std::string> content = read_regular_file(path, kMaxServerFileBytes);
  if (!content || !is_valid_utf8(*content))
    return std::nullopt;
  return content;
}

Status write_server_file(const std::string& path, const std::string& address) {
  return replace_file(path, address);
}

}  // namespace shell
