#pragma once

#include <string>
#include <string_view>

namespace shell::url {

// `text` with every malformed UTF-8 sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart, as a browser's UTF-8 decoder does. Well-formed text comes back unchanged.
std::string to_well_formed_utf8(std::string_view text);

}  // namespace shell::url
