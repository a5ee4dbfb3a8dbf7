#include "core/server_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/origin.h"

namespace shell {
namespace {

const std::optional<std::string> kRefused = std::nullopt;

struct NormalizeCase {
  std::string input;
  std::string app_path;
  std::optional<std::string> result;
};

TEST(NormalizeServerUrl, TurnsTypedAddressesIntoServerAddresses) {
  const NormalizeCase cases[] = {
      {"example.com", "/tavrin", "https://example.com/tavrin/"},
      {"  HTTP://Example.COM:80/Notes//  ", "/tavrin", "http://example.com/Notes/"},
      {"localhost:3000", "/tavrin", "https://localhost:3000/tavrin/"},
      {"http://127.1:3000/a/b//?q=1#top", "/tavrin", "http://127.0.0.1:3000/a/b/"},
      {"https://example.com:443", "/tavrin", "https://example.com/tavrin/"},
      {"https://example.com:80", "/tavrin", "https://example.com:80/tavrin/"},
      {"http://example.com:443", "/tavrin", "http://example.com:443/tavrin/"},
      {"https://example.com//", "/tavrin", "https://example.com/tavrin/"},
      {"https://example.com/a/../b", "/tavrin", "https://example.com/b/"},
      {"пример.рф", "/tavrin", "https://xn--e1afmkfd.xn--p1ai/tavrin/"},
      {"Bücher.example/Notes", "/tavrin", "https://xn--bcher-kva.example/Notes/"},
      {"https://☃.com", "/tavrin", "https://xn--n3h.com/tavrin/"},
      {"https://😀.example", "/tavrin", "https://xn--e28h.example/tavrin/"},
      {"example.com", "/tavrin/", "https://example.com/tavrin/"},
      {"example.com", "/tavrin//", "https://example.com/tavrin/"},
      {"example.com", "/", "https://example.com/"},
      {"example.com", "", "https://example.com/"},
      {"example.com", "//", "https://example.com/"},
      {"example.com", "/a b", "https://example.com/a b/"},  // the app path is taken as it is
      {"ftp://example.com", "/tavrin", kRefused},
      {"ws://example.com", "/tavrin", kRefused},
      {"example.com/?next=https://example.org", "/tavrin", kRefused},
      {"https://exa mple.com", "/tavrin", kRefused},
      {"", "/tavrin", kRefused},
      {" \t\r\n ", "/tavrin", kRefused},
      {"https://", "/tavrin", kRefused},
      {"http://:80/", "/tavrin", kRefused},
      {"https://example.com:99999", "/tavrin", kRefused},
      {"mailto:someone", "/tavrin", kRefused},  // read as host "mailto" with port "someone"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_server_url(c.input, c.app_path), c.result)
        << "input \"" << c.input << "\", app path \"" << c.app_path << "\"";
  }
}

TEST(NormalizeServerUrl, AppliesTheParsersNormalisation) {
  const NormalizeCase cases[] = {
      {"https://ex\tam\nple.com/no\rtes", "/tavrin", "https://example.com/notes/"},
      {"\x01https://example.com\x1f", "/tavrin", "https://example.com/tavrin/"},
      {"https://example.com\\a\\b", "/tavrin", "https://example.com/a/b/"},
      {"https:\\\\example.com", "/tavrin", "https://https//example.com/"},  // no "://" in it
      {"https://example.com/a/%2e%2E/b/.", "/tavrin", "https://example.com/b/"},
      {"https://example.com/a b/\"c\"", "/tavrin", "https://example.com/a%20b/%22c%22/"},
      {"https://0x7f.0.0.1/", "/tavrin", "https://127.0.0.1/tavrin/"},
      {"https://2130706433:8080/x", "/tavrin", "https://127.0.0.1:8080/x/"},
      {"http://[0:0::1]:8080", "/tavrin", "http://[::1]:8080/tavrin/"},
      {"https://example.com./", "/tavrin", "https://example.com./tavrin/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_server_url(c.input, c.app_path), c.result) << "input \"" << c.input << "\"";
  }
}

TEST(NormalizeServerUrl, KeepsThePathCaseButNotSchemeOrHostCase) {
  EXPECT_EQ(normalize_server_url("HTTPS://EXAMPLE.COM/Tavrin/Notes", "/tavrin"),
            "https://example.com/Tavrin/Notes/");
}

TEST(NormalizeServerUrl, DropsUserInformationQueryAndFragment) {
  EXPECT_EQ(normalize_server_url("https://alice:secret@example.com/x?token=1#top", "/tavrin"),
            "https://example.com/x/");
  EXPECT_EQ(normalize_server_url("alice:secret@example.com", "/tavrin"),
            "https://example.com/tavrin/");
}

TEST(NormalizeServerUrl, TrimsUnicodeWhiteSpaceButNotTheByteOrderMark) {
  EXPECT_EQ(normalize_server_url("\xC2\xA0"
                                 "example.com\xC2\x85",
                                 "/tavrin"),  // U+00A0, U+0085
            "https://example.com/tavrin/");
  EXPECT_EQ(normalize_server_url("\xE3\x80\x80https://example.com\xE2\x80\xA8", "/tavrin"),
            "https://example.com/tavrin/");  // U+3000, U+2028
  EXPECT_EQ(normalize_server_url("\xC2\xA0\xE2\x80\x89", "/tavrin"), kRefused);
  // U+FEFF stays, so it stands before the scheme and nothing parses.
  EXPECT_EQ(normalize_server_url("\xEF\xBB\xBFhttps://example.com", "/tavrin"), kRefused);
}

TEST(NormalizeServerUrl, GivesTheSameAddressWhenNormalisedAgain) {
  const char* inputs[] = {
      "example.com",          "HTTP://Example.COM:80/Notes//",
      "http://127.1:3000/a",  "https://пример.рф/Заметки/",
      "http://[::1]:8080/x/", "https://example.com/a%20b/c%2F/",
  };
  for (const char* input : inputs) {
    std::optional<std::string> once = normalize_server_url(input, "/tavrin");
    ASSERT_TRUE(once) << input;
    EXPECT_EQ(normalize_server_url(*once, "/tavrin"), once) << input;
    EXPECT_EQ(normalize_server_url(*once, "/other"), once) << input;
  }
}

// The notes page normalises the address typed into its own server field before it hands it to
// the shell; the shell must take each such address as it is.
TEST(NormalizeServerUrl, LeavesTheNotesPagesAddressesUnchanged) {
  const char* page_addresses[] = {
      "https://example.com/tavrin/",      "http://example.com/notes/",
      "https://ftp//example.com/",        "https://example.com//x/",
      "http://example.com:8080/tavrin/",  "https://[::1]:8443/tavrin/",
      "https://xn--e1afmkfd.xn--p1ai/x/", "https://xn--n3h.com/tavrin/",
      "https://xn--e28h.example/tavrin/", "https://xn----0fa.example/tavrin/",
  };
  for (const char* address : page_addresses) {
    EXPECT_EQ(normalize_server_url(address, "/tavrin"), address) << address;
  }
}

TEST(NormalizeServerUrl, PutsASlashBeforeAnAppPathWithoutOne) {
  EXPECT_EQ(normalize_server_url("example.com", "tavrin"), "https://example.com/tavrin/");
  EXPECT_EQ(normalize_server_url("example.com:8080", "tavrin/"),
            "https://example.com:8080/tavrin/");
}

TEST(DocumentOrigin, OfAServerAddressIsTheTextBeforeItsPath) {
  for (const char* input : {"example.com", "http://127.1:3000/a", "https://пример.рф:8443/"}) {
    std::optional<std::string> address = normalize_server_url(input, "/tavrin");
    ASSERT_TRUE(address) << input;
    std::string origin = document_origin(*address);
    EXPECT_TRUE(address->starts_with(origin + "/")) << *address << " " << origin;
  }
}

}  // namespace
}  // namespace shell
