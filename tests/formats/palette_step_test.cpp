// The one widening of the colour registers' 6 bits to a picture's 8.
#include "formats/palette_step.h"

#include <gtest/gtest.h>

namespace {

TEST(PaletteStep, SixBitsToEightAsTheScreenshotsHaveThem) {
  struct Case {
    int six, eight;
  };
  // v * 255 / 63, rounded down: the ends exact, the EGA levels 21 and 42
  // exactly a third and two thirds.
  const Case cases[] = {{0, 0}, {1, 4}, {21, 85}, {31, 125}, {32, 129}, {42, 170}, {62, 250}, {63, 255}};
  for (const Case& c : cases) EXPECT_EQ(formats::eightBits(static_cast<std::uint8_t>(c.six)), c.eight) << c.six;
  // Only the register's six bits count.
  EXPECT_EQ(formats::eightBits(64 + 21), 85);
  for (int v = 1; v < 64; ++v)
    EXPECT_LT(formats::eightBits(static_cast<std::uint8_t>(v - 1)), formats::eightBits(static_cast<std::uint8_t>(v)));
}

}  // namespace
