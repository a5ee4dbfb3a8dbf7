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

TEST(WellFormedUtf8Length, CountsTheBytesOfOneWellFormedCharacterOrNothing) {
  struct Case {
    std::string text;
    size_t pos;
    size_t length;
  };
  const Case cases[] = {
      {"ab", 1, 1},
      {"a\xD0\x96", 1, 2},          // U+0416
      {"\xE2\x80\xAF", 0, 3},       // U+202F
      {"\xF0\x9F\x93\x9Dz", 0, 4},  // U+1F4DD
      {"\xD0\x96", 1, 0},           // a continuation byte
      {"\xF0\x9F\x93", 0, 0},       // cut short
      {"\xC0\xAF", 0, 0},           // overlong "/"
      {"\xED\xA0\x80", 0, 0},       // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", 0, 0},   // above U+10FFFF
      {"ab", 2, 0},                 // the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(well_formed_utf8_length(c.text, c.pos), c.length) << c.text << " at " << c.pos;
  }
}

TEST(Utf8PrefixLength, CutsOnlyBetweenCharacters) {
  struct Case {
    std::string text;
    size_t max_bytes;
    size_t length;
  };
  const Case cases[] = {
      {"abc", 2, 2},
      {"abc", 5, 3},
      {"abc", 0, 0},
      {"a\xD0\x96", 2, 1},  // U+0416 does not fit whole
      {"a\xD0\x96", 3, 3},
      {"\xF0\x9F\x93\x9Dz", 3, 0},  // nor does U+1F4DD
      {"\xF0\x9F\x93\x9Dz", 4, 4},
      {"\xED\xA0\x80z", 2, 2},  // the bytes of a surrogate count one each
      {"\xFF\xFEz", 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_prefix_length(c.text, c.max_bytes), c.length)
        << c.text << " within " << c.max_bytes;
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
