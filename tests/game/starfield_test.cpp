/*
 * Moves the starfield one step per call in screen mode 13 and compares star positions and pixels
 * with exact expectations. The expected step numbers come from repeated float additions, so they
 * pin down the rounding as well as the speeds. Positions live in the shared state `s`, which the
 * tests overwrite when a star must start at a chosen place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "game/stages.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

class StarfieldTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    pc::setScreenMode(13);
  }
};

TEST_F(StarfieldTest, FirstReentriesFollowSinglePrecisionSums) {
  std::map<int, int> firstReentry;
  for (int step = 1; step <= 120; ++step) {
    game::starfieldStep();
    for (int k = 1; k <= 20; ++k)
      if (!firstReentry.count(k) && s.starX[k] == 269.0f) firstReentry[k] = step;
  }
  const std::map<int, int> want = {{5, 2}, {7, 2}, {8, 2}, {15, 2}, {16, 101}, {1, 5}, {3, 4}};
  // A star that never re-entered reads as 0 here, so it fails the comparison instead of being
  // skipped.
  for (const auto& [star, step] : want) EXPECT_EQ(firstReentry[star], step) << "star " << star;
  for (int k = 1; k <= 20; ++k) {
    EXPECT_GE(s.starY[k], 0.0f);
    EXPECT_LE(s.starY[k], 159.0f);
    EXPECT_EQ(s.starY[k], std::floor(s.starY[k]));
  }
}

TEST_F(StarfieldTest, StarsAreDrawnInTheirColoursAndWipedBehind) {
  s.starX[1] = 100.1f;  // 0.2 a step: at 99.9 it still shows in column 100
  s.starY[1] = 20.0f;
  s.starX[5] = 50.6f;   // 0.89 a step: from column 51 to 50, and 51 is wiped
  s.starY[5] = 30.0f;
  s.starX[2] = 80.0f;
  s.starY[2] = 40.0f;
  // Lights the column that star 5 is about to leave, so the 0 found there later proves the wipe.
  pc::setPixel(51, 30, 15);
  game::starfieldStep();
  EXPECT_EQ(pixel(100, 20), 15);
  EXPECT_EQ(pixel(50, 30), 15);
  EXPECT_EQ(pixel(51, 30), 0);
  EXPECT_EQ(pixel(80, 40), 8);
  EXPECT_EQ(pixel(81, 40), 0);
}

TEST_F(StarfieldTest, CrossingFrom269TakesTheSinglePrecisionStepCount) {
  struct Case {
    int star;
    int steps;
  };
  // Star 5 moves 0.89 a step: from 269 to beyond -1 it needs 270 / 0.89 = 303.4, so 304 steps.
  const Case cases[] = {{5, 304}, {15, 338}, {16, 27005}};
  for (int k = 1; k <= 20; ++k) s.starX[k] = 269.0f;
  std::map<int, int> crossed;
  for (int step = 1; step <= 27100 && crossed.size() < 3; ++step) {
    game::starfieldStep();
    for (const Case& c : cases)
      if (!crossed.count(c.star) && s.starX[c.star] == 269.0f) crossed[c.star] = step;
  }
  for (const Case& c : cases) EXPECT_EQ(crossed[c.star], c.steps) << "star " << c.star;
}

}  // namespace
}  // namespace game_test
