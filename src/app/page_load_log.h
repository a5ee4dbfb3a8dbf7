#pragma once

#include <string>

#include "platform/web_view.h"

namespace shell {

// Logs "page load started {url}" or "page load finished {url}".
void on_page_load(const std::string& logs_dir, platform::PageLoadPhase phase,
                  const std::string& url);

}  // namespace shell
