#include "core/server_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

struct InAppCase {
  std::string url;
  bool in_app;
};

TEST(IsInAppUrl, KeepsLocalDocumentsTheOriginAndSignInHosts) {
  const std::vector<std::string> auth_hosts = {"Sso.Example.org", "passport.example.net"};
  const std::string origin = "https://example.com";
  const InAppCase cases[] = {
      {"about:blank", true},
      {"about:", true},
      {"About:blank", false},
      {"data:text/html,<p>x</p>", true},
      // blob: and filesystem: URLs of the origin only; a frame of another site makes its own.
      {"blob:https://example.com/1b2c", true},
      {"blob:https://EXAMPLE.com:443/1b2c", true},  // the same origin once parsed
      {"blob:https://example.com/1b2c#part", true},
      {"filesystem:https://example.com/temporary/a.html", true},
      {"blob:https://example.org/1b2c", false},
      {"blob:http://example.com/1b2c", false},
      {"blob:https://example.com:3000/1b2c", false},
      {"blob:https://sso.example.org/1b2c", false},
      {"blob:null/1b2c", false},
      {"blob:data:text/html,x", false},
      {"blob:", false},
      {"BLOB:https://example.com/1", true},  // the same origin once parsed
      {"filesystem:https://example.org/temporary/a.html", false},
      {"filesystem:", false},
      {"https://example.com", true},
      {"https://example.com/x", true},
      {"https://example.com?x=1", true},
      {"https://example.com#top", true},
      // Origins are compared parsed: letter case, a default port written out and user
      // information do not count.
      {"https://EXAMPLE.com/", true},
      {"https://example.com:443/", true},
      {"https://user:pw@example.com/x", true},
      {"https://example.com@example.org/", false},
      {"https://example.com.example.org/", false},
      {"https://example.com:3000/", false},
      {"http://example.com/", false},
      {"https://sso.example.org/login", true},
      {"https://SSO.example.org/login", true},
      {"https://sso.example.org:3000/", true},
      {"https://user@sso.example.org/", true},
      {"http://sso.example.org/", false},
      {"https://a.sso.example.org/", false},
      {"https://sso.example.org./", false},
      {"https://passport.example.net/", true},
      {"wss://sso.example.org/", false},
      {"https://exa mple.com/", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_in_app_url(c.url, origin, auth_hosts), c.in_app) << c.url;
}

TEST(DocumentOrigin, IsTheOriginOfHttpDocumentsAndOfTheUrlsTheyMake) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com/tavrin/?q#f", "https://example.com"},
      {"HTTP://Example.COM:80/", "http://example.com"},
      {"http://127.0.0.1:3000/", "http://127.0.0.1:3000"},
      {"https://example.com:443/x", "https://example.com"},
      {"https://example.com:80/x", "https://example.com:80"},
      {"HTTPS://user:pw@Example.COM/x?q#f", "https://example.com"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"https://xn--e1afmkfd.xn--p1ai/tavrin/", "https://xn--e1afmkfd.xn--p1ai"},
      {"https://exa mple.com/", "null"},
      {"blob:https://example.com:8443/1b2c", "https://example.com:8443"},
      {"filesystem:http://localhost:3000/temporary/x", "http://localhost:3000"},
      {"blob:null/1b2c", "null"},
      {"blob:blob:https://example.com/1b2c", "null"},
      {"about:blank", "null"},
      {"data:text/html,x", "null"},
      {"file:///tmp/x", "null"},
      {"wss://example.com/", "null"},
      {"", "null"},
      {"not a url", "null"},
  };
  for (const auto& [url, origin] : cases)
    EXPECT_EQ(document_origin(url), origin) << url;
}

TEST(IsSameOrigin, ComparesTheDocumentsParsedOriginWithTheGivenOne) {
  struct Case {
    std::string url, origin;
    bool same;
  };
  const Case cases[] = {
      {"https://example.com/tavrin/?q#f", "https://example.com", true},
      {"https://example.com", "https://example.com", true},
      {"HTTPS://user@EXAMPLE.com:443/", "https://example.com", true},
      {"blob:https://example.com/1b2c", "https://example.com", true},
      {"filesystem:https://example.com/temporary/x", "https://example.com", true},
      {"http://example.com/", "https://example.com", false},
      {"https://example.com:8443/", "https://example.com", false},
      {"https://example.com.example.org/", "https://example.com", false},
      {"https://example.com/", "https://example.com/", false},  // an origin has no path
      {"https://example.com/", "HTTPS://example.com", false},   // nor capitals
      // An opaque origin is no origin any document shares.
      {"about:blank", "null", false},
      {"data:text/html,x", "null", false},
      {"blob:null/1b2c", "null", false},
      {"not a url", "null", false},
      {"not a url", "", false},
      {"https://example.com/", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_same_origin(c.url, c.origin), c.same) << c.url << " of " << c.origin;
}

TEST(IsInAppUrl, WorksWithAnOriginThatHasAPort) {
  const std::string origin = "http://127.0.0.1:3000";
  EXPECT_TRUE(is_in_app_url("http://127.0.0.1:3000/tavrin/", origin, {}));
  EXPECT_FALSE(is_in_app_url("http://127.0.0.1:30001/", origin, {}));
  EXPECT_FALSE(is_in_app_url("http://127.0.0.1/", origin, {}));
  EXPECT_TRUE(is_in_app_url("blob:http://127.0.0.1:3000/1b2c", origin, {}));
  EXPECT_FALSE(is_in_app_url("blob:http://127.0.0.1/1b2c", origin, {}));
}

TEST(IsInAppUrl, NeverTrustsASignInHostWithAnEmptyList) {
  EXPECT_FALSE(is_in_app_url("https://sso.example.org/login", "https://example.com", {}));
}

TEST(IsAuthHost, ComparesWholeHostsIgnoringAsciiCase) {
  const std::vector<std::string> list = {"Sso.Example.org",  "login.example.net",
                                         "host.example:443", "trailing.example.",
                                         " spaced.example",  "ПРИМЕР.рф"};
  struct Case {
    const char* host;
    bool listed;
  };
  const Case cases[] = {
      {"sso.example.org", true},    {"SSO.EXAMPLE.ORG", true},        {"login.example.net", true},
      {"a.sso.example.org", false}, {"example.org", false},           {"sso.example.or", false},
      {"host.example", false},      {"trailing.example", false},      {"spaced.example", false},
      {"пример.рф", false},         {"xn--e1afmkfd.xn--p1ai", false}, {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_auth_host(list, c.host), c.listed) << c.host;
  EXPECT_FALSE(is_auth_host({}, "sso.example.org"));
}

TEST(EngineUrlText, EncodesWhatTheEngineEncodesAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://example.com/tavrin/", "https://example.com/tavrin/"},
      {"http://127.0.0.1:3000/a|b^c/", "http://127.0.0.1:3000/a%7Cb%5Ec/"},
      {"http://x/a%zz/%7B%4", "http://x/a%25zz/%7B%254"},
      {"http://x/a%", "http://x/a%25"},
      {"http://x/[a]!$&'()*+,;=:@~/", "http://x/[a]!$&'()*+,;=:@~/"},
      {"http://[::1]:3000/a/", "http://[::1]:3000/a/"},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(engine_url_text(url), expected) << url;
}

}  // namespace
}  // namespace shell
