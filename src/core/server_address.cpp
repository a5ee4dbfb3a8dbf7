#include "core/server_address.h"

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

}  // namespace shell
