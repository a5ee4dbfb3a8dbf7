#include "core/in_app_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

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

}  // namespace
}  // namespace shell
