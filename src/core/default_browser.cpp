#include "core/default_browser.h"

#include <optional>

#include "core/url/url.h"

namespace shell {

bool may_open_in_default_browser(std::string_view url) {
  const std::optional<url::Url> parsed = url::parse(url);
  return parsed &&
         (parsed->scheme == "http" || parsed->scheme == "https" || parsed->scheme == "mailto");
}

}  // namespace shell
