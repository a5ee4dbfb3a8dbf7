#include "core/text.h"

namespace shell {

std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/')
    text.remove_suffix(1);
  return text;
}

std::string fill_template(std::string_view text_template,
                          std::initializer_list<TemplateMarker> markers) {
  std::string result;
  result.reserve(text_template.size() + 256);
  size_t pos = 0;
  while (pos < text_template.size()) {
    const TemplateMarker* found = nullptr;
    for (const TemplateMarker& marker : markers) {
      if (!marker.first.empty() && text_template.substr(pos).starts_with(marker.first)) {
        found = &marker;
        break;
      }
    }
    if (found) {
      result += found->second;
      pos += found->first.size();
    } else {
      result += text_template[pos++];
    }
  }
  return result;
}

}  // namespace shell
