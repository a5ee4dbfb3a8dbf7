#include "core/server_address.h"

#include "core/ascii.h"
#include "core/environment.h"
#include "core/text.h"
#include "core/url/url.h"
#include "core/utf8.h"

namespace shell {

std::optional<std::string> normalize_server_url(std::string_view input, std::string_view app_path) {
  std::string text = trim_unicode_whitespace(input);
  if (text.empty())
    return std::nullopt;
  if (text.find("://") == std::string::npos)
    text.insert(0, "https://");
  std::optional<url::Url> parsed = url::parse(text);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host)
    return std::nullopt;

  // scheme://host[:port]; the parser has already dropped a default port.
  std::string result = parsed->origin();
  std::string_view path = without_trailing_slashes(parsed->path);
  if (path.empty()) {
    path = without_trailing_slashes(app_path);
    // The application path takes the place of the URL's own path, which always begins with "/";
    // without one it would run into the host or port.
    if (!path.empty() && path.front() != '/')
      result.push_back('/');
  }
  result += path.empty() ? std::string_view("/") : path;
  if (result.back() != '/')
    result.push_back('/');
  return result;
}

std::string document_origin(std::string_view url) {
  std::optional<url::Url> parsed = url::parse(url);
  if (parsed && (parsed->scheme == "blob" || parsed->scheme == "filesystem"))
    parsed = url::parse(parsed->path);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
    return "null";
  return parsed->origin();
}

bool is_same_origin(std::string_view url, std::string_view origin) {
  return origin != "null" && document_origin(url) == origin;
}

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

std::string engine_url_text(std::string_view url) {
  std::string text;
  text.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '^') {
      text += "%5E";
    } else if (c == '|') {
      text += "%7C";
    } else if (c == '%' && !(i + 2 < url.size() && is_ascii_hex_digit(url[i + 1]) &&
                             is_ascii_hex_digit(url[i + 2]))) {
      text += "%25";
    } else {
      text.push_back(c);
    }
  }
  return text;
}

}  // namespace shell
