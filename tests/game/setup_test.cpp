/*
 * Checks how a game is prepared: the difficulty word turned into damage and shot speed, then the
 * complete screen with its text row, panel and gauge, the starting state and the armed function
 * keys. The second test calls the set-up stages in order, since prepareGame builds on the options,
 * sprites and ship type put in place before it.
 */
#include <gtest/gtest.h>

#include "game/stages.h"
#include "platform/input/keyboard.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

using SetUpTest = GameTest;

TEST_F(SetUpTest, DifficultyWordsGiveTheirValuesOthersNone) {
  struct Case {
    const char* word;
    float hitDamage;
    float enemyShotSpeed;
  };
  const Case cases[] = {
      {"helppo", 5.0f, 1.5f}, {"normaali", 15.0f, 2.0f}, {"vaikea", 25.0f, 3.0f},
      {"hullu", 35.0f, 4.0f}, {"Normaali", 0.0f, 0.0f}, {"", 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    s = game::PlayState{};
    s.difficultyWord = c.word;
    game::setDifficulty();
    EXPECT_EQ(s.hitDamage, c.hitDamage) << c.word;
    EXPECT_EQ(s.enemyShotSpeed, c.enemyShotSpeed) << c.word;
  }
}

TEST_F(SetUpTest, GameScreenPanelAndShip) {
  writeGameFiles("off", "alus1.dat", "vaikea");
  game::readOptions();
  game::setStartingValues();
  game::loadSprites();
  pc::setScreenMode(13);
  game::setShipType();
  pc::fillBox(0, 0, 319, 199, 3);  // the launch picture
  game::prepareGame();

  // Row 23 is saved first and compared with a reference printed on row 5, so the check needs no
  // knowledge of the font.
  std::vector<std::vector<std::uint8_t>> row23;
  for (int column = 1; column <= 40; ++column) row23.push_back(cell(23, column));
  // The layout built piece by piece on a blank row; the screen was cleared first.
  pc::setTextCursor(5, 16);
  // Colour 12 stays in force for "F2" as well, until 9 is set for "Speed".
  pc::setTextColour(12);
  pc::printText("F1", false);
  pc::setTextCursor(5, 33);
  pc::printText("F2", false);
  pc::setTextCursor(5, 21);
  pc::setTextColour(9);
  pc::printText("Speed", false);
  pc::setTextCursor(5, 27);
  pc::setTextColour(1);
  pc::printText("X1", false);
  for (int column = 1; column <= 40; ++column) {
    const auto want = column >= 16 && column <= 34 ? cell(5, column) : std::vector<std::uint8_t>(64, 0);
    EXPECT_EQ(row23[static_cast<std::size_t>(column - 1)], want) << "column " << column;
  }

  // XOR onto 0 gives the panel's own colour 70; over a leftover 3 it would give 69.
  EXPECT_EQ(pixel(5, 190), kPanelColour);  // XOR onto the cleared screen
  EXPECT_EQ(pixel(8, 191), kPanelColour);
  EXPECT_EQ(pixel(9, 190), 0);
  EXPECT_EQ(pixel(272, 1), 0);  // the gauge at damage 1
  EXPECT_EQ(pixel(272, 2), 122);
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_EQ(s.hitDamage, 25.0f);
  EXPECT_EQ(s.shipX, 100.0f);
  EXPECT_EQ(s.shipY, 10.0f);

  // F1-F4 are armed and no longer reach the key buffer.
  tap(61);
  // A trapped key is served at a check point, and this statement provides one.
  pc::statement(1);
  EXPECT_EQ(s.speedFactor, 2.0f);
  EXPECT_EQ(pc::readKey(), "");
}

}  // namespace
}  // namespace game_test
