#pragma once

// Downloads of the main view and its pop-ups: each one handed to the shell's policy with what the
// engine says of it, the desktop's folders and the user's input in the main window; the policy
// names the file it is saved as or refuses it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/web_view.h"

class QWebEngineDownloadRequest;

namespace shell::qt {

// Accepts the download into the file the policy names, or cancels it. `from_main_view` when the
// main view's page started it; `user_inputs` is the count of the user's presses in the main
// window so far.
void handle_download(
    QWebEngineDownloadRequest& download, bool from_main_view, std::uint64_t user_inputs,
    const std::function<std::optional<std::string>(const platform::DownloadRequest&)>& policy);

}  // namespace shell::qt
