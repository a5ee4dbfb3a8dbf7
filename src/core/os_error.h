#pragma once

#include <string>

namespace shell {

// A file-system or socket error as the log and the message boxes show it:
// "{message} (os error {code})".
std::string os_error_text(int error_code);

}  // namespace shell
