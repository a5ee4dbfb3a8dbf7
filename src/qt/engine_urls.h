#pragma once

// URLs between the engine and the shell's handlers: the text the handlers see, and the schemes the
// engine loads itself (a URL of any other scheme goes to the link policy instead).

#include <QUrl>

#include <functional>
#include <string>

namespace shell::qt {

// The URL text the shell's handlers see: ASCII, host in its ACE form, as the engine reports it.
std::string url_text(const QUrl& url);

bool is_network_url(const QUrl& url);

// True for a URL of a scheme the engine loads itself; any other goes to the link policy
// (`navigation`, which may hand it to the default browser) and is refused.
bool keep_to_engine_schemes(const QUrl& url,
                            const std::function<bool(const std::string& url)>& navigation);

}  // namespace shell::qt
