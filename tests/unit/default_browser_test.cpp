#include "core/default_browser.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(DefaultBrowser, TakesWebAndMailAddressesOnly) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://127.0.0.1:8080/tavrin/", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"blob:https://example.com/0b7e5c1a", false},
      {"ftp://example.com/file", false},
      {"smb://host/share", false},
      {"tel:+15551234567", false},
      {"steam://run/1", false},
      {"httpx://example.com/", false},
      {"https://", false},  // no host: not a URL
      {"/relative/path", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(may_open_in_default_browser(c.url), c.allowed) << c.url;
  }
}

}  // namespace
}  // namespace shell
