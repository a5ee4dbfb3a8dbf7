#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The file name a download is saved under: the suggested name reduced to its last path component
// ("download" when that leaves nothing usable), then the first of "name.ext", "name (1).ext",
// "name (2).ext", ... that `taken` says is free, so no existing file is ever replaced. Nothing
// when no free name is found.
std::optional<std::string> free_download_name(std::string_view suggested,
                                              const std::function<bool(const std::string&)>& taken);

}  // namespace shell
