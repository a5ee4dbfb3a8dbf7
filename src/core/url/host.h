#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::url {

// The URL Standard's host parser followed by the host serializer: a domain in lower-case ASCII,
// an IPv4 address in dotted decimal, an IPv6 address compressed in brackets, or (when
// `is_opaque`, for URLs of other schemes) an opaque host percent-encoded as written; "" for an
// empty opaque host. `input` is well-formed UTF-8. Nothing when the host is refused.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace shell::url
