/*
 * Runs the game-over stages one by one, then the whole sequence up to the start of menu.exe. The
 * stages work on shared screen, palette, key buffer and music state, so each test seeds what its
 * stage changes and reads it back afterwards. No play is entered: the fixture only writes the game
 * files and selects the graphics mode.
 */
#include <gtest/gtest.h>

#include "game/stages.h"
#include "music/music.h"
#include "platform/errors.h"
#include "platform/input/keyboard.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

class GameOverTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    writeGameFiles();
    pc::setScreenMode(13);
  }
};

TEST_F(GameOverTest, DotsAreGreyAndStayOffTheTopRowAndLeftColumn) {
  // Colour 3 lies outside the dots' range of 21 to 30, so a pixel that differs from it must be a
  // dot.
  pc::fillBox(0, 0, 319, 199, 3);
  game::scatterDots();
  int dots = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const auto p = pixel(x, y);
      if (x == 0 || y == 0) {
        ASSERT_EQ(p, 3) << x << "," << y;
      } else if (p != 3) {
        ASSERT_GE(p, 21);
        ASSERT_LE(p, 30);
        ++dots;
      }
    }
  }
  EXPECT_GT(dots, 20000);  // 40,000 dots on 63,162 places
}

TEST_F(GameOverTest, FadeLeavesOnlyZeroAndOneInEntries1To189) {
  // Each component v ends at (65 - v) mod 2: it falls to 0, then blinks.
  for (int c = 0; c < 256; ++c) {
    pc::startPaletteWrite(c);
    pc::writePaletteComponent(c % 64);
    pc::writePaletteComponent((c * 7) % 64);
    pc::writePaletteComponent(63 - c % 64);
  }
  // A copy, because the fade changes the live palette. A component of 10 reaches 0 after 10 of the
  // 65 passes and blinks through the other 55, ending at 1.
  const auto before = pc::screenState().palette;
  game::fadePalette();
  const auto& after = pc::screenState().palette;
  EXPECT_EQ(after[0], (pc::Rgb6{0, 0, 0}));
  for (int c = 1; c <= 189; ++c) {
    for (int k = 0; k < 3; ++k) {
      const int v = before[c][k];
      ASSERT_EQ(after[c][k], (65 - v) % 2) << "entry " << c << " component " << k << " from " << v;
    }
  }
  for (int c = 190; c < 256; ++c) ASSERT_EQ(after[c], before[c]) << c;
}

TEST_F(GameOverTest, PictureTextAndKeyThenRestart) {
  // Fading first makes the check on entry 4 meaningful: its default value can only come back if
  // the picture stage restores the palette.
  game::fadePalette();
  game::showGameOverPicture();
  EXPECT_EQ(pc::screenState().palette[4], pc::defaultPalette()[4]);
  EXPECT_EQ(pixel(0, 0), 4);    // rip.joo
  EXPECT_EQ(pixel(0, 100), 0);  // its block covers the top ten rows only
  bool text = false;
  for (int column = 15; column <= 23; ++column)
    for (auto p : cell(23, column)) text |= p == 4;
  EXPECT_TRUE(text);
  pressKey(30, 'a');
  pressKey(31, 's');
  game::waitAnyKey();
  EXPECT_EQ(pc::readKey(), "s");  // one key taken
}

TEST_F(GameOverTest, StopsTheMusicAndStartsMenuExe) {
  music::resetModuleState();
  // The explicit length of 14 keeps the zero bytes, the first of which would otherwise end the
  // string.
  writeText("MENUMUSA.MID", std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
  std::string name = "MENUMUSA.MID";
  music::loadMidiFile(name);
  ASSERT_NE(music::musicSegment, 0);
  s.musicOption = "on";
  pressKey(30, 'a');  // typed during the dots: no further wait
  std::string error;
  try {
    game::runGameOver();
  } catch (const pc::RuntimeError& e) {
    error = e.text() + " " + e.where();
  }
  // This directory has no menu.exe to restart.
  EXPECT_EQ(error, std::string(pc::errors::kFileNotFound) + " menu.exe");
  EXPECT_EQ(music::musicSegment, 0);
}

}  // namespace
}  // namespace game_test
