#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace shell {

// "server.url" in the data folder: the address of the server the user switched to last, its only
// content. Start-up reads it; a switch rewrites it.
std::string server_file_path(const std::string& data_folder);

// The file's whole content when it is a regular file of well-formed UTF-8 text of a sane size;
// nothing otherwise (missing, unreadable, something else than a file, too large, not UTF-8).
std::optional<std::string> read_server_file(const std::string& path);

// Replaces the file with one holding exactly `address`, atomically; the file-system error text
// on failure, when the file keeps what it held.
Status write_server_file(const std::string& path, const std::string& address);

}  // namespace shell
