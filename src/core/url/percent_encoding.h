#pragma once

#include <string>
#include <string_view>

namespace shell::url {

// The URL Standard's percent-encode sets. Each includes every byte above 0x7E, so UTF-8 text is
// encoded byte by byte.
enum class EncodeSet {
  kC0Control,     // C0 controls and everything above "~"
  kFragment,      // C0 control set and space " < > `
  kQuery,         // C0 control set and space " # < >
  kSpecialQuery,  // query set and '
  kPath,          // query set and ? ` { }
  kUserinfo,      // path set and / : ; = @ [ \ ] ^ |
};

bool is_in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` to `out`, writing each byte of `set` as "%" and two upper-case hex digits.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Replaces every "%" followed by two hex digits with the byte they name; other "%" stay.
std::string percent_decode(std::string_view input);

}  // namespace shell::url
