/*
 * Runs each enemy slot through a cycle: fly left, follow the ship's height, be destroyed, explode,
 * and return from beyond the right edge. The state text decides whether a slot is drawn as a
 * picture or as rings, and the blast radius holds how far its explosion has got. Collisions here
 * and hits in the shot code mark a slot "dead"; growExplosions then widens the rings until
 * finishExplosions puts the slot back in flight.
 */
#include <array>

#include "game/play_state.h"
#include "game/stages.h"
#include "platform/clock.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace game {

namespace {

constexpr float kTrackingX = 300.0f;
constexpr float kFullBlast = 10.0f;
constexpr float kBlastGrowth = 0.05f;

constexpr std::array<float, kSlots + 1> kTrackingStep = {0.0f, 0.02f, 0.06f, 0.02f, 0.06f};
// Indexed by slot, with element 0 unused. Each x lies beyond kVisibleX, so a returning enemy is
// out of sight at first: from 300 at speed factor 1 it takes 40 moves to reach 260.
constexpr std::array<float, kSlots + 1> kReentryAfterLeaving = {0.0f, 300.0f, 600.0f, 700.0f, 500.0f};
constexpr std::array<float, kSlots + 1> kReentryAfterBlast = {0.0f, 300.0f, 500.0f, 600.0f, 350.0f};

struct Pair {
  int i;
  int j;
};
constexpr std::array<Pair, 12> kCollisionPairs = {{
    {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 3}, {2, 4}, {3, 2}, {3, 1}, {3, 4}, {4, 2}, {4, 3}, {4, 1},
}};

bool flying(int s) { return state.enemyState[s] == "elossa"; }
bool exploding(int s) { return state.enemyState[s] == "dead"; }

// The cast drops the fraction, giving a whole row: 0.5 becomes 80 and 0.999 becomes 159.
float newHeight() { return static_cast<float>(static_cast<int>(pc::randomUnit() * 160.0f)); }

void clearPlayfield() { pc::fillBox(0, 0, 270, 170, 0); }

// The enemy's box and the columns it covered a frame earlier.
void eraseEnemy(int s) {
  const PlayState& st = state;
  pc::fillBox(st.enemyX[s] - 1.0f, st.enemyY[s] - 1.0f, st.enemyX[s] + 9.0f + st.speedFactor,
              st.enemyY[s] + 7.0f, 0);
}

}  // namespace

// The state is not tested, so an explosion drifts left with its enemy.
void moveEnemies() {
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    state.enemyX[s] = state.enemyX[s] - 1.0f * state.speedFactor;
  }
}

void reenterEnemies() {
  PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    if (st.enemyX[s] <= 0.0f) {
      clearPlayfield();
      // An enemy may leave while exploding; without this reset its next explosion would start part
      // grown.
      st.blastRadius[s] = 1.0f;
      st.enemyY[s] = newHeight();
      st.enemyX[s] = kReentryAfterLeaving[s];
      st.enemyState[s] = "elossa";
      pc::statement(4);
    }
  }
}

void trackShip() {
  PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    if (st.shipY >= st.enemyY[s] && st.enemyX[s] <= kTrackingX && flying(s)) {
      st.enemyY[s] = st.enemyY[s] + kTrackingStep[s];
      pc::statement(1);
    }
    pc::statement(1);
    // This test sees the height changed just above. With ship and slot 1 both at 50, the enemy
    // goes to 50.02 and back to 50, so it holds level.
    if (st.shipY <= st.enemyY[s] && st.enemyX[s] <= kTrackingX && flying(s)) {
      st.enemyY[s] = st.enemyY[s] - kTrackingStep[s];
      pc::statement(1);
    }
  }
}

void enemyCollisions() {
  PlayState& st = state;
  for (const Pair& p : kCollisionPairs) {
    pc::statement(1);
    const int i = p.i;
    const int j = p.j;
    // Only the top left corner of i is tested against the box of j, hence each pair in both
    // orders. With i at (105, 50) and j at (100, 48) this order matches and the reverse does not.
    if (st.enemyX[i] <= kVisibleX && st.enemyX[j] <= st.enemyX[i] && st.enemyX[i] <= st.enemyX[j] + 9.0f &&
        st.enemyY[j] <= st.enemyY[i] && st.enemyY[i] <= st.enemyY[j] + 7.0f) {
      st.enemyState[j] = "dead";
      st.enemyState[i] = "dead";
      pc::statement(2);
    }
  }
}

void drawEnemies() {
  PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    if (st.enemyX[s] <= kVisibleX && flying(s)) {
      eraseEnemy(s);
      // Xor shows the true colours only over black, so the erase must come first.
      pc::putSprite(st.enemyX[s], st.enemyY[s], st.enemySprite, pc::PutAction::Xor);
    }
  }
}

void growExplosions() {
  PlayState& st = state;
  // A freshly destroyed enemy's picture goes before its first ring.
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    // Exactly 1 means no ring has been drawn yet; the comparison holds because resets assign 1
    // itself.
    if (exploding(s) && st.blastRadius[s] == 1.0f && st.enemyX[s] <= kVisibleX) eraseEnemy(s);
  }
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    if (exploding(s) && st.enemyX[s] <= kVisibleX) {
      // Growing from 1 to 10 by 0.05 takes about 180 calls.
      st.blastRadius[s] = st.blastRadius[s] + kBlastGrowth;
      pc::statement(1);
      const float r = st.blastRadius[s];
      pc::drawCircle(st.enemyX[s], st.enemyY[s], r, 4);
      pc::drawCircle(st.enemyX[s], st.enemyY[s], r - 1.0f, 14);
      pc::drawCircle(st.enemyX[s], st.enemyY[s], r + 1.0f, 0);
      pc::drawCircle(st.enemyX[s], st.enemyY[s], r + 2.0f, 0);
      pc::drawCircle(st.enemyX[s], st.enemyY[s], r + 3.0f, 0);
    }
  }
}

void finishExplosions() {
  PlayState& st = state;
  for (int s = 1; s <= kSlots; ++s) {
    pc::statement(1);
    // The radius alone decides, so it must go back to 1 below or the slot would be moved again at
    // the next call.
    if (st.blastRadius[s] >= kFullBlast) {
      pc::drawCircle(st.enemyX[s], st.enemyY[s], st.blastRadius[s], 0);
      st.enemyY[s] = newHeight();
      st.enemyX[s] = kReentryAfterBlast[s];
      st.enemyState[s] = "elossa";
      st.blastRadius[s] = 1.0f;
      pc::statement(4);
      clearPlayfield();
    }
  }
}

}  // namespace game
