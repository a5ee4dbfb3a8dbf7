#include "core/origin.h"

#include <optional>

#include "core/url/url.h"

namespace shell {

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

}  // namespace shell
