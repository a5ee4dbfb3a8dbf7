#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::url {

// The URL Standard's "domain to ASCII" (not strict): UTS 46 ToASCII with non-transitional
// processing, CheckBidi and CheckJoiners on, CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength
// off; then a refusal of the empty result and of forbidden domain code points. `domain` is
// well-formed UTF-8. Nothing when the domain is refused.
//
// Non-ASCII domains and "xn--" labels go through ICU's UTS 46 implementation (the library the
// browser engine loads too); other ASCII domains are only lower-cased.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// True for the bytes of the URL Standard's forbidden host code points.
bool is_forbidden_host_code_point(unsigned char c);

// True for the bytes of the URL Standard's forbidden domain code points: the forbidden host code
// points, C0 controls, "%" and DEL.
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace shell::url
