#include "core/ascii.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(HexDigits, WriteEachValueAsTheDigitThatReadsBackAsIt) {
  EXPECT_EQ(lower_hex_digit(0), '0');
  EXPECT_EQ(lower_hex_digit(9), '9');
  EXPECT_EQ(lower_hex_digit(10), 'a');
  EXPECT_EQ(upper_hex_digit(10), 'A');
  EXPECT_EQ(upper_hex_digit(15), 'F');
  // Only the low four bits count.
  EXPECT_EQ(lower_hex_digit(0xAB), 'b');
  EXPECT_EQ(upper_hex_digit(0x1F), 'F');
  for (unsigned value = 0; value < 16; ++value) {
    for (const char digit : {lower_hex_digit(value), upper_hex_digit(value)}) {
      EXPECT_TRUE(is_ascii_hex_digit(digit)) << value;
      EXPECT_EQ(hex_value(digit), static_cast<int>(value)) << digit;
    }
  }
}

}  // namespace
}  // namespace shell
