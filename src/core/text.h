#pragma once

// Rules on plain text that several parts of the shell share.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace shell {

// `text` without the "/" characters at its end, all of them: "/a//" gives "/a", "//" the empty
// text.
std::string_view without_trailing_slashes(std::string_view text);

// A marker of a template and the text that takes its place.
using TemplateMarker = std::pair<std::string_view, std::string_view>;

// `text_template` with every marker replaced by its value, in one pass over the template: a value
// that holds a marker is never filled in again. Where markers could start at the same place, the
// first of the list wins.
std::string fill_template(std::string_view text_template,
                          std::initializer_list<TemplateMarker> markers);

}  // namespace shell
