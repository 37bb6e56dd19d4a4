#pragma once
// A fresh headless PC in a temporary directory of small home-made files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/play_state.h"
#include "platform/settings.h"
#include "tests/support/temp_pc.h"

namespace game_test {

// A block-image file: FDh, segment, offset, length, the block.
void writeBlockImage(const std::string& name, const std::vector<std::uint8_t>& block);
// A sprite array of w x h pixels, row after row.
std::vector<std::uint8_t> spriteArray(int width, int height, const std::vector<std::uint8_t>& pixels);
// A sprite whose left column is `corner` and the rest `body`.
std::vector<std::uint8_t> solidSprite(int width, int height, std::uint8_t corner, std::uint8_t body);
// "options.dat" with one field per line, CR LF.
void writeOptions(const std::vector<std::string>& fields);
void writeText(const std::string& name, const std::string& text);

constexpr std::uint8_t kEnemyCorner = 50;
constexpr std::uint8_t kEnemyBody = 51;
constexpr std::uint8_t kShipColour = 60;
constexpr std::uint8_t kPanelColour = 70;

std::uint8_t pixel(int x, int y);
// The 64 pixels of a text cell (1-based row and column).
std::vector<std::uint8_t> cell(int row, int column);

pc::Settings testSettings();

// Runs `action` the way a key that the game traps is served: at the first
// check point at which `when` holds (a trap on F10 that keeps itself pending).
void serveAt(std::function<bool()> when, std::function<void()> action);

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Options, sprites and pictures of a normal game; the ship file is alus1.dat.
  void writeGameFiles(const std::string& stars = "on", const std::string& ship = "alus1.dat",
                      const std::string& difficulty = "normaali");
  // State and screen as set-up leaves them, without entering the frame loop.
  void enterPlay(const std::string& ship = "alus1.dat", const std::string& difficulty = "normaali");

  void pressKey(std::uint8_t makeCode, char character = 0);
  void releaseKey(std::uint8_t makeCode);
  void tap(std::uint8_t makeCode);

  game::PlayState& s = game::state;

 private:
  std::optional<pc_test::TempDirectory> dir_;
};

}  // namespace game_test
