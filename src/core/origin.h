#pragma once

#include <string>
#include <string_view>

namespace shell {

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

}  // namespace shell
