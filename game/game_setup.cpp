/*
 * Prepares the playing screen, then repeats frameStart and frameBody without end; the loop has no
 * exit of its own. frameStart shows the frame counter, keeps the music going and burns time until
 * delayCounter reaches frameDelay. The function key handlers change that delay, the speed factor
 * and the counter display, and can run in the middle of a frame.
 */
#include <array>
#include <string>

#include "game/play_state.h"
#include "game/stages.h"
#include "music/music.h"
#include "platform/clock.h"
#include "platform/input/keyboard.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

namespace {

struct Difficulty {
  const char* word;
  float hitDamage;
  float enemyShotSpeed;
};
constexpr std::array<Difficulty, 4> kDifficulties = {{
    {"helppo", 5.0f, 1.5f},
    {"normaali", 15.0f, 2.0f},
    {"vaikea", 25.0f, 3.0f},
    {"hullu", 35.0f, 4.0f},
}};

constexpr int kF1 = 1;
constexpr int kF2 = 2;
constexpr int kF3 = 3;
constexpr int kF4 = 4;
constexpr float kDelayStep = 100.0f;
constexpr float kMaxDelay = 1500.0f;

// Right end of the speed bar: x 271 with no delay, 121 at the largest.
float speedBarEnd() { return 150.0f - state.frameDelay / 10.0f + 121.0f; }

void printSpeedFactor(const char* text) {
  pc::setTextCursor(23, 27);
  pc::setTextColour(1);
  pc::printText(text, true);
}

}  // namespace

void setDifficulty() {
  // A word that matches no row leaves both values as they were.
  for (const Difficulty& d : kDifficulties) {
    pc::statement(1);
    if (state.difficultyWord == d.word) {
      state.hitDamage = d.hitDamage;
      state.enemyShotSpeed = d.enemyShotSpeed;
      pc::statement(2);
    }
  }
}

void armFunctionKeys() {
  pc::enableKeyTrap(kF1);
  pc::enableKeyTrap(kF2);
  pc::enableKeyTrap(kF3);
  pc::enableKeyTrap(kF4);
  pc::setKeyTrap(kF1, onSlowerKey);
  pc::setKeyTrap(kF2, onFasterKey);
  pc::setKeyTrap(kF3, onSpeedFactorKey);
  pc::setKeyTrap(kF4, onFpsKey);
}

void prepareGame() {
  pc::clearScreen();
  // The gauge can only be drawn after the screen is cleared, and the panel sprite below needs the
  // black background too, since Xor mixes with what is there.
  redrawDamageGauge();
  pc::putSprite(5, 190, state.panelSprite, pc::PutAction::Xor);
  setDifficulty();
  state.shipX = 100.0f;
  state.shipY = 10.0f;
  pc::statement(2);
  armFunctionKeys();
  pc::setTextCursor(23, 16);
  pc::setTextColour(12);
  pc::printText("F1               F2", true);
  pc::setTextCursor(23, 21);
  // This and the factor at column 27 fill the gap between F1 and F2, so they must be printed after
  // that text, whose spaces would blank them.
  pc::setTextColour(9);
  pc::printText("Speed", true);
  pc::setTextCursor(23, 27);
  pc::setTextColour(1);
  pc::printText("X1", true);
}

void setUpGame() {
  pc::markStage("setUpGame");
  prepareGame();
  for (;;) {
    frameStart();
    frameBody();
  }
}

void frameStart() {
  pc::markStage("frame");
  traceFrame();
  PlayState& s = state;
  pc::statement(1);
  if (s.fpsDisplayOn == 1.0f) {
    pc::setTextCursor(1);
    pc::printText("", false);
    pc::printNumber(s.fpsShown, false);
    pc::printText("         ", true);
  }
  // Both sides of the test are evaluated: the clock is read every frame.
  pc::statement(1);
  const bool displayOn = s.fpsDisplayOn == 1.0f;
  const bool clockMoved = pc::timeOfDayText() > s.lastClockText;
  if (displayOn && clockMoved) {
    pc::statement(1);
    s.lastClockText = pc::timeOfDayText();
    pc::statement(1);
    // With 160 frames counted the display shows 60. The count is then cleared, and the increment
    // below makes this frame the first of the new count.
    s.fpsShown = s.frameCount - 100.0f;
    pc::statement(1);
    s.frameCount = 0.0f;
  }
  pc::statement(1);
  s.frameCount = s.frameCount + 1.0f;
  pc::statement(1);
  if (s.musicOption == "on") music::keepMusicPlaying();
  pc::drawLine(120, 190, 120, 195, 12);
  pc::drawLine(272, 190, 272, 195, 12);
  // A key caught while the marks were drawn counts for the bar and the wait.
  pc::checkPoint();
  pc::drawLine(121, 193, speedBarEnd(), 193, 10);
  pc::checkPoint();
  // The busy wait: the game's only brake, and where F1-F4 are mostly served.
  while (s.delayCounter < s.frameDelay) {
    s.delayCounter = s.delayCounter + 1.0f;
    pc::statement(2);
  }
}

void onSlowerKey() {
  // The old bar is blacked out before the delay changes, because a longer delay means a shorter
  // bar: going from 500 to 600 moves its end from 221 to 211. onFasterKey lengthens the bar, so
  // the next frame simply draws over it.
  pc::drawLine(121, 193, speedBarEnd(), 193, 0);
  state.frameDelay = state.frameDelay + kDelayStep;
  pc::statement(2);
  if (state.frameDelay >= kMaxDelay) state.frameDelay = kMaxDelay;
}

void onFasterKey() {
  state.frameDelay = state.frameDelay - kDelayStep;
  pc::statement(2);
  if (state.frameDelay <= 0.0f) state.frameDelay = 0.0f;
}

void onSpeedFactorKey() {
  pc::statement(1);
  if (state.speedFactor == 1.0f) {
    state.speedFactor = 2.0f;
    state.enemyShotBoost = 1.0f;
    pc::statement(2);
    printSpeedFactor("X2");
    // Leaving here is essential: the test below would see the new 2 and switch straight back to 1.
    return;
  }
  pc::statement(1);
  if (state.speedFactor == 2.0f) {
    state.speedFactor = 1.0f;
    state.enemyShotBoost = 0.0f;
    pc::statement(2);
  }
  printSpeedFactor("X1");
}

void onFpsKey() {
  pc::statement(1);
  if (state.fpsDisplayOn == 0.0f) {
    state.fpsDisplayOn = 1.0f;
    pc::statement(1);
    // As with the speed factor, falling through would turn the display off again at once.
    return;
  }
  pc::statement(1);
  if (state.fpsDisplayOn == 1.0f) {
    pc::setTextCursor(1);
    pc::printText("                ", true);
    state.fpsDisplayOn = 0.0f;
    state.frameCount = 0.0f;
    pc::statement(2);
  }
}

}  // namespace game
