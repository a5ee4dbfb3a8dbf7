#include "core/engine_url_text.h"

#include "core/ascii.h"

namespace shell {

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
