/*
 * Checks the launch sequence: the values chosen for a ship file, the still picture, the rise and
 * slide of the ship, and the loading of the menu music. Values flow from the options file into the
 * play state, then into the ship type, and from there into the ship's start position and the
 * length of its slide. The animation moves in tiny fixed steps, so the end positions are checked
 * to within one step.
 */
#include <gtest/gtest.h>

#include "game/stages.h"
#include "music/music.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

class LaunchTest : public GameTest {
 protected:
  void launch(const std::string& ship) {
    // The ship name travels through the options file, so readOptions has to run before
    // setShipType, which picks its values by that name.
    writeGameFiles("off", ship);
    game::readOptions();
    game::loadSprites();
    pc::setScreenMode(13);
    game::setShipType();
    game::showLaunchScreen();
  }
};

TEST_F(LaunchTest, ShipTypeValuesComeFromTheExactFileName) {
  struct Case {
    const char* file;
    float width, height, factor, gunX, gunY, colour, speed, length, tail, shipSpeed;
  };
  const Case cases[] = {
      {"alus1.dat", 10, 5, 3.32f, 5, 4, 13, 4, 2, 4, 0.4f},
      {"alus3.dat", 8, 5, 0.5533333f, 5, 2, 1, 0.85f, 10, 1, 0.25f},
      {"alus8.dat", 17, 5, 0.3f, 17, 2, 4, 3, 8, 2, 0.2f},
      {"ALUS1.DAT", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"alus9.dat", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh state per case, so a name that matches nothing shows zeros instead of the previous
    // ship's values.
    s = game::PlayState{};
    s.shipFile = c.file;
    game::setShipType();
    const float got[] = {s.shipWidth, s.shipHeight, s.shipDamageFactor, s.gunOffsetX, s.gunOffsetY,
                         s.shotColour, s.shotSpeed,  s.shotLength,       s.shotTail,  s.shipSpeed};
    const float want[] = {c.width, c.height, c.factor, c.gunX, c.gunY, c.colour, c.speed, c.length, c.tail, c.shipSpeed};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << c.file << " value " << i;
  }
}

TEST_F(LaunchTest, Alus1RisesToJustUnderTwelveThenSlidesPast309) {
  launch("alus1.dat");
  EXPECT_EQ(s.shipX, 200.0f);
  EXPECT_EQ(s.shipY, 19.0f);
  EXPECT_EQ(pixel(0, 0), 1);  // the picture is shown
  game::runLaunchAnimation();
  EXPECT_LT(s.shipY, 12.0f);
  EXPECT_GE(s.shipY + 0.00125f, 12.0f);
  EXPECT_GT(s.shipX + s.shipWidth, 319.0f);
  EXPECT_LE(s.shipX - 0.0025f + s.shipWidth, 319.0f);
  EXPECT_GT(s.shipX, 309.0f);
  // The ship's trail is black: the row under its start and the column left of its end.
  EXPECT_EQ(pixel(205, 24), 0);
  EXPECT_EQ(pixel(200, 12), 0);
}

// The height is tested after a pass, not before: at 11 the ship is already under 12, yet it still
// rises one step.
TEST_F(LaunchTest, TallShipRisesForOnePass) {
  launch("alus5.dat");
  EXPECT_EQ(s.shipY, 11.0f);
  game::runLaunchAnimation();
  EXPECT_EQ(s.shipY, 11.0f - 0.00125f);
  EXPECT_GT(s.shipX + s.shipWidth, 319.0f);
}

TEST_F(LaunchTest, EscHeldEndsAfterTheFirstPass) {
  launch("alus1.dat");
  pressKey(1);
  game::runLaunchAnimation();
  EXPECT_EQ(s.shipX, 200.0f);
  EXPECT_EQ(s.shipY, 19.0f - 0.00125f);
  EXPECT_EQ(pixel(200, 19), kShipColour);
}

// The rise ends by height after its one pass even with Esc down, so the slide begins and makes one
// step before Esc stops it. With alus1 the rise is still unfinished, and Esc skips the slide
// altogether.
TEST_F(LaunchTest, EscDuringTheSlideStopsIt) {
  launch("alus5.dat");
  pressKey(1);
  game::runLaunchAnimation();
  EXPECT_EQ(s.shipX, 200.0f + 0.0025f);
}

TEST_F(LaunchTest, MenuMusicIsLoadedOnlyWhenMusicIsExactlyOn) {
  for (const char* option : {"on", "On", "off"}) {
    // Without this reset the segment loaded in the "on" round would still be there in the later
    // rounds.
    music::resetModuleState();
    writeGameFiles("off", "alus1.dat");
    writeText("MENUMUSA.MID", std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    game::readOptions();
    s.musicOption = option;
    game::setShipType();
    game::showLaunchScreen();
    EXPECT_EQ(music::musicSegment != 0, std::string(option) == "on") << option;
  }
}

}  // namespace
}  // namespace game_test
