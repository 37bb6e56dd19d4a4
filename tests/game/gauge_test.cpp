#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "game/stages.h"
#include "platform/errors.h"
#include "platform/input/keyboard.h"
#include "platform/vtime.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

class GaugeTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    writeGameFiles();
    pc::setScreenMode(13);
  }
  bool redrawEndsTheGame() {
    pressKey(30, 'a');  // for game over's key wait
    try {
      game::redrawDamageGauge();
    } catch (const pc::RuntimeError&) {
      return true;
    } catch (const pc::ProgramSwitch&) {
      return true;
    }
    return false;
  }
};

TEST_F(GaugeTest, BandBoundsAreSinglePrecisionSums) {
  const float want[] = {18.6f, 35.2f, 51.8f, 68.4f, 85.0f, 101.6f, 118.2f, 134.8f, 151.4f};
  for (int band = 1; band <= 9; ++band) EXPECT_FLOAT_EQ(game::gaugeBandBound(band), want[band - 1]) << band;
  // The tenth is the single just above 168; in double, or fused, it would be 168.
  EXPECT_EQ(game::gaugeBandBound(10), std::nextafter(168.0f, 200.0f));
  double wide = 18.6f;
  for (int band = 2; band <= 10; ++band) wide += 16.6f;
  EXPECT_NE(game::gaugeBandBound(10), static_cast<float>(wide));
}

TEST_F(GaugeTest, DamageBlanksTheGaugeDownToItsLevel) {
  struct Probe {
    int y;
    std::uint8_t colour;
  };
  struct Case {
    float damage;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {1.0f, {{1, 0}, {2, 122}, {18, 122}, {20, 121}, {160, 113}, {168, 113}}},
      // Band 6 cut at 100: its rows 101 and 102 (to the rounded 101.6) stay coloured, band 7 from 102.
      {100.0f, {{100, 0}, {101, 117}, {102, 116}, {168, 113}}},
      {167.0f, {{167, 0}, {168, 113}}},
  };
  for (const Case& c : cases) {
    pc::clearScreen();
    pc::setPixel(271, 50, 9);
    s.damage = c.damage;
    s.gaugeDirty = 1.0f;
    game::redrawDamageGauge();
    EXPECT_EQ(s.gaugeDirty, 0.0f);
    EXPECT_EQ(pixel(271, 50), 0);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(pixel(272, p.y), p.colour) << c.damage << " y " << p.y;
      EXPECT_EQ(pixel(298, p.y), p.colour) << c.damage << " y " << p.y;
    }
    EXPECT_EQ(pixel(299, 100), 0);
  }
}

TEST_F(GaugeTest, DamageOf168EndsTheGame) {
  s.damage = 167.99998f;
  EXPECT_FALSE(redrawEndsTheGame());
  s.damage = 168.0f;
  EXPECT_TRUE(redrawEndsTheGame());
}

// The screen as game over finds it: a trap handler that keeps itself pending
// looks at every check point and keeps the framebuffer once the dots begin.
std::array<std::uint8_t, pc::kFramebufferSize> screenAtGameOver;
bool seenGameOver = false;
void watchForGameOver() {
  const auto& marks = pc::stageMarks();
  if (!marks.empty() && marks.back().name == "game-over dots") {
    screenAtGameOver = pc::screenState().framebuffer;
    seenGameOver = true;
    return;
  }
  pc::keyEvent(68, false, true);  // F10 again: served at the next check point
}

TEST_F(GaugeTest, AtTheEndTheBlankingCanReachTheBottomPanel) {
  struct Case {
    float damage;
    int lastBlack;
  };
  for (const Case c : {Case{168.0f, 168}, Case{190.0f, 190}}) {
    pc::setScreenMode(13);
    pc::fillBox(0, 0, 319, 199, 3);
    seenGameOver = false;
    pc::setKeyTrap(10, watchForGameOver);
    pc::enableKeyTrap(10);
    pc::keyEvent(68, false, true);
    s.damage = c.damage;
    EXPECT_TRUE(redrawEndsTheGame());
    ASSERT_TRUE(seenGameOver);
    const auto at = [](int x, int y) { return screenAtGameOver[static_cast<std::size_t>(y * 320 + x)]; };
    EXPECT_EQ(at(280, c.lastBlack), 0) << c.damage;
    EXPECT_EQ(at(280, c.lastBlack + 1), c.lastBlack + 1 <= 168 ? 113 : 3) << c.damage;
    EXPECT_EQ(at(299, 180), 3);
  }
}

}  // namespace
}  // namespace game_test
