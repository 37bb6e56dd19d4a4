/*
 * Takes the game from its start to the launch screen. startUp runs the steps in a fixed order, and
 * they hand results on through the shared state object and the music module's variables. The
 * options must be read before the sprites are loaded, because one sprite's file name comes from
 * them, and the screen mode and text colour must be set before GET READY is typed, held and wiped.
 */
#include <string>

#include "options/options_file.h"
#include "game/play_state.h"
#include "game/stages.h"
#include "music/music.h"
#include "platform/input/keyboard.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

// Column 18 has no entry, which leaves the gap between the two words.
const std::array<LetterCell, 8> kGetReadyCells = {{
    {'G', 15}, {'E', 16}, {'T', 17}, {'R', 19}, {'E', 20}, {'A', 21}, {'D', 22}, {'Y', 23},
}};

namespace {

constexpr int kPrintsPerLetter = 500;
constexpr float kWaitPasses = 200000.0f;
constexpr std::uint8_t kEscScanCode = 1;

struct BreakKey {
  int number;
  int flagByte;
  int scanCode;
};
// Ctrl+Break and Ctrl+C combinations that must not end the game.
constexpr std::array<BreakKey, 9> kBreakKeys = {{
    {15, 228, 70}, {16, 132, 70}, {17, 164, 70}, {18, 196, 70}, {19, 4, 70},
    {22, 68, 70}, {23, 36, 46}, {24, 68, 46}, {25, 100, 46},
}};

void ignoreBreakKey() {}

struct EnemyStart {
  float x;
  float y;
};
// Entry 0 is filler, because slots are counted from 1 and index this table directly.
constexpr std::array<EnemyStart, kSlots + 1> kEnemyStarts = {{
    {0.0f, 0.0f}, {600.0f, 10.0f}, {800.0f, 100.0f}, {1000.0f, 10.0f}, {700.0f, 130.0f},
}};

// Typing and wiping share this loop, so a space lands on exactly the cells that got a letter.
// Eight cells at 500 prints each make 4000 prints per call.
void printEachCell(bool blank) {
  for (const LetterCell& cell : kGetReadyCells) {
    const std::string text = blank ? std::string(" ") : std::string(1, cell.letter);
    for (int pass = 1; pass <= kPrintsPerLetter; ++pass) {
      pc::statement(1);
      pc::setTextCursor(kGetReadyRow, cell.column);
      pc::printText(text, true);
    }
  }
}

}  // namespace

void findSoundSettings() {
  music::mixerBits = {};
  pc::statement(1);
  music::detectDrivers(music::sbmidiInt, music::sbsimInt);
  pc::statement(1);
  // The fallbacks only replace a 0 that detection left, so they must come after detectDrivers. The
  // music module calls its drivers through these two numbers.
  if (music::sbmidiInt == 0) music::sbmidiInt = 128;
  pc::statement(1);
  if (music::sbsimInt == 0) music::sbsimInt = 129;
  music::readSoundSettings(music::basePort, music::irqLine, music::dmaChannel, music::highDmaChannel,
                           music::cardType, music::midiPort);
  pc::statement(1);
  if (music::basePort == 0) music::basePort = 544;
  pc::statement(1);
  if (music::irqLine == 0) music::irqLine = 5;
  pc::statement(1);
  if (music::dmaChannel == 0) music::dmaChannel = 1;
  pc::statement(1);
  // Unlike the other defaults, this one depends on the card: with type 6 a 0 becomes 5, with
  // another type it stays 0.
  if (music::highDmaChannel == 0 && music::cardType == 6) music::highDmaChannel = 5;
}

void readOptions() {
  // Eight fields are four label and value pairs, so indexes 0 to 3 exist.
  std::vector<std::string> values = options::readOptionsFile(8);
  state.starsOption = std::move(values[0]);
  state.musicOption = std::move(values[1]);
  state.shipFile = std::move(values[2]);
  state.difficultyWord = std::move(values[3]);
}

void setStartingValues() {
  pc::statement(1);
  state.speedFactor = 1.0f;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(4);
    state.enemyX[s] = kEnemyStarts[s].x;
    state.enemyY[s] = kEnemyStarts[s].y;
    state.enemyState[s] = "elossa";
    state.blastRadius[s] = 1.0f;
  }
  pc::statement(1);
  state.damage = 1.0f;
}

void loadSprites() {
  pc::loadBlockImage("ktaateks.dat", state.panelSprite);
  pc::loadBlockImage("viha.dat", state.enemySprite);
  pc::loadBlockImage(state.shipFile, state.shipSprite);
}

void prepareScreen() {
  pc::setScreenMode(13);
  for (const BreakKey& key : kBreakKeys) {
    pc::defineUserKey(key.number, key.flagByte, key.scanCode);
    pc::setKeyTrap(key.number, ignoreBreakKey);
    pc::enableKeyTrap(key.number);
  }
  pc::setTextColour(2);
}

void typeGetReady() {
  // startedBeforeInThisPc in game/trace.cpp looks for this exact text to recognise a restart, so
  // the two strings must change together.
  pc::markStage("GET READY typing");
  printEachCell(false);
}

void waitGetReady() {
  pc::markStage("GET READY wait");
  float passes = 0.0f;
  for (;;) {
    // A float holds whole numbers exactly far beyond 200000, so the count reaches the limit
    // without rounding. Esc ends the wait earlier.
    passes = passes + 1.0f;
    pc::statement(3);
    if (passes >= kWaitPasses) return;
    if (pc::readScanCode() == kEscScanCode) return;
  }
}

void wipeGetReady() {
  pc::markStage("GET READY wipe");
  printEachCell(true);
}

void startUp() {
  findSoundSettings();
  readOptions();
  setStartingValues();
  loadSprites();
  prepareScreen();
  typeGetReady();
  waitGetReady();
  wipeGetReady();
  runLaunchScreen();
}

}  // namespace game
