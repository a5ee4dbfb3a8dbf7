#include "core/accent_icon.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(AccentIcon, DrawsAnOpaqueDiscOfCentredRuns) {
  const int expected_runs[32] = {0,  0,  6,  12, 16, 18, 20, 22, 24, 24, 26, 26, 26, 28, 28, 28,
                                 28, 28, 28, 26, 26, 26, 24, 24, 22, 20, 18, 16, 12, 6,  0,  0};
  const auto pixels = make_accent_icon({109, 94, 252});
  ASSERT_EQ(pixels.size(), 4096u);
  int opaque = 0;
  for (int y = 0; y < 32; ++y) {
    int run = 0, first = -1;
    for (int x = 0; x < 32; ++x) {
      const auto* p = &pixels[(y * 32 + x) * 4];
      if (p[3] == 255) {
        EXPECT_EQ(p[0], 109);
        EXPECT_EQ(p[1], 94);
        EXPECT_EQ(p[2], 252);
        if (first < 0)
          first = x;
        ++run;
      } else {
        EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << "partial pixel at " << x << "," << y;
      }
    }
    EXPECT_EQ(run, expected_runs[y]) << "row " << y;
    if (run > 0)
      EXPECT_EQ(first, 16 - run / 2) << "row " << y << " is not centred";
    opaque += run;
  }
  EXPECT_EQ(opaque, 608);
}

TEST(AccentIcon, BlackAccentStaysVisible) {
  const auto pixels = make_accent_icon({0, 0, 0});
  int opaque = 0;
  for (size_t i = 3; i < pixels.size(); i += 4)
    opaque += pixels[i] == 255;
  EXPECT_EQ(opaque, 608);
  EXPECT_EQ(pixels[(2 * 32 + 13) * 4 + 3], 255);  // row 2 covers columns 13 to 18
  EXPECT_EQ(pixels[(2 * 32 + 18) * 4 + 3], 255);
  EXPECT_EQ(pixels[(2 * 32 + 12) * 4 + 3], 0);
}

}  // namespace
}  // namespace shell
