// Arbitrary bytes into the manifest reader. Besides not crashing, an accepted text must be UTF-8
// without a byte-order mark, and its record must read back unchanged from both written forms and
// when the whole text is nested as the value of an unknown member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/environment.h"
#include "core/manifest.h"
#include "core/utf8.h"

namespace {

using shell::Manifest;

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json as_object(const Manifest& m) {
  return {{"name", m.name},
          {"window_title", optional_text(m.window_title)},
          {"tray_tooltip", optional_text(m.tray_tooltip)},
          {"default_server", m.default_server},
          {"app_path", m.app_path},
          {"data_dir", optional_text(m.data_dir)},
          {"accent", {m.accent[0], m.accent[1], m.accent[2]}},
          {"bridge", m.bridge},
          {"auth_hosts", m.auth_hosts}};
}

nlohmann::json as_array(const Manifest& m) {
  nlohmann::json array = nlohmann::json::array();
  for (const char* key : {"name", "window_title", "tray_tooltip", "default_server", "app_path",
                          "data_dir", "accent", "bridge", "auth_hosts"}) {
    array.push_back(as_object(m)[key]);
  }
  return array;
}

void expect(bool condition) {
  if (!condition)
    std::abort();
}

void expect_reads_as(const std::string& text, const Manifest& expected) {
  shell::Result<Manifest> again = shell::deserialize_manifest(text);
  expect(static_cast<bool>(again));
  expect(again.value() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  shell::Result<Manifest> read = shell::deserialize_manifest(text);
  if (!read)
    return 0;

  expect(shell::is_valid_utf8(text));
  expect(text.find('\0') == std::string_view::npos);
  expect(text.substr(0, 3) != "\xEF\xBB\xBF");
  const size_t first = text.find_first_not_of(" \t\r\n");
  const size_t last = text.find_last_not_of(" \t\r\n");
  expect(first != std::string_view::npos);
  expect((text[first] == '{' && text[last] == '}') || (text[first] == '[' && text[last] == ']'));

  const Manifest& manifest = read.value();
  // The data folder's name is made from these, character by character: they hold no sequence
  // that is no character.
  expect(shell::is_valid_utf8(manifest.name));
  expect(!manifest.data_dir || shell::is_valid_utf8(*manifest.data_dir));
  expect_reads_as(as_object(manifest).dump(), manifest);
  expect_reads_as(as_array(manifest).dump(2), manifest);
  expect_reads_as("{\"unknown\":" + std::string(text) + "}", Manifest{});
  return 0;
}
