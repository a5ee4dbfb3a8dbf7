#include "core/text.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(WithoutTrailingSlashes, RemovesEverySlashAtTheEndOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"/tavrin/", "/tavrin"},
      {"/a//", "/a"},
      {"/a/b", "/a/b"},
      {"//a", "//a"},
      {"/", ""},
      {"//", ""},
      {"", ""},
      {"a/ ", "a/ "},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(without_trailing_slashes(text), expected) << text;
}

TEST(FillTemplate, ReplacesEveryMarkerOnceInOnePass) {
  struct Case {
    std::string text_template;
    std::string expected;
  };
  // Each value holds a marker, which stays as it is.
  const Case cases[] = {
      {"<{0}|{1}|{0}>", "<@A@|{0}|@A@>"},
      {"@A@ and @B@", "{1} and @A@"},
      {"no markers { } @", "no markers { } @"},
      {"{0}{1}", "@A@{0}"},
      {"{2} {01} {0", "{2} {01} {0"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_template(c.text_template,
                            {{"{0}", "@A@"}, {"{1}", "{0}"}, {"@A@", "{1}"}, {"@B@", "@A@"}}),
              c.expected)
        << c.text_template;
  }
  // Where two markers start at the same place, the first listed wins.
  EXPECT_EQ(fill_template("@AB@", {{"@A", "1"}, {"@AB@", "2"}}), "1B@");
  EXPECT_EQ(fill_template("@AB@", {{"@AB@", "2"}, {"@A", "1"}}), "2");
}

}  // namespace
}  // namespace shell
