#include "app/download_policy.h"

#include <sys/stat.h>

#include <cerrno>

#include <string_view>

#include "core/download_name.h"
#include "core/files.h"
#include "core/origin.h"
#include "core/text.h"

namespace shell {
namespace {

// The same folder, by name or as the file system sees it (a link, a "." in the path).
bool is_same_folder(const std::string& a, const std::string& b) {
  if (without_trailing_slashes(a) == without_trailing_slashes(b))
    return true;
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The desktop's download folder, unless it names none or the home folder itself, where every
// file of a download would lie among the user's settings: then ~/Downloads, as a desktop browser
// does.
std::string download_folder(const platform::DownloadRequest& request) {
  if (request.home_folder.empty())
    return request.folder;
  if (request.folder.empty() || is_same_folder(request.folder, request.home_folder))
    return join_path(request.home_folder, "Downloads");
  return request.folder;
}

bool is_of_current_origin(const DownloadPolicyState& state, const std::string& url) {
  const std::string origin = state.current_server ? state.current_server->get().origin : "";
  return is_same_origin(url, origin);
}

}  // namespace

std::optional<std::string> on_download(DownloadPolicyState& state,
                                       const platform::DownloadRequest& request) {
  if (!request.from_main_view || request.from_frame_navigation ||
      !is_of_current_origin(state, request.url))
    return std::nullopt;
  if (state.inputs_at_last_download == request.user_inputs)
    return std::nullopt;
  const std::string folder = download_folder(request);
  if (folder.empty() || !create_folder_tree(folder))
    return std::nullopt;
  const auto taken = [&](const std::string& name) {
    const std::string path = join_path(folder, name);
    // Whatever the entry is, a link leading nowhere included; a name that cannot be looked up
    // counts as taken.
    struct stat info;
    return state.handed_out.count(path) > 0 || ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
  };
  std::optional<std::string> name =
      free_download_name(request.suggested_name, request.temporary_suffix, taken);
  if (!name)
    return std::nullopt;
  std::string path = join_path(folder, *name);
  state.handed_out.insert(path);
  state.inputs_at_last_download = request.user_inputs;
  return path;
}

}  // namespace shell
