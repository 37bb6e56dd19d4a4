/*
 * Copies the chosen ship's values from a table into state, shows the launch picture, starts the
 * music and flies the ship up and then right. Control then passes to setUpGame, which loops
 * through the game. Its preparation sets a new ship position, so where the animation stops has no
 * effect on play.
 */
#include <array>
#include <string>

#include "game/play_state.h"
#include "game/stages.h"
#include "music/music.h"
#include "platform/input/keyboard.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

namespace {

struct ShipType {
  const char* file;
  float shipWidth;
  float shipHeight;
  float shipDamageFactor;
  float gunOffsetX;
  float gunOffsetY;
  float shotColour;
  float shotSpeed;
  float shotLength;
  float shotTail;
  float shipSpeed;
};

constexpr std::array<ShipType, 8> kShipTypes = {{
    {"alus1.dat", 10.0f, 5.0f, 3.32f, 5.0f, 4.0f, 13.0f, 4.0f, 2.0f, 4.0f, 0.4f},
    {"alus2.dat", 9.0f, 4.0f, 0.332f, 5.0f, -1.0f, 14.0f, 2.0f, 3.0f, 2.0f, 0.5f},
    {"alus3.dat", 8.0f, 5.0f, 0.5533333f, 5.0f, 2.0f, 1.0f, 0.85f, 10.0f, 1.0f, 0.25f},
    {"alus4.dat", 17.0f, 9.0f, 0.166f, 2.0f, 0.0f, 12.0f, 0.5f, 10.0f, 1.0f, 0.1f},
    {"alus5.dat", 11.0f, 13.0f, 0.432f, 8.0f, 1.0f, 5.0f, 3.0f, 5.0f, 2.0f, 0.2f},
    {"alus6.dat", 20.0f, 11.0f, 0.5f, 18.0f, 9.0f, 10.0f, 2.0f, 6.0f, 2.0f, 0.15f},
    {"alus7.dat", 17.0f, 5.0f, 3.0f, 17.0f, 2.0f, 2.0f, 8.0f, 6.0f, 2.0f, 0.5f},
    {"alus8.dat", 17.0f, 5.0f, 0.3f, 17.0f, 2.0f, 4.0f, 3.0f, 8.0f, 2.0f, 0.2f},
}};

// One row takes 800 passes and one column 400, so these steps set the pace of the animation.
constexpr float kRiseStep = 0.00125f;
constexpr float kRiseEnd = 12.0f;
constexpr float kSlideStep = 0.0025f;
constexpr float kSlideEnd = 319.0f;
constexpr std::uint8_t kEscScanCode = 1;

// Rise until the ship is above row 12; false when Esc ends the animation.
bool rise() {
  pc::markStage("launch rise");
  PlayState& s = state;
  for (;;) {
    // The black line just under the sprite wipes the row it leaves behind, which Overwrite at the
    // new position does not cover.
    pc::drawLine(s.shipX - 1.0f, s.shipY + s.shipHeight, s.shipX + s.shipWidth, s.shipY + s.shipHeight, 0);
    pc::putSprite(s.shipX, s.shipY, s.shipSprite, pc::PutAction::Overwrite);
    s.shipY = s.shipY - kRiseStep;
    pc::statement(2);
    // A ship 5 high starts at 19 and needs about 5,600 passes; one 13 high starts at 11 and is
    // done after the first.
    if (s.shipY < kRiseEnd) return true;
    pc::statement(1);
    if (pc::readScanCode() == kEscScanCode) return false;
  }
}

void slide() {
  pc::markStage("launch slide");
  PlayState& s = state;
  for (;;) {
    pc::drawLine(s.shipX - 1.0f, s.shipY - 1.0f, s.shipX - 1.0f, s.shipY + s.shipHeight, 0);
    pc::putSprite(s.shipX, s.shipY, s.shipSprite, pc::PutAction::Overwrite);
    s.shipX = s.shipX + kSlideStep;
    pc::statement(2);
    // The right side of the ship decides: from x 200, a width of 10 stops it just past 309.
    if (s.shipX + s.shipWidth > kSlideEnd) return;
    pc::statement(1);
    if (pc::readScanCode() == kEscScanCode) return;
  }
}

}  // namespace

void setShipType() {
  PlayState& s = state;
  // Every row is compared, also after a match.
  for (const ShipType& type : kShipTypes) {
    pc::statement(1);
    // If no row matches, the ship values keep what they held before.
    if (s.shipFile == type.file) {
      s.shipWidth = type.shipWidth;
      s.shipHeight = type.shipHeight;
      s.shipDamageFactor = type.shipDamageFactor;
      s.gunOffsetX = type.gunOffsetX;
      s.gunOffsetY = type.gunOffsetY;
      s.shotColour = type.shotColour;
      s.shotSpeed = type.shotSpeed;
      s.shotLength = type.shotLength;
      s.shotTail = type.shotTail;
      s.shipSpeed = type.shipSpeed;
      pc::statement(10);
    }
  }
}

void showLaunchScreen() {
  state.shipX = 200.0f;
  // Puts the ship's lower edge at row 24 whatever its height, which is why setShipType has to run
  // first.
  state.shipY = 24.0f - state.shipHeight;
  pc::statement(2);
  pc::loadBlockImage("base.joo", pc::kVideoMemory);
  pc::statement(1);
  if (state.musicOption == "on") {
    std::string name = "MENUMUSA.MID";
    music::loadMidiFile(name);
    music::playMusic();
  }
}

void runLaunchAnimation() {
  // Esc during the rise skips the slide as well; Esc during the slide only cuts that short.
  if (rise()) slide();
}

void runLaunchScreen() {
  setShipType();
  showLaunchScreen();
  runLaunchAnimation();
  setUpGame();
}

}  // namespace game
