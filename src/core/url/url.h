#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A URL parser that follows the WHATWG URL Standard's basic URL parser (UTF-8 only, no state
// override), with its serializers and origin. Plain C++; internationalised domain names are
// converted with ICU. docs/url-conformance.md says where it departs from the Standard.
namespace shell::url {

// A parsed URL. Every text field holds the parser's serialized, percent-encoded ASCII form.
struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username, password;
  // The serialized host: a lower-case ASCII domain, dotted-decimal IPv4, "[...]" compressed IPv6,
  // an opaque host, or "" (an empty host, e.g. file:///). Nothing when the URL has no host.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // nothing when absent or equal to the scheme's default
  // The serialized path ("/a/b", "/" or ""), or the opaque path text when has_opaque_path.
  std::string path;
  bool has_opaque_path = false;
  std::optional<std::string> query, fragment;  // without "?" / "#"

  // The whole URL serialized; parsing it again gives the same URL.
  std::string href() const;
  // The serialized origin: "scheme://host[:port]" for http, https, ws, wss and ftp URLs (and for a
  // blob URL whose path is an http or https URL), "null" for every other (opaque) origin.
  std::string origin() const;
};

// Parses `input` (UTF-8; malformed bytes count as U+FFFD) against an optional base URL. Leading and
// trailing C0 controls and spaces are dropped and tabs and newlines removed first. Nothing when the
// text is no URL.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// True for the special schemes: ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);

// The default port of a special scheme (nothing for file and all other schemes).
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace shell::url
