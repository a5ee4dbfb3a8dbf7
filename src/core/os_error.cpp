#include "core/os_error.h"

#include <cstring>

namespace shell {

std::string os_error_text(int error_code) {
  return std::string(std::strerror(error_code)) + " (os error " + std::to_string(error_code) + ")";
}

}  // namespace shell
