#include "core/data_folder.h"
#include "core/utf8.h"

#include <sys/stat.h>

#include "core/ascii.h"
#include "core/files.h"

namespace shell {
namespace {

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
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

}  // namespace shell
