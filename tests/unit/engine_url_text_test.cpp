#include "core/engine_url_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace shell {
namespace {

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
