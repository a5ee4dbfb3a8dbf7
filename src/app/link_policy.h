#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/current_server.h"
#include "platform/browser_launcher.h"

namespace shell {

using SharedHostList = std::shared_ptr<const std::vector<std::string>>;

// What the navigation and new-window handlers each hold.
struct LinkPolicyState {
  std::shared_ptr<const CurrentServer> current_server;
  SharedHostList auth_host_list;
  platform::BrowserLauncher open_in_browser;
};

// True lets an in-app navigation go on; a foreign URL goes to the default browser and is
// cancelled.
bool on_navigation(const LinkPolicyState& state, const std::string& url);

// A top-level document that a page made the window's page with no navigation the policy saw. A
// local document (about:, data:) takes the origin of whoever asked for it, a frame of another
// site say, so it is no in-app page: the current server's address replaces it (nothing when no
// server is known). Any other document was let in by `on_navigation` and stays.
std::optional<std::string> on_page_made_document(
    const std::shared_ptr<const CurrentServer>& current_server, const std::string& url);

// True lets the engine open an in-app pop-up; a foreign URL goes to the default browser and no
// window opens.
bool on_new_window(const LinkPolicyState& state, const std::string& url);

}  // namespace shell
