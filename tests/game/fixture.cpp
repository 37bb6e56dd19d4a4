/*
 * Builds the world the game tests run in: home-made data files, a freshly powered headless PC and
 * a reset game::state. The file helpers build on each other, from pixels to a sprite array to a
 * block image on disk, and enterPlay then runs the game's own set-up on the result. The screen and
 * key helpers act on the one running PC, so they need SetUp first.
 */
#include "tests/game/fixture.h"

#include <algorithm>
#include <fstream>

#include "game/stages.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/screen/video.h"

namespace game_test {

// The length is the low 16 bits of the size, low byte first: 320 * 40 = 12800 bytes is 3200h,
// stored as 00h, 32h. A block must stay below 65536 bytes for the header to match it.
void writeBlockImage(const std::string& name, const std::vector<std::uint8_t>& block) {
  std::ofstream out(name, std::ios::binary);
  const auto n = static_cast<std::uint16_t>(block.size());
  const std::uint8_t header[7] = {0xFD, 0x00, 0xA0, 0x00, 0x00, static_cast<std::uint8_t>(n & 0xFF),
                                  static_cast<std::uint8_t>(n >> 8)};
  out.write(reinterpret_cast<const char*>(header), 7);
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
}

std::vector<std::uint8_t> spriteArray(int width, int height, const std::vector<std::uint8_t>& pixels) {
  // The width is stored in bits, 8 to a pixel, so 10 pixels give 80; the height stays in rows.
  const int bits = width * 8;
  std::vector<std::uint8_t> bytes(4 + pixels.size());
  bytes[0] = static_cast<std::uint8_t>(bits & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(bits >> 8);
  bytes[2] = static_cast<std::uint8_t>(height & 0xFF);
  bytes[3] = static_cast<std::uint8_t>(height >> 8);
  std::copy(pixels.begin(), pixels.end(), bytes.begin() + 4);
  return bytes;
}

std::vector<std::uint8_t> solidSprite(int width, int height, std::uint8_t corner, std::uint8_t body) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(x == 0 ? corner : body);
  return spriteArray(width, height, pixels);
}

void writeText(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

void writeOptions(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& f : fields) text += f + "\r\n";
  writeText("options.dat", text);
}

std::uint8_t pixel(int x, int y) {
  return pc::screenState().framebuffer[static_cast<std::size_t>(y * pc::kScreenWidth + x)];
}

std::vector<std::uint8_t> cell(int row, int column) {
  std::vector<std::uint8_t> out;
  // Rows and columns count from 1: cell(23, 28) starts at x 27 * 8 = 216, y 22 * 8 = 176.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) out.push_back(pixel((column - 1) * 8 + x, (row - 1) * 8 + y));
  return out;
}

namespace {
// Holds one request at a time; a second serveAt replaces the first.
std::function<bool()> serveWhen;
std::function<void()> serveAction;
void serveWhenDue() {
  if (serveWhen && serveWhen()) {
    // Cleared before the action runs, so a further F10 neither repeats the action nor keeps the
    // trap pending.
    serveWhen = nullptr;
    serveAction();
    return;
  }
  if (serveWhen) pc::keyEvent(68, false, true);
}
}  // namespace

void serveAt(std::function<bool()> when, std::function<void()> action) {
  serveWhen = std::move(when);
  serveAction = std::move(action);
  pc::setKeyTrap(10, serveWhenDue);
  pc::enableKeyTrap(10);
  pc::keyEvent(68, false, true);
}

pc::Settings testSettings() { return pc_test::headlessSettings(10 * 3600.0); }

void GameTest::SetUp() {
  dir_.emplace("game-test");
  pc::powerOn(testSettings());
  // The play state is global and would otherwise carry over from the test before.
  game::state = game::PlayState{};
}

void GameTest::TearDown() {
  pc::powerOff();
  dir_.reset();
}

void GameTest::writeGameFiles(const std::string& stars, const std::string& ship, const std::string& difficulty) {
  writeOptions({"Stars", stars, "Music", "off", "Ship", ship, "Level", difficulty, "Driver", "1", "Extra", "x"});
  writeBlockImage("ktaateks.dat", solidSprite(4, 2, kPanelColour, kPanelColour));
  writeBlockImage("viha.dat", solidSprite(10, 8, kEnemyCorner, kEnemyBody));
  // A ship that fits every ship type's erase box.
  writeBlockImage(ship, solidSprite(4, 3, kShipColour, kShipColour));
  writeBlockImage("base.joo", std::vector<std::uint8_t>(320 * 40, 1));
  writeBlockImage("rip.joo", std::vector<std::uint8_t>(320 * 10, 4));
}

// The order matters: the options name the ship file that loadSprites reads and setShipType goes
// by, and the graphics mode must be set before prepareGame draws. Stars are off here, unlike
// writeGameFiles' default.
void GameTest::enterPlay(const std::string& ship, const std::string& difficulty) {
  writeGameFiles("off", ship, difficulty);
  game::readOptions();
  game::setStartingValues();
  game::loadSprites();
  pc::setScreenMode(13);
  game::setShipType();
  game::prepareGame();
}

void GameTest::pressKey(std::uint8_t makeCode, char character) { pc::keyEvent(makeCode, false, true, character); }
void GameTest::releaseKey(std::uint8_t makeCode) { pc::keyEvent(makeCode, false, false); }
void GameTest::tap(std::uint8_t makeCode) {
  pressKey(makeCode);
  releaseKey(makeCode);
}

}  // namespace game_test
