/*
 * Plays the end of a game: random dots, a palette fade, the closing picture, a key wait, then a
 * start of menu.exe. It is entered from takeKey on Q and from redrawDamageGauge when the damage
 * reaches its limit.
 */
#include <cmath>

#include "game/play_state.h"
#include "game/stages.h"
#include "music/music.h"
#include "platform/clock.h"
#include "platform/input/keyboard.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

namespace {

constexpr int kDotRows = 200;
constexpr int kDotColumns = 200;
constexpr int kFadePasses = 65;
constexpr int kLastFadedEntry = 189;

int whole(float value) { return static_cast<int>(value); }

// |v - 1| the way the fade has always computed it, in single precision.
int fadedComponent(int v) {
  // Zero does not stay zero: it becomes 1, and the next pass brings it back. Over 65 passes a
  // component of 63 reaches 0, goes to 1 and ends at 0, while 62 ends at 1, still almost black.
  const float lowered = (static_cast<float>(v) - 0.5f) - 0.5f;
  return whole(std::fabs(lowered));
}

}  // namespace

void scatterDots() {
  pc::markStage("game-over dots");
  for (int row = 1; row <= kDotRows; ++row) {
    for (int column = 1; column <= kDotColumns; ++column) {
      // Three separate draws keep the order fixed as x, y, colour; as call arguments their order
      // would be unspecified. Draws of 0.5 give x 160, y 100 and colour 26.
      const float r1 = pc::randomUnit();
      const float r2 = pc::randomUnit();
      const float r3 = pc::randomUnit();
      const int x = whole(r1 * 319.0f + 1.0f);
      const int y = whole(r2 * 199.0f + 1.0f);
      const int colour = whole(r3 * 10.0f + 21.0f);
      pc::statement(4);
      pc::setPixel(x, y, colour);
    }
  }
}

void fadePalette() {
  pc::markStage("game-over fade");
  for (int pass = 1; pass <= kFadePasses; ++pass) {
    for (int c = 1; c <= kLastFadedEntry; ++c) {
      pc::startPaletteRead(c);
      const int red = pc::readPaletteComponent();
      const int green = pc::readPaletteComponent();
      const int blue = pc::readPaletteComponent();
      const int newRed = fadedComponent(red);
      const int newGreen = fadedComponent(green);
      const int newBlue = fadedComponent(blue);
      pc::statement(4);
      pc::startPaletteWrite(c);
      pc::writePaletteComponent(newRed);
      pc::writePaletteComponent(newGreen);
      pc::writePaletteComponent(newBlue);
    }
    pc::setPaletteColour(0, 0);
  }
}

void showGameOverPicture() {
  pc::markStage("game-over picture");
  pc::setScreenMode(7);
  pc::setScreenMode(13);
  pc::loadBlockImage("rip.joo", pc::kVideoMemory);
  // The text has to follow the image, which is loaded straight into video memory and would cover
  // it.
  pc::setTextCursor(23, 15);
  pc::setTextColour(4);
  pc::printText("Game Over", true);
}

void waitAnyKey() {
  for (;;) {
    const bool got = !pc::readKey().empty();
    pc::statement(1);
    if (got) return;
  }
}

void runGameOver() {
  scatterDots();
  fadePalette();
  showGameOverPicture();
  waitAnyKey();
  pc::statement(1);
  if (state.musicOption == "on") music::stopMusic();
  pc::runProgram("menu.exe");
}

}  // namespace game
