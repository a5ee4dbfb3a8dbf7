#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.h"
#include "core/result.h"

namespace shell {

// The branding and defaults record. Field order is the order of the positional (array) form.
struct Manifest {
  std::string name = "Velmora App";
  std::optional<std::string> window_title;
  std::optional<std::string> tray_tooltip;
  std::string default_server = "http://127.0.0.1:3000";
  std::string app_path = "/";
  std::optional<std::string> data_dir;
  std::array<std::uint8_t, 3> accent = {255, 122, 26};
  std::string bridge = "VelmoraAppDesktop";
  std::vector<std::string> auth_hosts;

  bool operator==(const Manifest&) const = default;
};

// The manifest of this run: the file named by APP_DESKTOP_MANIFEST, else "app.json" beside the
// executable, else the built-in text, else the defaults record. Never fails; failures are silent.
Manifest resolve_manifest(const Environment& env);

// Reads a whole file as UTF-8 and deserializes it; nothing on any failure.
std::optional<Manifest> load_manifest_file(const std::string& path);

// The strict reader: object or positional form; the error names a line and a column.
Result<Manifest> deserialize_manifest(std::string_view text);

// The field number 0 to 8 of a key (byte-exact match), or nothing.
std::optional<int> identify_manifest_key(std::string_view key);

std::string manifest_default_name();
std::string manifest_default_server();
std::string manifest_default_app_path();
std::string manifest_default_bridge();

}  // namespace shell
