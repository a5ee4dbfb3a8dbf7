#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/current_server.h"
#include "platform/web_view.h"

namespace shell {

// What the download handler keeps for the life of the web view.
struct DownloadPolicyState {
  // The server whose own documents may save files.
  std::shared_ptr<const CurrentServer> current_server;
  // The paths it has handed out, which count as taken even before their files exist.
  std::set<std::string> handed_out;
  // The user's input count when the last download was accepted: until the user acts in the
  // window again, no further download is (multiple automatic downloads are refused).
  std::optional<std::uint64_t> inputs_at_last_download;
};

// Only the current server's own documents may write a file: a download is accepted only from the
// main view, not from a frame's navigation (whose document's origin the engine does not say),
// and only when what it downloads is of the current origin (the notes page's export is a blob:
// URL of that origin). After one download no user action started, further ones are
// refused until the user acts in the window again. An accepted download is saved in the user's
// download folder (~/Downloads when the desktop names none, or names the home folder itself;
// created when missing) under the suggested name made safe, or under a free numbered one ("note
// (1).md"): no existing file or link is ever replaced or written through, its temporary file's
// included. Nothing to refuse it, also when the folder cannot be made or no name is free.
std::optional<std::string> on_download(DownloadPolicyState& state,
                                       const platform::DownloadRequest& request);

}  // namespace shell
