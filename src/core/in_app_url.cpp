#include "core/in_app_url.h"

#include <optional>

#include "core/ascii.h"
#include "core/origin.h"
#include "core/url/url.h"

namespace shell {

bool is_local_document_url(std::string_view url) {
  return url.starts_with("about:") || url.starts_with("data:");
}

bool is_in_app_url(std::string_view url, std::string_view origin,
                   const std::vector<std::string>& auth_hosts) {
  if (is_local_document_url(url))
    return true;
  // A blob: or filesystem: document is made by a document of any site that the window shows (a
  // frame, say); only the server's own may become the window's page, and another site's has no
  // sign-in host either.
  if (is_same_origin(url, origin))
    return true;
  std::optional<url::Url> parsed = url::parse(url);
  if (!parsed)
    return false;
  if (parsed->scheme == "https" && parsed->host)
    return is_auth_host(auth_hosts, *parsed->host);
  return false;
}

bool is_auth_host(const std::vector<std::string>& auth_hosts, std::string_view host) {
  for (const std::string& entry : auth_hosts) {
    if (equals_ignoring_ascii_case(entry, host))
      return true;
  }
  return false;
}

}  // namespace shell
