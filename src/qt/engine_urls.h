#pragma once

// URLs between the engine and the shell's handlers: the text the handlers see, and a frame's
// navigation, which the engine makes itself only within its own schemes (a URL of any other scheme
// goes to the link policy instead).

#include <QUrl>

#include <functional>
#include <string>

namespace shell::qt {

// The URL text the shell's handlers see: ASCII, host in its ACE form, as the engine reports it.
std::string url_text(const QUrl& url);

bool is_network_url(const QUrl& url);

// Decides a frame's navigation: true for a URL of a scheme the engine loads itself. A URL of any
// other scheme is handed to the link policy (`navigation`, which may open it in the default
// browser) and refused.
bool on_frame_navigation(const QUrl& url,
                         const std::function<bool(const std::string& url)>& navigation);

}  // namespace shell::qt
