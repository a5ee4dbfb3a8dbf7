#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Turns a typed address into scheme://host[:port]/path/ (http or https), or refuses it.
std::optional<std::string> normalize_server_url(std::string_view input, std::string_view app_path);

// A URL as the browser engine writes it: the engine percent-encodes "^" and "|", which the URL
// Standard leaves as they are, and a "%" that starts no escape (the engine's URL type refuses it
// bare) becomes "%25". Everything else stays.
std::string engine_url_text(std::string_view url);

// The origin of a document at `url`, serialised as the URL Standard does: "scheme://host[:port]"
// for an http or https URL, and for a blob: or filesystem: URL that holds one (such a URL carries
// the origin of the document that made it); "null" for any other URL and for text that is none.
// The one way the shell tells a document's origin, a server address's included.
std::string document_origin(std::string_view url);

// True when a document at `url` is of `origin` (a serialised origin, as `document_origin` gives
// it): the parsed origins are equal, so letter case, a default port written out and user
// information do not count. An opaque origin ("null") or no origin at all is never the same as
// anything.
bool is_same_origin(std::string_view url, std::string_view origin);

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
