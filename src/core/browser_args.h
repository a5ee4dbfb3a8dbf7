#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/environment.h"

namespace shell {

// The browser engine's extra arguments: APP_DESKTOP_WEBVIEW_ARGS when set and not blank, else the
// defaults with the sandbox, unless APP_DESKTOP_WEBVIEW_SANDBOX is set to something other than
// "1" or "true". As root --no-sandbox is always added, since the engine refuses its sandbox
// there. Logs which case applied.
std::string choose_browser_args(const std::string& logs_dir, const Environment& env);

// The arguments one by one, as a command line splits them: separated by white space, a part in
// double quotes kept whole (the quotes dropped).
std::vector<std::string> split_browser_args(std::string_view args);

}  // namespace shell
