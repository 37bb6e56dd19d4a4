// F12's screenshots at 4:3: the picture's pixels across, its rows repeated
// and blended only where one row meets the next; scale 1 is the picture.
#include <gtest/gtest.h>

#include "platform/host/screen_image.h"

namespace {

TEST(ScreenImage, ScreenshotsAreShownAtFourThree) {
  pc::Image raw;
  raw.width = 320;
  raw.height = 200;
  raw.rgb.resize(320 * 200 * 3);
  // Row y is grey y; column x's red is x.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      std::uint8_t* p = &raw.rgb[static_cast<std::size_t>((y * 320 + x) * 3)];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = p[2] = static_cast<std::uint8_t>(y);
    }
  EXPECT_EQ(pc::shownAtFourThree(raw, 1).rgb, raw.rgb);
  for (const int scale : {2, 3, 4}) {
    const pc::Image shown = pc::shownAtFourThree(raw, scale);
    ASSERT_EQ(shown.width, 320 * scale);
    ASSERT_EQ(shown.height, 240 * scale);
    int previous = -1;
    for (int y = 0; y < shown.height; ++y) {
      const std::uint8_t* row = &shown.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.width) * 3];
      // Down the picture, never back, never more than a row at a time.
      EXPECT_GE(row[1], previous) << scale << " " << y;
      EXPECT_LE(row[1] - previous, 1) << scale << " " << y;
      previous = row[1];
      for (int x = 0; x < shown.width; x += scale) EXPECT_EQ(row[x * 3], static_cast<std::uint8_t>(x / scale)) << scale << " " << x;
    }
    EXPECT_EQ(previous, 199);
  }
  // Crisp: rows of black and white stay black or white but where two meet
  // (at most one row in two at this scale, where the rows are one pixel).
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) raw.rgb[static_cast<std::size_t>((y * 320 + x) * 3 + 1)] = y % 2 ? 255 : 0;
  const pc::Image shown = pc::shownAtFourThree(raw, 2);
  int mixed = 0;
  for (int y = 0; y < shown.height; ++y) {
    const std::uint8_t green = shown.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.width) * 3 + 1];
    if (green != 0 && green != 255) ++mixed;
  }
  EXPECT_LE(mixed, shown.height / 2);
  EXPECT_GT(mixed, 0);
}

}  // namespace
