#pragma once

#include <string_view>

namespace shell {

// True when the address may be handed to the user's default browser: an http, https or mailto
// URL. No other scheme is launched, so a page cannot make the desktop open local files or
// programs.
bool may_open_in_default_browser(std::string_view url);

}  // namespace shell
