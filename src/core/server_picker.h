#pragma once

#include <string>

#include "core/manifest.h"

namespace shell {

// The server-picker page: a complete HTML document whose form posts the set-server message
// through window.ipc with the address as typed.
std::string render_server_picker(const std::string& current_server, const Manifest& manifest);

}  // namespace shell
