#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace shell {

// The whole content of a regular file; nothing when it cannot be opened or read, is something
// else (a folder, a pipe, a device), or holds more than `max_bytes`.
std::optional<std::string> read_regular_file(
    const std::string& path, std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// Joins a base path and one component by the platform's rules ("/" on Linux; an absolute
// component replaces the base).
std::string join_path(std::string_view base, std::string_view component);

// Success when `path` is a folder the program may create files in; else the file-system error
// ("{message} (os error {code})"): missing, not a folder, no access, a read-only medium.
Status check_usable_folder(const std::string& path);

// Creates `folder` with every missing parent; the file-system error text of the first creation
// that fails. An existing folder is success.
Status create_folder_tree(const std::string& folder);

// The folders of the absolute `path`, itself included, that do not exist yet, outermost first.
std::vector<std::string> missing_folders(const std::string& path);

// Writes all of `bytes` to the file descriptor, retrying short writes; false on an error (errno
// tells which).
bool write_all(int fd, std::string_view bytes);

// Replaces the file at `path` with one holding exactly `bytes`, atomically: the bytes go to a new
// file beside it first, which then takes the old one's place in one rename, so a write that fails
// half-way leaves the previous content as it was and no temporary file behind. The file-system
// error text on failure.
Status replace_file(const std::string& path, std::string_view bytes);

}  // namespace shell
