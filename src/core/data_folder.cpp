#include "core/data_folder.h"
#include "core/utf8.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/ascii.h"
#include "core/files.h"
#include "core/os_error.h"

namespace shell {
namespace {

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string resolve_data_folder(const Manifest& manifest, const Environment& env) {
  auto variable = [&](const char* name) {
    return env.get ? env.get(name) : std::optional<std::string>();
  };

  if (std::optional<std::string> chosen = variable("APP_DESKTOP_DATA_DIR"))
    return *chosen;

  const std::string executable_dir = executable_folder(env).value_or(".");
  if (exists(join_path(executable_dir, "portable.flag")))
    return executable_dir;

  std::string folder_name;
  std::string trimmed_data_dir =
      manifest.data_dir ? trim_unicode_whitespace(*manifest.data_dir) : std::string();
  if (!trimmed_data_dir.empty())
    folder_name = trimmed_data_dir;
  else
    folder_name = data_folder_slug(manifest.name);

  if (std::optional<std::string> base = variable("LOCALAPPDATA"))
    return join_path(*base, folder_name);
  if (std::optional<std::string> base = variable("XDG_DATA_HOME"))
    return join_path(*base, data_folder_slug(folder_name));
  if (std::optional<std::string> home = variable("HOME"))
    return join_path(join_path(*home, ".local/share"), data_folder_slug(folder_name));
  return executable_dir;
}

char32_t slug_map_char(char32_t c) {
  return is_ascii_alphanumeric(static_cast<int>(c)) ? c : U'-';
}

std::string data_folder_slug(std::string_view text) {
  std::string slug;
  // One mark per character; a byte of an ill-formed sequence counts as a character of its own.
  for (size_t pos = 0; pos < text.size();) {
    char32_t c;
    const size_t length = decode_utf8_character(text, pos, c);
    slug.push_back(static_cast<char>(slug_map_char(length == 0 ? U'\uFFFD' : c)));
    pos += length == 0 ? 1 : length;
  }
  size_t first = slug.find_first_not_of('-');
  if (first == std::string::npos)
    return "app";
  size_t last = slug.find_last_not_of('-');
  return slug.substr(first, last - first + 1);
}

Status create_folder_tree(const std::string& path) {
  // Each prefix that ends before a separator, then the whole path: parents first.
  for (size_t end = 0; end <= path.size(); ++end) {
    bool at_component_end = end == path.size()
                                ? end > 0 && path[end - 1] != '/'
                                : path[end] == '/' && end > 0 && path[end - 1] != '/';
    if (!at_component_end)
      continue;
    const std::string folder = path.substr(0, end);
    if (::mkdir(folder.c_str(), 0777) == 0)
      continue;
    int error = errno;
    if (is_folder(folder))
      continue;
    // A file where a parent folder is needed: the folders below it cannot exist, which the
    // system reports as "not a directory" for the path as a whole.
    if (error == EEXIST && end < path.size())
      error = ENOTDIR;
    return Status::fail(os_error_text(error));
  }
  return Status::ok();
}

std::uint16_t instance_port(std::string_view key) {
  std::uint32_t hash = 0x811C9DC5u;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x01000193u;
  }
  return static_cast<std::uint16_t>(47800 + hash % 200);
}

}  // namespace shell
