#pragma once

#include <functional>
#include <string>

#include "core/result.h"

namespace shell::platform {

// Opens a URL in the user's default browser in a child process that is never waited for.
using BrowserLauncher = std::function<Status(const std::string& url)>;

}  // namespace shell::platform
