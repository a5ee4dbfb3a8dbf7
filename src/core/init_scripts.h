#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The identity token from "token.txt" in the data folder, trimmed; nothing when the file is
// missing, unreadable, not UTF-8 or blank. Logs that a token is used, never the token itself.
std::optional<std::string> read_identity_token(const std::string& data_folder,
                                               const std::string& logs_dir);

// The ASCII letters, digits and "_" of `text`, in order; the empty text when none is left (the
// caller then uses "VelmoraAppDesktop").
std::string sanitize_bridge_name(std::string_view text);

// The script run at the creation of every document of the main view: the one-time token seed
// for the start-up origin (only with a token), then the desktop flag, the one-time service-worker
// purge and the bridge object named `bridge_name` (which must be a sanitized name).
std::string build_init_script(const std::optional<std::string>& token,
                              const std::string& startup_origin, const std::string& bridge_name);

}  // namespace shell
