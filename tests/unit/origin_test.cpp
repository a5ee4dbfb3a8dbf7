#include "core/origin.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace shell {
namespace {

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

}  // namespace
}  // namespace shell
