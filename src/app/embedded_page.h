#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/current_server.h"
#include "platform/web_view.h"

namespace shell {

// True when a document request is for the server address's path: of the server's origin, and
// the path equal to the address's path without its trailing "/", with one "/", or with
// "/index.html". Query, fragment and user info do not count.
bool is_embedded_page_request(std::string_view request_uri, const ServerSnapshot& server);

// Answers the main view's document requests for the current server's path with the notes page
// from memory. The current server is read anew for every request, so a switch applies at once.
void register_embedded_page(platform::WebView& web_view,
                            std::shared_ptr<const CurrentServer> current_server,
                            const std::string& logs_dir);

}  // namespace shell
