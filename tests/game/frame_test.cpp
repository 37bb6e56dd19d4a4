#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "game/stages.h"
#include "platform/errors.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

using FrameTest = GameTest;

constexpr std::uint8_t kQ = 16;
constexpr std::uint8_t kA = 30;
constexpr std::uint8_t kF1 = 59;
constexpr std::uint8_t kF2 = 60;
constexpr std::uint8_t kF3 = 61;

void runFrame() {
  game::frameStart();
  game::frameBody();
}

// Game over ends in a restart of "menu.exe", which this directory lacks.
template <typename F>
bool leavesForGameOver(F&& f) {
  try {
    f();
  } catch (const pc::RuntimeError&) {
    return true;
  } catch (const pc::ProgramSwitch&) {
    return true;
  }
  return false;
}

TEST_F(FrameTest, QuitKeyLeavesAtStepEightWithNothingOfTheRest) {
  for (const char key : {'q', 'Q'}) {
    enterPlay();
    s.delayCounter = 5.0f;
    pc::setPointerPosition(200, 100);
    pc::setPointerButton(0, true);
    pressKey(kQ, key);
    pressKey(kA, 'a');  // taken by game over's key wait
    EXPECT_TRUE(leavesForGameOver([] { game::frameBody(); })) << key;
    EXPECT_EQ(s.delayCounter, 0.0f);  // step 6 ran
    EXPECT_EQ(s.keyText, std::string(1, key));
    EXPECT_EQ(s.mouseX, 0);           // step 11 did not
    EXPECT_EQ(s.enemyX[1], 600.0f);   // nor step 12
    EXPECT_EQ(s.shipX, 100.0f);
    EXPECT_EQ(s.fireCounter, 0.0f);
    pc::setPointerButton(0, false);
    TearDown();
    SetUp();
  }
}

TEST_F(FrameTest, StepsSeeWhatEarlierStepsOfTheFrameDid) {
  enterPlay();  // alus1: gun (5, 4), shot speed 4, ship speed 0.4
  pc::setPointerPosition(200, 100);
  pc::setPointerButton(0, true);
  // The shot point comes out at (109.4, 14.4): inside slot 2's box only once
  // both the ship and the enemy have moved.
  s.enemyX[2] = 110.2f;
  s.enemyY[2] = 10.0f;
  runFrame();
  // The ship moved before the launch, the launch before the hit test.
  EXPECT_EQ(s.shipX, 100.4f);
  EXPECT_EQ(s.shotX, 100.4f + 5.0f + 4.0f);
  EXPECT_EQ(s.enemyState[2], "dead");
  EXPECT_EQ(s.kills, 1.0f);
  // Its picture was never drawn (dead before step 24) and step 25 started the blast.
  EXPECT_EQ(s.blastRadius[2], 1.05f);
  EXPECT_EQ(pixel(116, 15), 0);
  pc::setPointerButton(0, false);
}

TEST_F(FrameTest, OtherKeysAreTakenOnePerFrameAndDropped) {
  enterPlay();
  pressKey(kA, 'a');
  pressKey(kF2);  // trapped: never reaches the buffer
  pc::releaseAllKeys();
  pressKey(31, 's');
  runFrame();
  EXPECT_EQ(s.keyText, "a");
  runFrame();
  EXPECT_EQ(s.keyText, "s");
  runFrame();
  EXPECT_EQ(s.keyText, "");
  EXPECT_EQ(s.enemyX[1], 597.0f);
}

TEST_F(FrameTest, EnemiesBecomeVisibleInTheirOrder) {
  enterPlay();
  // Keep the ship out of the enemies' way at the bottom left.
  pc::setPointerPosition(0, 199);
  std::map<int, int> firstSeen;
  for (int frame = 1; frame <= 740 && firstSeen.size() < 4; ++frame) {
    runFrame();
    for (int slot = 1; slot <= 4; ++slot) {
      if (firstSeen.count(slot)) continue;
      if (s.enemyX[slot] <= 270.0f && pixel(pc::Coord(s.enemyX[slot]).v, pc::Coord(s.enemyY[slot]).v) == kEnemyCorner)
        firstSeen[slot] = frame;
    }
  }
  EXPECT_EQ(firstSeen, (std::map<int, int>{{1, 340}, {4, 440}, {2, 540}, {3, 740}}));
}

TEST_F(FrameTest, HeadUpTextAndBordersAreRedrawnEveryFrame) {
  enterPlay();
  s.kills = 12.0f;
  runFrame();
  EXPECT_EQ(pixel(0, 185), 7);     // bottom panel border
  EXPECT_EQ(pixel(300, 100), 7);   // gauge panel border
  bool red = false;
  for (auto p : cell(23, 2)) red |= p == 12;  // "K"
  EXPECT_TRUE(red);
  for (auto p : cell(23, 8)) EXPECT_EQ(p, 0);  // the sign position of " 12 "
  bool digit = false;
  for (auto p : cell(23, 9)) digit |= p == 4;
  EXPECT_TRUE(digit);
}

TEST_F(FrameTest, SlowerKeyStopsAt1500WithAOnePixelBar) {
  enterPlay();
  game::frameStart();
  EXPECT_EQ(pixel(271, 193), 10);
  for (int i = 0; i < 16; ++i) game::onSlowerKey();
  EXPECT_EQ(s.frameDelay, 1500.0f);
  game::frameStart();
  EXPECT_EQ(s.delayCounter, 1500.0f);
  EXPECT_EQ(pixel(121, 193), 10);
  for (int x = 122; x <= 271; ++x) ASSERT_EQ(pixel(x, 193), 0) << x;
  EXPECT_EQ(pixel(120, 192), 12);
  EXPECT_EQ(pixel(272, 195), 12);
  for (int i = 0; i < 16; ++i) game::onFasterKey();
  EXPECT_EQ(s.frameDelay, 0.0f);
}

TEST_F(FrameTest, FunctionKeysAreServedDuringTheBusyWait) {
  enterPlay();
  s.frameDelay = 200.0f;
  pressKey(kF1);
  pc::releaseAllKeys();
  game::frameStart();
  EXPECT_EQ(s.frameDelay, 300.0f);
  EXPECT_EQ(s.delayCounter, 300.0f);  // the wait reads the new length
  pressKey(kF3);
  pc::releaseAllKeys();
  game::frameStart();
  EXPECT_EQ(s.speedFactor, 2.0f);
  EXPECT_EQ(s.enemyShotBoost, 1.0f);
}

TEST_F(FrameTest, SpeedFactorKeyTogglesAndPrintsTheFactor) {
  enterPlay();
  pc::setTextCursor(5, 1);
  pc::setTextColour(1);
  pc::printText("X1X2", true);
  const auto x1 = cell(5, 2);
  const auto x2 = cell(5, 4);
  struct Step {
    float factor;
    float boost;
    const std::vector<std::uint8_t>* digit;
  };
  const Step steps[] = {{2.0f, 1.0f, &x2}, {1.0f, 0.0f, &x1}, {2.0f, 1.0f, &x2}};
  for (const Step& step : steps) {
    game::onSpeedFactorKey();
    EXPECT_EQ(s.speedFactor, step.factor);
    EXPECT_EQ(s.enemyShotBoost, step.boost);
    EXPECT_EQ(cell(23, 28), *step.digit);
    EXPECT_EQ(pc::screenState().textColour, 1);
  }
}

TEST_F(FrameTest, FrameRateCountAndDisplay) {
  enterPlay();
  for (int i = 0; i < 5; ++i) runFrame();
  EXPECT_EQ(s.frameCount, 5.0f);  // counted while the display is off
  game::onFpsKey();
  EXPECT_EQ(s.fpsDisplayOn, 1.0f);
  game::frameStart();
  // The first update after switching on: the clock text beats the empty one.
  EXPECT_EQ(s.fpsShown, 5.0f - 100.0f);
  EXPECT_EQ(s.frameCount, 1.0f);
  EXPECT_FALSE(s.lastClockText.empty());
  game::frameStart();
  bool minus = false;
  for (auto p : cell(1, 1)) minus |= p != 0;
  EXPECT_TRUE(minus);  // "-95 " starts with its sign
  game::onFpsKey();
  EXPECT_EQ(s.fpsDisplayOn, 0.0f);
  EXPECT_EQ(s.frameCount, 0.0f);
  for (int column = 1; column <= 16; ++column)
    for (auto p : cell(1, column)) EXPECT_EQ(p, 0) << column;
}

TEST_F(FrameTest, FrameRateUpdatesOnlyWhenTheClockTextComparesGreater) {
  struct Case {
    const char* lastClockText;
    bool updates;
  };
  // The PC's clock starts at 10:00:00; after midnight it compares less.
  const Case cases[] = {{"", true}, {"09:59:59", true}, {"10:00:00", false}, {"23:59:59", false}};
  enterPlay();
  for (const Case& c : cases) {
    s.fpsDisplayOn = 1.0f;
    s.fpsShown = 7.0f;
    s.frameCount = 30.0f;
    s.lastClockText = c.lastClockText;
    game::frameStart();
    EXPECT_EQ(s.fpsShown, c.updates ? 30.0f - 100.0f : 7.0f) << c.lastClockText;
    EXPECT_EQ(s.frameCount, c.updates ? 1.0f : 31.0f) << c.lastClockText;
    EXPECT_EQ(s.lastClockText, c.updates ? std::string("10:00:00") : std::string(c.lastClockText));
  }
}

// What a trap handler can see between the steps of a frame: it keeps itself
// pending and so runs at every check point.
struct BetweenSteps {
  bool afterMouseBeforeEnemies = false;
  bool betweenEnemySlots = false;
};
BetweenSteps seen;
void lookBetweenSteps() {
  const game::PlayState& st = game::state;
  if (st.leftButton == -1 && st.enemyX[1] == 600.0f) seen.afterMouseBeforeEnemies = true;
  if (st.enemyX[1] == 599.0f && st.enemyX[2] == 800.0f) seen.betweenEnemySlots = true;
  pc::keyEvent(68, false, true);
}

TEST_F(FrameTest, TrapsAreServedBetweenTheMouseReadAndTheEnemiesAndBetweenSlots) {
  enterPlay();
  pc::setPointerButton(0, true);
  seen = {};
  pc::setKeyTrap(10, lookBetweenSteps);
  pc::enableKeyTrap(10);
  pc::keyEvent(68, false, true);
  runFrame();
  EXPECT_TRUE(seen.afterMouseBeforeEnemies);
  EXPECT_TRUE(seen.betweenEnemySlots);
  pc::setPointerButton(0, false);
}

TEST_F(FrameTest, AKeyServedRightAfterADrawingCallCountsForTheNextStatement) {
  struct Probe {
    int x;
    std::uint8_t colour;
  };
  struct Case {
    const char* name;
    std::function<bool()> when;
    std::vector<Probe> bar;  // on row 193
  };
  const Case cases[] = {
      // The bar is drawn to the new length.
      {"after the end marks", [] { return pixel(272, 190) == 12; }, {{241, 10}, {242, 0}}},
      // F1 wipes the full bar just drawn; the wait is the new length all the same.
      {"after the bar", [] { return pixel(121, 193) == 10; }, {{121, 0}, {271, 0}}},
  };
  for (const Case& c : cases) {
    enterPlay();
    serveAt(c.when, [] {
      for (int i = 0; i < 3; ++i) game::onSlowerKey();
    });
    game::frameStart();
    for (const Probe& p : c.bar) EXPECT_EQ(pixel(p.x, 193), p.colour) << c.name << " x " << p.x;
    EXPECT_EQ(s.delayCounter, 300.0f) << c.name;
    TearDown();
    SetUp();
  }
}

TEST_F(FrameTest, FrameRateSwitchedOffRightAfterItsPrintIsNotUpdated) {
  enterPlay();
  s.fpsDisplayOn = 1.0f;
  s.fpsShown = 7.0f;
  s.frameCount = 30.0f;
  pc::setTextCursor(5, 1);
  // The frame-rate line ends with a line break onto row 2.
  serveAt([] { return pc::screenState().cursorRow == 2; }, [] { game::onFpsKey(); });
  game::frameStart();
  EXPECT_EQ(s.fpsDisplayOn, 0.0f);
  EXPECT_EQ(s.fpsShown, 7.0f);
  EXPECT_EQ(s.lastClockText, "");
  EXPECT_EQ(s.frameCount, 1.0f);
}

}  // namespace
}  // namespace game_test
