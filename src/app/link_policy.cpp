#include "app/link_policy.h"

#include "core/default_browser.h"
#include "core/in_app_url.h"

namespace shell {
namespace {

// Keeps in-app URLs in the window and hands foreign web and mail addresses to the default browser
// (a failed launch is dropped); anything else is refused. The origin is copied first, so no lock
// is held while the browser starts.
bool keep_in_window(const LinkPolicyState& state, const std::string& url) {
  const std::string origin = state.current_server ? state.current_server->get().origin : "";
  static const std::vector<std::string> kNoHosts;
  const std::vector<std::string>& auth_hosts =
      state.auth_host_list ? *state.auth_host_list : kNoHosts;
  if (is_in_app_url(url, origin, auth_hosts))
    return true;
  if (state.open_in_browser && may_open_in_default_browser(url))
    state.open_in_browser(url);
  return false;
}

}  // namespace

bool on_navigation(const LinkPolicyState& state, const std::string& url) {
  return keep_in_window(state, url);
}

std::optional<std::string> on_page_made_document(
    const std::shared_ptr<const CurrentServer>& current_server, const std::string& url) {
  if (!is_local_document_url(url) || !current_server)
    return std::nullopt;
  std::string address = current_server->get().address;
  if (address.empty())
    return std::nullopt;
  return address;
}

bool on_new_window(const LinkPolicyState& state, const std::string& url) {
  return keep_in_window(state, url);
}

}  // namespace shell
