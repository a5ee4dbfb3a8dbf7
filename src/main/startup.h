#pragma once

#include <optional>
#include <string>

#include "core/environment.h"
#include "core/manifest.h"
#include "platform/platform.h"

namespace shell {

// The server address of this run: APP_DESKTOP_SERVER, else server.url, else the manifest's
// default_server, normalised; the default when the candidate is refused; nothing when neither
// normalises.
std::optional<std::string> choose_server_url(const Manifest& manifest,
                                             const std::string& server_url_path,
                                             const Environment& env);

// window_title when it is not blank, untrimmed; otherwise the name.
std::string main_window_title(const Manifest& manifest);

// The program: builds everything on this thread in a fixed order and runs the event loop.
// Returns the exit code, 0 also after a fatal start-up failure shown in a message box.
int run_shell(platform::Platform& platform);

}  // namespace shell
