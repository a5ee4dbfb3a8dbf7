#pragma once

#include <string>
#include <string_view>

#include "core/shared_string.h"
#include "platform/web_view.h"

namespace shell {

// True when a document request is for the server address's path: same scheme, host and
// explicit port once both are parsed, and the path equal to the address's path without its
// trailing "/", with one "/", or with "/index.html". Query, fragment and user info do not count.
bool is_embedded_page_request(std::string_view request_uri, std::string_view server_address);

// Answers the main view's document requests for the current server's path with the notes page
// from memory. The current server is read anew for every request, so a switch applies at once.
void register_embedded_page(platform::WebView& web_view, SharedStringRef current_server,
                            const std::string& logs_dir);

}  // namespace shell
