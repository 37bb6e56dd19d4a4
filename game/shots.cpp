/*
 * Handles the player's single shot, one shot per enemy slot, and the ship ramming enemies. A shot
 * is launched, moved, tested and drawn by separate steps that share the play state, so their order
 * within a frame matters. Hits mark enemies "dead" for the explosion code, while damage to the
 * ship is added up and flagged through gaugeDirty, leaving the game over test to the gauge redraw.
 */
#include "game/play_state.h"
#include "game/stages.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

namespace {

constexpr float kShotEndX = -5.0f;
constexpr float kShotResetX = 270.0f;
constexpr float kParkedX = -10.0f;

bool flying(int s) { return state.enemyState[s] == "elossa"; }

// The enemy's gun height lies within the ship's rows.
bool levelWithShip(int s) {
  // With the ship at y 50 and 10 high, gun rows 50 to 59 count: an enemy at y 44 or 53 fires, one
  // at 54 does not.
  const PlayState& st = state;
  const float gunY = st.enemyY[s] + 6.0f;
  return st.shipY <= gunY && gunY <= st.shipY + st.shipHeight - 1.0f;
}

void launchEnemyShot(int s) {
  PlayState& st = state;
  st.enemyShotX[s] = st.enemyX[s] - 1.0f;
  st.enemyShotY[s] = st.enemyY[s] + 6.0f;
  st.enemyShotActive[s] = 1.0f;
  pc::statement(3);
}

bool insideShip(float x, float y) {
  const PlayState& st = state;
  return st.shipX <= x && x <= st.shipX + st.shipWidth && st.shipY <= y && y <= st.shipY + st.shipHeight;
}

bool insideEnemy(int s, float x, float y) {
  const PlayState& st = state;
  return st.enemyX[s] <= x && x <= st.enemyX[s] + 9.0f && st.enemyY[s] <= y && y <= st.enemyY[s] + 7.0f;
}

// Callers test flying first, and the state set here keeps the second ramming test from charging
// the same enemy again. A ram costs twice what a shot does: hit damage 10 and factor 1.5 give 15
// against 7.5.
void ram(int s) {
  PlayState& st = state;
  st.enemyState[s] = "dead";
  st.damage = st.hitDamage * st.shipDamageFactor + st.damage;
  st.gaugeDirty = 1.0f;
  st.kills = st.kills + 1.0f;
  pc::statement(4);
}

}  // namespace

void earlyEnemyFire() {
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    // An exploding enemy can still fire here.
    if (state.enemyShotActive[s] == 0.0f && levelWithShip(s) && state.enemyX[s] <= kVisibleX) launchEnemyShot(s);
  }
}

void moveEnemyShots() {
  PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    if (st.enemyShotActive[s] == 1.0f) {
      st.enemyShotX[s] = st.enemyShotX[s] - (st.enemyShotSpeed + st.enemyShotBoost);
      pc::statement(1);
    }
  }
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    if (st.enemyShotX[s] <= kShotEndX) {
      st.enemyShotActive[s] = 0.0f;
      pc::statement(1);
    }
  }
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    const float x = st.enemyShotX[s];
    const float y = st.enemyShotY[s];
    if (st.enemyShotActive[s] == 1.0f && kShotEndX <= x && x <= kVisibleX) {
      pc::drawLine(x - 1.0f, y, x + 1.0f, y, 12);
      // Blackens the trail to the right. The old mark ended at x + 1 plus the step, so these
      // columns cover steps of up to 5.
      pc::drawLine(x + 2.0f, y, x + 6.0f, y, 0);
    }
  }
}

void firePlayerShot() {
  PlayState& st = state;
  pc::statement(1);
  if (st.leftButton != 0) {
    st.fireCounter = st.fireCounter + 1.0f;
    pc::statement(1);
  }
  pc::statement(1);
  // A held button counts on to 2, 3 and so forth, which leaves the flying shot alone. Another
  // launch has to wait until drawPlayerShot zeroes the counter.
  if (st.fireCounter == 1.0f) {
    st.shotFlying = 1.0f;
    st.shotX = st.shipX + st.gunOffsetX;
    st.shotY = st.shipY + st.gunOffsetY;
    pc::statement(3);
  }
  pc::statement(1);
  if (st.shotFlying == 1.0f) {
    st.shotX = st.shotX + st.shotSpeed;
    pc::statement(1);
  }
}

void shotHitsEnemies() {
  PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    // The shot is not stopped by a hit and can destroy further enemies on its way. The flying test
    // keeps one enemy from being counted twice.
    if (flying(s) && st.enemyX[s] <= kVisibleX && insideEnemy(s, st.shotX, st.shotY)) {
      st.enemyState[s] = "dead";
      st.kills = st.kills + 1.0f;
      pc::statement(2);
    }
  }
}

void drawPlayerShot() {
  PlayState& st = state;
  pc::drawLine(st.shotX, st.shotY, st.shotX + st.shotLength, st.shotY, st.shotColour);
  pc::drawLine(st.shotX, st.shotY, st.shotX - st.shotTail - 6.0f, st.shotY, 0);
  pc::statement(1);
  if (st.shotX >= kShotResetX) {
    st.fireCounter = 0.0f;
    st.shotFlying = 0.0f;
    st.shotX = kParkedX;
    // The line just drawn can reach past the playfield into the gauge, which starts at x 271, so
    // the gauge is redrawn.
    st.gaugeDirty = 1.0f;
    pc::statement(4);
  }
}

void ramEnemiesFirst() {
  const PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    if (flying(s) && insideShip(st.enemyX[s], st.enemyY[s])) ram(s);
  }
}

void enemyShotsHitShip() {
  PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    // A spent shot keeps its position, so without the active test it would do damage again in
    // later frames.
    if (insideShip(st.enemyShotX[s], st.enemyShotY[s]) && st.enemyShotActive[s] == 1.0f) {
      st.damage = st.shipDamageFactor * st.hitDamage / 2.0f + st.damage;
      st.enemyShotActive[s] = 0.0f;
      st.gaugeDirty = 1.0f;
      pc::statement(3);
    }
  }
}

void lateEnemyFire() {
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    // Unlike the early round, this one requires a flying enemy. A slot whose shot ended earlier in
    // the frame can fire again here; the new shot first moves in the next frame.
    if (state.enemyX[s] <= kVisibleX && flying(s) && state.enemyShotActive[s] == 0.0f && levelWithShip(s)) {
      launchEnemyShot(s);
    }
  }
}

void ramEnemiesSecond() {
  const PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    // The reverse of the first test: a ship at (100, 50) has its corner inside an enemy at (95,
    // 46), whose own corner lies outside the ship.
    if (flying(s) && insideEnemy(s, st.shipX, st.shipY)) ram(s);
  }
}

}  // namespace game
