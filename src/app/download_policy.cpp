#include "app/download_policy.h"

#include <sys/stat.h>

#include "core/data_folder.h"
#include "core/download_name.h"
#include "core/files.h"

namespace shell {

std::optional<std::string> on_download(DownloadPolicyState& state,
                                       const platform::DownloadRequest& request) {
  if (request.folder.empty() || !create_folder_tree(request.folder))
    return std::nullopt;
  const auto taken = [&](const std::string& name) {
    const std::string path = join_path(request.folder, name);
    struct stat info;
    return state.handed_out.count(path) > 0 || ::lstat(path.c_str(), &info) == 0;
  };
  std::optional<std::string> name = free_download_name(request.suggested_name, taken);
  if (!name)
    return std::nullopt;
  std::string path = join_path(request.folder, *name);
  state.handed_out.insert(path);
  return path;
}

}  // namespace shell
