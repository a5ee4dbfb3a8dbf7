#pragma once

// Downloads of the main view and its pop-ups: the user's download folder, and each download
// handed to the shell's policy, which names the file it is saved as or refuses it.

#include <functional>
#include <optional>
#include <string>

#include "platform/web_view.h"

class QWebEngineDownloadRequest;

namespace shell::qt {

// Accepts the download into the file the policy names, or cancels it.
void handle_download(
    QWebEngineDownloadRequest& download,
    const std::function<std::optional<std::string>(const platform::DownloadRequest&)>& policy);

}  // namespace shell::qt
