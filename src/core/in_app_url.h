#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// True for a document made locally, with no address of its own on the network (about:, data:).
bool is_local_document_url(std::string_view url);

// True when the URL may load inside the main window: local documents, documents of `origin` (a
// blob: or filesystem: URL among them only when its own origin is `origin`) and https pages of a
// sign-in host.
bool is_in_app_url(std::string_view url, std::string_view origin,
                   const std::vector<std::string>& auth_hosts);

// True when `host` equals an entry of the list, ASCII letters compared without case.
bool is_auth_host(const std::vector<std::string>& auth_hosts, std::string_view host);

}  // namespace shell
