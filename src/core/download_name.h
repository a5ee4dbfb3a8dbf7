#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The longest file name the file system takes, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The suggested name as a file name a download may be saved under, as a desktop browser makes
// it: the last path component; every control character, line or paragraph separator, invisible
// or direction-changing format character, non-character, malformed UTF-8 sequence and each of
// \ : * ? " < > | becomes "_"; dots and white space at the start (a dot there would hide the
// file) and white space at the end are dropped; nothing left gives "download".
std::string safe_download_name(std::string_view suggested);

// The file name a download is saved under: the first of "name.ext", "name (1).ext",
// "name (2).ext", ... of the safe name for which neither the name nor the name followed by
// `temporary_suffix` (the file the engine writes until the download is done) is `taken`, so no
// existing file or link is ever replaced or written through. Each candidate is cut, on a
// character boundary and keeping its extension, so that it and its temporary name both fit
// kMaxFileNameBytes. Nothing when no free name is found.
std::optional<std::string> free_download_name(std::string_view suggested,
                                              std::string_view temporary_suffix,
                                              const std::function<bool(const std::string&)>& taken);

}  // namespace shell
