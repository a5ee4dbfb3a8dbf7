#include "core/utf8.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Utf8Validation, AcceptsWellFormedAndRejectsMalformedSequences) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"Заметки", true},
      {"\xF0\x9F\x93\x9D", true},   // U+1F4DD
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xD0", false},              // cut short
      {"\xFF", false},
      {std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
  }
}

TEST(TrimUnicodeWhitespace, RemovesWhiteSpacePropertyCharactersAtBothEndsOnly) {
  EXPECT_EQ(trim_unicode_whitespace("  a b  "), "a b");
  EXPECT_EQ(trim_unicode_whitespace("\t\n\v\f\r x \r\n"), "x");
  EXPECT_EQ(trim_unicode_whitespace("\xC2\xA0x\xC2\x85"), "x");          // U+00A0, U+0085
  EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80x\xE2\x80\xAF"), "x");  // U+3000, U+202F
  EXPECT_EQ(trim_unicode_whitespace("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // U+FEFF is kept
  EXPECT_EQ(trim_unicode_whitespace("   "), "");
  EXPECT_EQ(trim_unicode_whitespace("\xFF "), "\xFF");
}

}  // namespace
}  // namespace shell
