#pragma once

// The default browser, reached through the desktop's opener (xdg-open), and how the program
// starts it: detached, with nothing of the program's own.

#include <string>
#include <vector>

#include "core/result.h"
#include "platform/browser_launcher.h"

namespace shell::qt {

// Opens web and mail addresses with xdg-open; refuses any other.
platform::BrowserLauncher xdg_open_launcher();

// Starts `program` (found on PATH unless it holds a "/") with `arguments`, and returns once it
// runs or has failed to. It runs in a session of its own, with /dev/null as standard input,
// output and error, no other descriptor of this process (the engine's sockets, shared memory and
// profile files stay the engine's) and its signals at their defaults. It is not the program's
// child: the child that starts it ends at once and is reaped here, so nothing is left to wait for
// and nothing ties the two lifetimes.
Status launch_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace shell::qt
