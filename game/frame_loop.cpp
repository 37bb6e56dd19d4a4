/*
 * Does the work of one frame after frameStart has paced it. Input is sampled first, then things
 * move, hits are tested and pictures drawn, all through the shared state. The gauge comes last, so
 * damage from any earlier step shows in the same frame.
 */
#include <cctype>
#include <string>

#include "game/play_state.h"
#include "game/stages.h"
#include "platform/clock.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

// Without this the busy wait in the next frameStart would find its counter already at the limit
// and end at once.
void resetDelayCounter() {
  state.delayCounter = 0.0f;
  pc::statement(1);
}

void printKills() {
  pc::setTextCursor(23, 2);
  pc::setTextColour(12);
  pc::printText("Kills:", true);
  pc::setTextCursor(23, 8);
  pc::setTextColour(4);
  pc::printNumber(state.kills, true);
}

void takeKey() {
  state.keyText = pc::readKey();
  pc::statement(1);
  std::string upper = state.keyText;
  // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
  // char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "Q") runGameOver();
}

void drawPanelBorders() {
  pc::drawBox(0, 170, 300, 199, 7);
  pc::drawBox(270, 0, 300, 170, 7);
}

void runStarfieldOption() {
  pc::statement(1);
  if (state.starsOption == "on") starfieldStep();
}

void readMouse() {
  pc::readPointerPosition(state.mouseX, state.mouseY);
  pc::readPointerButtons(state.leftButton, state.rightButton);
}

// Called just before reenterEnemies and again before finishExplosions, the two steps that pick new
// enemy heights at random.
void reseedFromClock() { pc::reseedRandom(pc::clockSeconds()); }

void redrawGaugeIfDirty() {
  pc::statement(1);
  if (state.gaugeDirty == 1.0f) redrawDamageGauge();
}

void frameBody() {
  resetDelayCounter();    // 6
  printKills();           // 7
  takeKey();              // 8
  drawPanelBorders();     // 9
  runStarfieldOption();   // 10
  readMouse();            // 11
  moveEnemies();          // 12
  reseedFromClock();      // 13
  reenterEnemies();       // 14
  trackShip();            // 15
  earlyEnemyFire();       // 16
  moveEnemyShots();       // 17
  moveShip();             // 18
  firePlayerShot();       // 19
  shotHitsEnemies();      // 20
  enemyCollisions();      // 21
  drawPlayerShot();       // 22
  drawShip();             // 23
  drawEnemies();          // 24
  growExplosions();       // 25
  reseedFromClock();      // 26
  finishExplosions();     // 27
  ramEnemiesFirst();      // 28
  enemyShotsHitShip();    // 29
  lateEnemyFire();        // 30
  ramEnemiesSecond();     // 31
  redrawGaugeIfDirty();   // 32
}

}  // namespace game
