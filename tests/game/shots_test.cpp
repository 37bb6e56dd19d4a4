/*
 * Checks shots and collisions by calling single frame steps on a prepared play state instead of
 * running whole frames. Each test places ship, enemies and shots directly in the shared state,
 * runs the steps concerned, and reads back positions, counters, damage and pixels. Enemies use
 * slots 1 to 4, and slot 0 stays unused. Several steps are called twice to show that something
 * already dead or spent does not count again.
 */
#include <gtest/gtest.h>

#include "game/stages.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

class ShotsTest : public GameTest {
 protected:
  void play(const std::string& ship, const std::string& difficulty = "normaali") {
    // The state is cleared before play is entered, because one test calls this once per case and
    // damage and kills must start afresh.
    s = game::PlayState{};
    enterPlay(ship, difficulty);
    // Enemies far away unless a test places them.
    s.enemyX = {0.0f, 900.0f, 900.0f, 900.0f, 900.0f};
  }
  void shotFrame() {
    game::firePlayerShot();
    game::shotHitsEnemies();
    game::drawPlayerShot();
  }
};

// The shot starts at gun offset 5 and gains 0.85 a frame, so after 311 frames it stands near
// 269.35 and the next step takes it past 270.
TEST_F(ShotsTest, Alus3ShotFromTheLeftEdgeResetsInIts312thFrame) {
  play("alus3.dat");
  s.shipX = 0.0f;
  s.leftButton = -1;  // held all the way
  int frames = 0;
  do {
    shotFrame();
    ++frames;
    if (frames == 1) {
      EXPECT_EQ(s.shotX, 0.0f + 5.0f + 0.85f);
    }
    // Stops the test if the shot never resets, which would otherwise loop for ever.
    ASSERT_LT(frames, 1000);
  } while (s.fireCounter != 0.0f);
  EXPECT_EQ(frames, 312);
  EXPECT_EQ(s.shotX, -10.0f);
  EXPECT_EQ(s.shotFlying, 0.0f);
  EXPECT_EQ(s.gaugeDirty, 1.0f);
  // Still held: the next frame launches again.
  shotFrame();
  EXPECT_EQ(s.fireCounter, 1.0f);
  EXPECT_EQ(s.shotX, 5.0f + 0.85f);
}

// One pressed frame brings the counter to 1. With the button up it stays there, and each frame
// sets the shot at the gun again, so it follows the ship instead of flying off.
TEST_F(ShotsTest, ShotHoversWhileTheButtonWasSeenOnce) {
  play("alus1.dat");
  s.leftButton = -1;
  shotFrame();
  s.leftButton = 0;
  for (int i = 0; i < 3; ++i) {
    s.shipX = s.shipX + 1.0f;
    shotFrame();
    EXPECT_EQ(s.fireCounter, 1.0f);
    EXPECT_EQ(s.shotX, s.shipX + 5.0f + 4.0f);
    EXPECT_EQ(s.shotY, 10.0f + 4.0f);
  }
}

TEST_F(ShotsTest, UnfiredShotLineShowsOnTheTopRow) {
  play("alus4.dat");  // shot length 10, colour 12
  game::drawPlayerShot();
  EXPECT_EQ(pixel(0, 0), 0);
  for (int x = 1; x <= 10; ++x) EXPECT_EQ(pixel(x, 0), 12) << x;
  EXPECT_EQ(pixel(11, 0), 0);
}

TEST_F(ShotsTest, OneShotDestroysTwoOverlappingEnemies) {
  play("alus1.dat");
  s.enemyX[1] = 150.0f;
  s.enemyY[1] = 40.0f;
  s.enemyX[3] = 152.0f;
  s.enemyY[3] = 42.0f;
  s.enemyX[2] = 265.0f;  // not yet in sight: cannot be shot
  s.enemyY[2] = 40.0f;
  // This point is inside both boxes, 4 pixels in from enemy 1's corner and 2 from enemy 3's; the
  // first hit does not use up the shot.
  s.shotX = 154.0f;
  s.shotY = 44.0f;
  game::shotHitsEnemies();
  EXPECT_EQ(s.enemyState[1], "dead");
  EXPECT_EQ(s.enemyState[3], "dead");
  EXPECT_EQ(s.enemyState[2], "elossa");
  EXPECT_EQ(s.kills, 2.0f);
  game::shotHitsEnemies();  // dead ones are not counted again
  EXPECT_EQ(s.kills, 2.0f);
}

TEST_F(ShotsTest, RammingAndEnemyShotsAddDamage) {
  struct Case {
    const char* ship;
    const char* difficulty;
    float ramDamage;  // hitDamage x shipDamageFactor
  };
  const Case cases[] = {
      {"alus1.dat", "normaali", 15.0f * 3.32f},
      {"alus3.dat", "hullu", 35.0f * 0.5533333f},
      {"alus2.dat", "helppo", 5.0f * 0.332f},
      {"alus7.dat", "vaikea", 25.0f * 3.0f},
      {"alus1.dat", "easy", 0.0f},
  };
  for (const Case& c : cases) {
    play(c.ship, c.difficulty);
    // Damage starts at 1. For alus1 on normaali a ram adds 49.8, so damage goes 50.8, 100.6 and,
    // after half a ram, 125.5. The sums are grouped as the game adds them, because the comparison
    // is exact.
    const float ram = c.ramDamage + 1.0f;
    // First test: the enemy's corner inside the ship's box, even right of 260.
    s.shipX = 262.0f;
    s.enemyX[2] = 262.0f + s.shipWidth;
    s.enemyY[2] = 10.0f + s.shipHeight;
    game::ramEnemiesFirst();
    game::ramEnemiesSecond();
    EXPECT_EQ(s.damage, ram) << c.ship << " " << c.difficulty;
    EXPECT_EQ(s.kills, 1.0f);
    EXPECT_EQ(s.enemyState[2], "dead");
    EXPECT_EQ(s.gaugeDirty, 1.0f);
    // Second test: the ship's corner inside the enemy's box.
    s.shipX = 109.0f;
    // The enemy's corner now lies left of and above the ship, so the first test misses and only
    // the second can catch this collision.
    s.enemyX[4] = 100.0f;
    s.enemyY[4] = 3.0f;
    game::ramEnemiesFirst();
    game::ramEnemiesSecond();
    EXPECT_EQ(s.damage, c.ramDamage + ram);
    EXPECT_EQ(s.kills, 2.0f);
    // An enemy shot: half a ram, and it is taken out.
    const float before = s.damage;
    s.enemyShotActive[1] = 1.0f;
    s.enemyShotX[1] = s.shipX;
    s.enemyShotY[1] = s.shipY + s.shipHeight;
    // The first call takes the shot out, so the second must add no damage.
    game::enemyShotsHitShip();
    game::enemyShotsHitShip();
    EXPECT_EQ(s.damage, c.ramDamage / 2.0f + before);
    EXPECT_EQ(s.enemyShotActive[1], 0.0f);
    EXPECT_EQ(s.kills, 2.0f);
  }
}

// An enemy's gun sits 6 below its top. Heights 10 and 14 are the ship's first and last rows and
// both fire, while 14.5 and 9 fall just outside.
TEST_F(ShotsTest, EnemiesFireWhenLevelWithTheShip) {
  play("alus1.dat");  // ship rows 10 to 14
  const float ys[] = {4.0f, 8.0f, 8.5f, 3.0f};  // gun heights 10, 14, 14.5, 9
  for (int slot = 1; slot <= 4; ++slot) {
    s.enemyX[slot] = 200.0f;
    s.enemyY[slot] = ys[slot - 1];
  }
  s.enemyState[2] = "dead";
  game::earlyEnemyFire();  // looks at no state
  EXPECT_EQ(s.enemyShotActive[1], 1.0f);
  EXPECT_EQ(s.enemyShotActive[2], 1.0f);
  EXPECT_EQ(s.enemyShotActive[3], 0.0f);
  EXPECT_EQ(s.enemyShotActive[4], 0.0f);
  EXPECT_EQ(s.enemyShotX[1], 199.0f);
  EXPECT_EQ(s.enemyShotY[1], 10.0f);
  // Cleared so that shots from the early step cannot pass for ones fired by the late step.
  s.enemyShotActive = {};
  game::lateEnemyFire();  // flying enemies only
  EXPECT_EQ(s.enemyShotActive[1], 1.0f);
  EXPECT_EQ(s.enemyShotActive[2], 0.0f);
  s.enemyX[3] = 261.0f;
  // This puts the gun at height 10, level with the ship, so only the enemy's position at 261 keeps
  // it from firing.
  s.enemyY[3] = 4.0f;
  game::lateEnemyFire();
  EXPECT_EQ(s.enemyShotActive[3], 0.0f);
}

TEST_F(ShotsTest, EnemyShotsMoveEndAndDraw) {
  play("alus1.dat");
  s.enemyShotActive[1] = 1.0f;
  s.enemyShotX[1] = 100.0f;
  s.enemyShotY[1] = 50.0f;
  s.enemyShotActive[2] = 1.0f;
  s.enemyShotX[2] = -3.0f;
  s.enemyShotY[2] = 60.0f;
  // The boost adds to normaali's speed of 2, so the shot moves 3 to 97; without it the next move
  // is 2, to 95.
  s.enemyShotBoost = 1.0f;
  game::moveEnemyShots();
  EXPECT_EQ(s.enemyShotX[1], 97.0f);
  EXPECT_EQ(s.enemyShotActive[2], 0.0f);
  for (int x = 96; x <= 98; ++x) EXPECT_EQ(pixel(x, 50), 12) << x;
  EXPECT_EQ(pixel(0, 60), 0);
  s.enemyShotBoost = 0.0f;
  game::moveEnemyShots();
  EXPECT_EQ(s.enemyShotX[1], 95.0f);
  EXPECT_EQ(pixel(98, 50), 0);  // the black tail wipes the old pixels
  EXPECT_EQ(pixel(96, 50), 12);
}

}  // namespace
}  // namespace game_test
