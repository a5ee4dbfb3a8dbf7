#pragma once

#include <memory>
#include <string>

#include "core/current_server.h"
#include "platform/event_loop.h"
#include "platform/web_view.h"

namespace shell {

// What the script-message handler owns for the life of the web view.
struct ScriptMessageState {
  std::unique_ptr<platform::EventLoopProxy> proxy;
  std::string app_path;
  std::string logs_dir;
  std::string server_url_path;
  // The handler is the one that switches the current server.
  std::shared_ptr<CurrentServer> current_server;
};

// Handles the set-server message {"action": "set-server", "url": ...} from a top-level document
// of the current server or from the server-picker page while it is shown; anything else is
// dropped silently. An accepted address is normalised, logged, written to server.url, made the
// current server and sent to the loop as Navigate.
void on_script_message(ScriptMessageState& state, const platform::ScriptMessageSender& sender,
                       const std::string& text);

}  // namespace shell
