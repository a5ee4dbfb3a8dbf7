#pragma once

#include <string>

#include "core/environment.h"

namespace shell {

// The browser engine's extra arguments: APP_DESKTOP_WEBVIEW_ARGS when set and not blank, else
// the defaults with or without the sandbox as APP_DESKTOP_WEBVIEW_SANDBOX says. Logs the choice.
std::string choose_browser_args(const std::string& logs_dir, const Environment& env);

}  // namespace shell
