#pragma once

#include <optional>
#include <set>
#include <string>

#include "platform/web_view.h"

namespace shell {

// What the download handler keeps for the life of the web view: the paths it has handed out,
// which count as taken even before their files exist.
struct DownloadPolicyState {
  std::set<std::string> handed_out;
};

// Every download is saved in the user's download folder (created when missing) under the
// suggested name, or under a free numbered one ("note (1).md") when that name is taken: an
// existing file is never replaced. Nothing when the folder cannot be made or no name is free.
std::optional<std::string> on_download(DownloadPolicyState& state,
                                       const platform::DownloadRequest& request);

}  // namespace shell
