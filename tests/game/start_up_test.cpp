/*
 * Checks what the game does before its frame loop: reading the options, setting the play state,
 * loading sprites, typing and timing GET READY, trapping break keys and finding the sound
 * settings. Most tests call one stage directly on the fixture's fresh PC, then read the global
 * play state, the framebuffer or the virtual clock. The break-key and sound tests power the PC on
 * again for each table row.
 */
#include <gtest/gtest.h>

#include "options/options_file.h"
#include "music/music.h"
#include "platform/board/machine.h"
#include "game/stages.h"
#include "platform/errors.h"
#include "platform/input/keyboard.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

using OptionsTest = GameTest;

// The values are fields 2, 4, 6 and 8 of the eight read. With "x,y" unquoted the fields run x, y,
// on, b, off, c, alus2.dat, d, which gives y, b, c, d; quoting the label keeps its comma inside
// one field.
TEST_F(OptionsTest, EightFieldsGiveTheFourValuesExactly) {
  struct Case {
    std::string file;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"Stars\r\non\r\nMusic\r\non\r\nShip\r\nalus1.dat\r\nLevel\r\nnormaali\r\n",
       {"on", "on", "alus1.dat", "normaali"}},
      // Case is kept, blanks around a field are not; later fields are never read.
      {"a\r\n  On  \r\nb\r\nON\r\nc\r\nALUS1.DAT\r\nd\r\nhullu\r\ne\r\n1\r\n", {"On", "ON", "ALUS1.DAT", "hullu"}},
      // A comma in a label splits it and shifts every value by one field.
      {"x,y\r\non\r\nb\r\noff\r\nc\r\nalus2.dat\r\nd\r\nvaikea\r\n", {"y", "b", "c", "d"}},
      {"\"a,b\"\r\non\r\n\"c\"\r\noff\r\nship\r\nalus2.dat\r\nd\r\nvaikea\r\n", {"on", "off", "alus2.dat", "vaikea"}},
  };
  for (const Case& c : cases) {
    writeText("options.dat", c.file);
    EXPECT_EQ(options::readOptionsFile(8), c.values) << c.file;
  }
}

TEST_F(OptionsTest, MissingOrShortFileIsARuntimeError) {
  try {
    options::readOptionsFile(8);
    FAIL() << "no error";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.text(), pc::errors::kFileNotFound);
  }
  // Seven fields, so the read of the eighth runs past the end.
  writeText("options.dat", "a\r\non\r\nb\r\non\r\nc\r\nalus1.dat\r\nd\r\n");
  try {
    options::readOptionsFile(8);
    FAIL() << "no error";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.text(), pc::errors::kInputPastEnd);
  }
}

TEST_F(OptionsTest, OnlyLowerCaseOnRunsTheStarfield) {
  for (const char* option : {"On", "ON", "on "}) {
    s.starsOption = option;
    // Star 1 starts from 0 in each pass, so a value still 0 shows that the starfield did not run;
    // one that runs leaves it at -0.2.
    s.starX = {};
    game::runStarfieldOption();
    EXPECT_EQ(s.starX[1], 0.0f) << option;
  }
  s.starsOption = "on";
  game::runStarfieldOption();
  EXPECT_EQ(s.starX[1], -0.2f);
}

using StartUpTest = GameTest;

// Slots count from 1, hence the slot - 1 into the tables. Every enemy starts beyond the 320-pixel
// screen, and the x values set the order of arrival: 600, 700, 800, 1000 are slots 1, 4, 2, 3.
TEST_F(StartUpTest, StartingValuesOfThePlayState) {
  game::setStartingValues();
  EXPECT_EQ(s.speedFactor, 1.0f);
  EXPECT_EQ(s.damage, 1.0f);
  const float xs[] = {600.0f, 800.0f, 1000.0f, 700.0f};
  const float ys[] = {10.0f, 100.0f, 10.0f, 130.0f};
  for (int slot = 1; slot <= 4; ++slot) {
    EXPECT_EQ(s.enemyX[slot], xs[slot - 1]) << slot;
    EXPECT_EQ(s.enemyY[slot], ys[slot - 1]) << slot;
    EXPECT_EQ(s.enemyState[slot], "elossa") << slot;
    EXPECT_EQ(s.blastRadius[slot], 1.0f) << slot;
  }
  EXPECT_EQ(s.kills, 0.0f);
  EXPECT_EQ(s.frameDelay, 0.0f);
  EXPECT_EQ(s.enemyShotBoost, 0.0f);
}

TEST_F(StartUpTest, SpritesComeFromTheirFiles) {
  // An unusual name shows that the ship's sprite is found through the options, not through a fixed
  // list of ships.
  writeGameFiles("on", "my_ship.bin");
  game::readOptions();
  game::loadSprites();
  EXPECT_EQ(s.shipFile, "my_ship.bin");
  EXPECT_EQ(s.enemySprite.bytes[0], 80);  // 10 pixels wide
  EXPECT_EQ(s.enemySprite.bytes[4], kEnemyCorner);
  EXPECT_EQ(s.shipSprite.bytes[4], kShipColour);
  EXPECT_EQ(s.panelSprite.bytes[4], kPanelColour);
}

TEST_F(StartUpTest, GetReadyIsTypedInItsCellsAndWipedAgain) {
  pc::setScreenMode(13);
  pc::setTextColour(2);
  game::typeGetReady();
  for (const game::LetterCell& c : game::kGetReadyCells) {
    const auto pixels = cell(game::kGetReadyRow, c.column);
    int lit = 0;
    for (auto p : pixels) {
      EXPECT_TRUE(p == 0 || p == 2);
      lit += p == 2;
    }
    // Without this an empty cell would pass, since black pixels are allowed above.
    EXPECT_GT(lit, 0) << c.letter;
  }
  // The gap between the words and everything outside row 10 stays black.
  for (auto p : cell(game::kGetReadyRow, 18)) EXPECT_EQ(p, 0);
  for (auto p : cell(11, 1)) EXPECT_EQ(p, 0);
  // The letters are themselves: both Es alike, G unlike them.
  EXPECT_EQ(cell(10, 16), cell(10, 20));
  EXPECT_NE(cell(10, 15), cell(10, 16));
  game::wipeGetReady();
  for (const game::LetterCell& c : game::kGetReadyCells)
    for (auto p : cell(game::kGetReadyRow, c.column)) EXPECT_EQ(p, 0);
}

TEST_F(StartUpTest, OnlyEscEndsTheWaitEarly) {
  pc::setScreenMode(13);
  pressKey(1);  // Esc held since the typing
  // Virtual time makes the comparison independent of the host's speed.
  pc::Nanos before = pc::virtualNow();
  game::waitGetReady();
  const pc::Nanos escWait = pc::virtualNow() - before;
  // Esc has to be up before the second wait, or that one would end at once too. The held A then
  // shows that another key does not shorten it.
  releaseKey(1);
  pressKey(30, 'a');
  before = pc::virtualNow();
  game::waitGetReady();
  const pc::Nanos fullWait = pc::virtualNow() - before;
  // One pass against 200,000 of them.
  EXPECT_GT(fullWait, escWait * 100000);
}

TEST_F(StartUpTest, OnlyTheTrappedBreakCombinationsAreHarmless) {
  constexpr std::uint8_t kShift = 42, kCtrl = 29, kNumLock = 69, kCapsLock = 58, kBreak = 70, kC = 46;
  struct Case {
    const char* name;
    bool shift, numLock, capsLock, extended;
    std::uint8_t key;
    bool ends;
  };
  const Case cases[] = {
      {"Ctrl+Break", false, false, false, false, kBreak, false},
      {"extended Ctrl+Break", false, false, false, true, kBreak, false},
      {"extended Ctrl+Break, Num Lock", false, true, false, true, kBreak, false},
      {"extended Ctrl+Break, both locks", false, true, true, true, kBreak, false},
      {"Ctrl+Break, Caps Lock", false, false, true, false, kBreak, false},
      {"Ctrl+C, Num Lock", false, true, false, false, kC, false},
      {"Ctrl+C", false, false, false, false, kC, false},  // an ordinary key
      {"Ctrl+Break, Num Lock", false, true, false, false, kBreak, true},
      {"Shift+Ctrl+Break", true, false, false, false, kBreak, true},
  };
  // Each row gets a new PC, so lock keys tapped for one row do not stay on for the next. Locks are
  // tapped because they toggle; Shift and Ctrl stay down while the key arrives. The extended flag
  // belongs to the last key alone, and with Num Lock on it decides the outcome: plain Ctrl+Break
  // ends the program, the extended one does not.
  for (const Case& c : cases) {
    pc::powerOn(testSettings());
    game::prepareScreen();
    if (c.numLock) tap(kNumLock);
    if (c.capsLock) tap(kCapsLock);
    if (c.shift) pressKey(kShift);
    pressKey(kCtrl);
    pc::keyEvent(c.key, c.extended, true);
    pc::releaseAllKeys();
    bool ended = false;
    try {
      // A break takes effect at the next statement, not inside keyEvent, so only this call needs
      // the try.
      pc::statement(1);
    } catch (const pc::ProgramEnd&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.ends) << c.name;
  }
}

TEST_F(StartUpTest, SoundSettingsGetTheirDefaults) {
  struct Case {
    std::string blaster;  // empty: not set
    std::int16_t basePort, irqLine, dmaChannel, highDmaChannel;
  };
  // The A field is hexadecimal: A240 is 2 * 256 + 4 * 16 = 576, and the default 544 is 220h. The
  // high channel depends on the card type: T6 falls back to 5 unless H names another, while T4
  // without H leaves 0.
  const Case cases[] = {
      {"", 544, 5, 1, 0},
      {"A240 I7 D3 T6", 576, 7, 3, 5},  // card type 6 without a high channel
      {"A220 I5 D1 H7 T6", 544, 5, 1, 7},
      {"A220 I5 D1 T4", 544, 5, 1, 0},
  };
  for (const Case& c : cases) {
    pc::Settings settings = testSettings();
    settings.blaster = c.blaster;
    pc::powerOn(settings);
    // The music settings are globals that outlive the PC; without the reset, one row's port or
    // channels could show up in the next.
    music::resetModuleState();
    game::findSoundSettings();
    const std::string label = c.blaster.empty() ? "no BLASTER" : c.blaster;
    // No resident driver in this PC.
    EXPECT_EQ(music::sbmidiInt, 128) << label;
    EXPECT_EQ(music::sbsimInt, 129) << label;
    EXPECT_EQ(music::basePort, c.basePort) << label;
    EXPECT_EQ(music::irqLine, c.irqLine) << label;
    EXPECT_EQ(music::dmaChannel, c.dmaChannel) << label;
    EXPECT_EQ(music::highDmaChannel, c.highDmaChannel) << label;
    EXPECT_EQ(music::midiPort, 0) << label;
  }
}

}  // namespace
}  // namespace game_test
