/*
 * Scrolls the stars to the left, each at its own fractional speed, as single pixels with a blanked
 * pixel behind them. Speed and colour come from a fixed table, while the positions stay in the
 * play state between steps.
 */
#include <array>

#include "game/play_state.h"
#include "game/stages.h"
#include "platform/clock.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

namespace {

struct Star {
  float speed;
  int colour;
};
// Entry 0 is filler, because stars are counted from 1.
constexpr std::array<Star, kStars + 1> kStarTable = {{
    {0.0f, 0},
    {0.2f, 15}, {0.075f, 8}, {0.3f, 15}, {0.06f, 7}, {0.89f, 15},
    {0.041f, 8}, {0.51f, 7}, {0.7f, 7}, {0.08f, 15}, {0.03f, 7},
    {0.07f, 7}, {0.031f, 8}, {0.067f, 7}, {0.1f, 15}, {0.8f, 7},
    {0.01f, 8}, {0.09f, 7}, {0.06f, 7}, {0.035f, 15}, {0.15f, 8},
}};

// At -1 the blanked pixel is column 0, so a star has wiped its last trace before it is moved.
constexpr float kLeftEnd = -1.0f;
constexpr float kReentryX = 269.0f;

}  // namespace

void starfieldStep() {
  StarReals& starX = state.starX;
  StarReals& starY = state.starY;
  for (int k = 1; k <= kStars; ++k) {
    starX[k] = starX[k] - kStarTable[k].speed;
    pc::statement(1);
  }
  for (int k = 1; k <= kStars; ++k) pc::setPixel(starX[k], starY[k], kStarTable[k].colour);
  // The pixel to the right is where a star stood before it crossed a column.
  for (int k = 1; k <= kStars; ++k) pc::setPixel(starX[k] + 1.0f, starY[k], 0);
  pc::reseedRandom(pc::clockSeconds());
  for (int k = 1; k <= kStars; ++k) {
    pc::statement(1);
    if (starX[k] <= kLeftEnd) {
      // The cast drops the fraction: a random 0.5 gives row 80.
      starY[k] = static_cast<float>(static_cast<int>(pc::randomUnit() * 160.0f));
      starX[k] = kReentryX;
      pc::statement(2);
    }
  }
}

}  // namespace game
