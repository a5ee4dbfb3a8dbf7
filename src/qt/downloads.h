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

// Accepts the download into the file the policy names, or cancels it. `known` holds what the
// view knows of it (where it was started, the user's presses in the main window so far); the
// rest of the request comes from the engine and the desktop.
void handle_download(
    QWebEngineDownloadRequest& download, platform::DownloadRequest known,
    const std::function<std::optional<std::string>(const platform::DownloadRequest&)>& policy);

}  // namespace shell::qt
