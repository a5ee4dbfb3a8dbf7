// Feeds arbitrary bytes to the URL parser and the server address rules and checks what must hold
// for any input: serializing a parsed URL and parsing it again changes nothing, and a server
// address normalises to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "core/in_app_url.h"
#include "core/origin.h"
#include "core/server_address.h"
#include "core/url/url.h"

namespace {

void require(bool condition, const char* what, std::string_view input) {
  if (condition)
    return;
  std::fprintf(stderr, "violated: %s\ninput: %.*s\n", what, static_cast<int>(input.size()),
               input.data());
  std::abort();
}

void check_round_trip(const shell::url::Url& url, std::string_view input) {
  const std::string href = url.href();
  require(shell::is_ascii(href), "href is ASCII", input);
  std::optional<shell::url::Url> again = shell::url::parse(href);
  require(again.has_value(), "href parses again", input);
  require(again->href() == href, "href parses again to the same href", input);
  require(again->origin() == url.origin(), "origin survives a round trip", input);
}

void check_server_address(std::string_view input) {
  const std::vector<std::string> auth_hosts = {"sso.example.org"};
  std::optional<std::string> address = shell::normalize_server_url(input, "/tavrin");
  shell::document_origin(input);
  shell::is_in_app_url(input, "https://example.com", auth_hosts);
  shell::is_auth_host(auth_hosts, input);
  if (!address)
    return;
  require(shell::is_ascii(*address), "a server address is ASCII", input);
  require(address->starts_with("http://") || address->starts_with("https://"),
          "a server address is http or https", input);
  require(address->back() == '/', "a server address ends with /", input);
  require(address->find_first_of("?#") == std::string::npos,
          "a server address has no query or fragment", input);
  require(shell::normalize_server_url(*address, "/tavrin") == address,
          "normalising a server address again changes nothing", input);
  std::string origin = shell::document_origin(*address);
  require(address->starts_with(origin + "/"), "a server address starts with its origin", input);
  require(shell::is_in_app_url(*address, origin, {}), "a server address is in the app", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  if (std::optional<shell::url::Url> url = shell::url::parse(input)) {
    check_round_trip(*url, input);
    if ((url->scheme == "http" || url->scheme == "https") && url->username.empty() &&
        url->password.empty()) {
      require(shell::is_in_app_url(url->href(), shell::document_origin(url->href()), {}),
              "a URL without credentials is in its own origin's app", input);
    }
  }

  // Bytes up to a NUL name a base URL, the rest a URL to resolve against it.
  size_t split = input.find('\0');
  if (split != std::string_view::npos) {
    std::optional<shell::url::Url> base = shell::url::parse(input.substr(0, split));
    if (base) {
      if (std::optional<shell::url::Url> url = shell::url::parse(input.substr(split + 1), &*base))
        check_round_trip(*url, input);
    }
  }

  check_server_address(input);
  return 0;
}
