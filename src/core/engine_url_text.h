#pragma once

#include <string>
#include <string_view>

namespace shell {

// A URL as the browser engine writes it: the engine percent-encodes "^" and "|", which the URL
// Standard leaves as they are, and a "%" that starts no escape (the engine's URL type refuses it
// bare) becomes "%25". Everything else stays.
std::string engine_url_text(std::string_view url);

}  // namespace shell
