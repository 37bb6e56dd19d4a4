/*
 * Places enemies in slots 1 to 4 by hand, calls single game steps and checks the resulting
 * positions, states, blast radii and screen pixels. The tests share the global play state s, whose
 * enemy arrays are indexed by slot, so element 0 belongs to no slot under test. A case loop calls
 * setStartingValues again wherever leftovers from the previous case would matter. Tests that draw
 * enemies must first write the game files, read the options and load the sprites, in that order.
 * Several tests rely on the frame order: move, re-enter, grow explosions, finish explosions.
 */
#include <gtest/gtest.h>

#include "game/stages.h"
#include "platform/clock.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

class EnemiesTest : public GameTest {
 protected:
  // The base set-up comes first because it powers the machine on and replaces the play state; the
  // screen mode and starting values set earlier would be lost.
  void SetUp() override {
    GameTest::SetUp();
    pc::setScreenMode(13);
    game::setStartingValues();
  }
};

TEST_F(EnemiesTest, TrackingStepsTowardTheShipsHeight) {
  struct Case {
    int slot;
    float enemyX;
    float enemyY;
    // "elossa" is the state of an enemy in play and "dead" that of one exploding; the expectations
    // compare these exact strings.
    const char* state;
    float shipY;
    float wantY;
  };
  // Slots 1 and 3 step by 0.02, slots 2 and 4 by 0.06, and x = 300 still tracks while 300.5 does
  // not. The wanted heights are written as float sums in the game's own order, since the
  // comparison is exact: adding and then subtracting 0.02 need not give back 50.
  const Case cases[] = {
      {1, 300.0f, 50.0f, "elossa", 80.0f, 50.0f + 0.02f},
      {2, 300.0f, 50.0f, "elossa", 80.0f, 50.0f + 0.06f},
      {3, 200.0f, 50.0f, "elossa", 10.0f, 50.0f - 0.02f},
      {4, 200.0f, 50.0f, "elossa", 10.0f, 50.0f - 0.06f},
      {1, 200.0f, 50.0f, "elossa", 50.0f, (50.0f + 0.02f) - 0.02f},  // level: both tests run
      {2, 300.5f, 50.0f, "elossa", 80.0f, 50.0f},                    // not yet close enough
      {2, 200.0f, 50.0f, "dead", 80.0f, 50.0f},
      // At the top edge the enemy overshoots just below zero.
      {1, 200.0f, 0.01f, "elossa", 0.0f, 0.01f - 0.02f},
  };
  for (const Case& c : cases) {
    game::setStartingValues();
    s.enemyX[c.slot] = c.enemyX;
    s.enemyY[c.slot] = c.enemyY;
    s.enemyState[c.slot] = c.state;
    s.shipY = c.shipY;
    game::trackShip();
    EXPECT_EQ(s.enemyY[c.slot], c.wantY) << "slot " << c.slot << " x " << c.enemyX;
  }
}

TEST_F(EnemiesTest, ReentryAfterLeavingAndAfterAnExplosion) {
  // Indexed by slot - 1. An enemy that leaves at the left edge gets its x from the first table,
  // one whose explosion has finished from the second, so the x alone tells which path ran.
  const float afterLeaving[] = {300.0f, 600.0f, 700.0f, 500.0f};
  const float afterBlast[] = {300.0f, 500.0f, 600.0f, 350.0f};
  for (int slot = 1; slot <= 4; ++slot) {
    game::setStartingValues();
    s.enemyX[slot] = 0.0f;
    s.enemyState[slot] = "dead";  // an explosion cut short
    s.blastRadius[slot] = 4.0f;
    // A marker dot in the playfield: it can only read 0 afterwards if the re-entry wiped the
    // screen.
    pc::setPixel(100, 100, 9);
    game::reseedFromClock();
    game::reenterEnemies();
    EXPECT_EQ(s.enemyX[slot], afterLeaving[slot - 1]);
    EXPECT_EQ(s.enemyState[slot], "elossa");
    EXPECT_EQ(s.blastRadius[slot], 1.0f);
    // The cast drops any fraction, so equality proves that the new random height is a whole
    // number; the next two checks bound it to 0 to 159.
    EXPECT_EQ(s.enemyY[slot], static_cast<float>(static_cast<int>(s.enemyY[slot])));
    EXPECT_GE(s.enemyY[slot], 0.0f);
    EXPECT_LE(s.enemyY[slot], 159.0f);
    EXPECT_EQ(pixel(100, 100), 0);  // the playfield is cleared

    game::setStartingValues();
    s.enemyX[slot] = 120.0f;
    s.enemyState[slot] = "dead";
    s.blastRadius[slot] = 10.0f;
    pc::setPixel(100, 100, 9);
    game::finishExplosions();
    EXPECT_EQ(s.enemyX[slot], afterBlast[slot - 1]);
    EXPECT_EQ(s.enemyState[slot], "elossa");
    EXPECT_EQ(s.blastRadius[slot], 1.0f);
    EXPECT_EQ(pixel(100, 100), 0);
  }
}

TEST_F(EnemiesTest, TwoReentriesInOneFrameAndOnlyThoseAtTheEdge) {
  // At speed 1 the move gives 0, -0.5, 0.5 and 259. Zero already counts as having left, so slots 1
  // and 2 re-enter while slot 3 stays for one more frame.
  s.enemyX = {0.0f, 1.0f, 0.5f, 1.5f, 260.0f};
  game::moveEnemies();
  game::reenterEnemies();
  EXPECT_EQ(s.enemyX[1], 300.0f);
  EXPECT_EQ(s.enemyX[2], 600.0f);
  EXPECT_EQ(s.enemyX[3], 0.5f);
  EXPECT_EQ(s.enemyX[4], 259.0f);
  s.speedFactor = 2.0f;
  game::moveEnemies();
  EXPECT_EQ(s.enemyX[3], -1.5f);
}

TEST_F(EnemiesTest, CollisionsNeedBothAtOrLeftOf260AndScoreNothing) {
  struct Case {
    float x1, y1, x2, y2;
    const char* state1;
    bool collide;
  };
  // Enemies touch when they are at most 9 columns and 7 rows apart, the reach of a 10 by 8
  // picture. The last row puts the second enemy on the left, so the distance must work in both
  // directions.
  const Case cases[] = {
      {100.0f, 50.0f, 105.0f, 53.0f, "elossa", true},
      {100.0f, 50.0f, 109.0f, 57.0f, "elossa", true},   // edges included
      {100.0f, 50.0f, 109.5f, 50.0f, "elossa", false},
      {100.0f, 50.0f, 100.0f, 57.5f, "elossa", false},
      {100.0f, 50.0f, 104.0f, 50.0f, "dead", true},     // an explosion still collides
      {261.0f, 50.0f, 265.0f, 50.0f, "elossa", false},
      {255.0f, 50.0f, 261.0f, 50.0f, "elossa", false},
      {255.0f, 50.0f, 251.0f, 50.0f, "elossa", true},
  };
  for (const Case& c : cases) {
    game::setStartingValues();
    s.enemyX[1] = c.x1;
    s.enemyY[1] = c.y1;
    s.enemyX[2] = c.x2;
    s.enemyY[2] = c.y2;
    s.enemyState[1] = c.state1;
    game::enemyCollisions();
    const char* want = c.collide ? "dead" : "elossa";
    EXPECT_EQ(s.enemyState[2], want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    if (c.collide) {
      EXPECT_EQ(s.enemyState[1], "dead");
    }
    EXPECT_EQ(s.enemyState[3], "elossa");
    EXPECT_EQ(s.kills, 0.0f);
  }
}

TEST_F(EnemiesTest, ExplosionErasesThePictureAndReachesTenIn180Steps) {
  writeGameFiles();
  game::readOptions();
  game::loadSprites();
  s.enemyX[2] = 200.0f;
  s.enemyY[2] = 50.0f;
  game::drawEnemies();
  EXPECT_EQ(pixel(200, 50), kEnemyCorner);
  EXPECT_EQ(pixel(209, 57), kEnemyBody);
  s.enemyState[2] = "dead";
  game::growExplosions();
  EXPECT_EQ(pixel(209, 57), 0);
  EXPECT_EQ(s.blastRadius[2], 1.05f);
  // With the call above this makes 179 steps of 0.05 from radius 1, about 9.95. Finishing must
  // therefore change nothing yet; step 180 brings the radius to 10.
  for (int step = 2; step <= 179; ++step) game::growExplosions();
  EXPECT_LT(s.blastRadius[2], 10.0f);
  game::finishExplosions();
  EXPECT_EQ(s.enemyState[2], "dead");
  game::growExplosions();
  EXPECT_GE(s.blastRadius[2], 10.0f);
  // The ring of radius 10 in colour 4 on the horizontal axis.
  EXPECT_EQ(pixel(210, 50), 4);
  game::finishExplosions();
  EXPECT_EQ(s.enemyX[2], 500.0f);
  EXPECT_EQ(pixel(210, 50), 0);
}

TEST_F(EnemiesTest, EraseBoxReachesSpeedFactorColumnsToTheRight) {
  writeGameFiles();
  game::readOptions();
  game::loadSprites();
  for (const float factor : {1.0f, 2.0f}) {
    // Colour 9 everywhere lets an erased pixel, 0, be told from an untouched one. For an enemy at
    // 100,50 the erased box starts at 99,49 and ends in row 57, at column 110 for factor 1 and 111
    // for factor 2.
    pc::fillBox(0, 0, 269, 169, 9);
    s.speedFactor = factor;
    s.enemyX[1] = 100.0f;
    s.enemyY[1] = 50.0f;
    game::drawEnemies();
    const int right = 109 + static_cast<int>(factor);
    EXPECT_EQ(pixel(99, 49), 0) << factor;
    EXPECT_EQ(pixel(right, 57), 0) << factor;
    EXPECT_EQ(pixel(right + 1, 57), 9) << factor;
    EXPECT_EQ(pixel(98, 50), 9) << factor;
    EXPECT_EQ(pixel(100, 58), 9) << factor;
    EXPECT_EQ(pixel(100, 50), kEnemyCorner) << factor;
  }
}

TEST_F(EnemiesTest, ExplosionRingsInTheirColoursAndRadii) {
  pc::fillBox(0, 0, 269, 169, 9);
  s.enemyX[1] = 100.0f;
  s.enemyY[1] = 50.0f;
  s.enemyState[1] = "dead";
  s.blastRadius[1] = 4.95f;  // grows to 5
  game::growExplosions();
  // Right of the centre the radii themselves; above it squeezed to 4, 3, 5, 6 and 7.
  struct Probe {
    int x, y;
    std::uint8_t colour;
  };
  // At radius 5 the ring itself is colour 4, the one inside it 14, and the three outside it are 0,
  // which wipes the background. The 9 at distance 9 to the right and 8 above shows where the
  // wiping stops.
  const Probe probes[] = {
      {105, 50, 4}, {104, 50, 14}, {106, 50, 0}, {107, 50, 0}, {108, 50, 0}, {109, 50, 9},
      {100, 46, 4}, {100, 47, 14}, {100, 45, 0}, {100, 44, 0}, {100, 43, 0}, {100, 42, 9},
  };
  for (const Probe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(EnemiesTest, EnemyShotDownAt179OrLessLeavesBeforeItsExplosionEnds) {
  struct Case {
    float deathX;
    float reentryX;  // slot 2: 600 after leaving, 500 after the explosion
    int frames;
  };
  // One growth step runs before the loop, so the blast reaches 10 in loop frame 179. From x = 179
  // the enemy reaches 0 in that same frame, and leaving wins because re-entry is checked first.
  // From 180 it is still at 1, so the explosion finishes and sends it to 500.
  const Case cases[] = {{179.0f, 600.0f, 179}, {180.0f, 500.0f, 179}, {100.0f, 600.0f, 100}};
  for (const Case& c : cases) {
    game::setStartingValues();
    s.enemyX = {0.0f, 900.0f, c.deathX, 900.0f, 900.0f};
    s.enemyState[2] = "dead";  // hit at frame step 20
    game::growExplosions();
    game::finishExplosions();
    int frames = 0;
    // The limit of 400 ends the loop if the enemy never comes back, so the test fails instead of
    // hanging.
    while (s.enemyState[2] == "dead" && frames < 400) {
      ++frames;
      game::moveEnemies();
      game::reenterEnemies();
      game::growExplosions();
      game::finishExplosions();
    }
    EXPECT_EQ(s.enemyX[2], c.reentryX) << c.deathX;
    EXPECT_EQ(frames, c.frames) << c.deathX;
    EXPECT_EQ(s.blastRadius[2], 1.0f);
  }
}

TEST_F(EnemiesTest, EnemiesRightOf260AreNeitherDrawnNorExploded) {
  writeGameFiles();
  game::readOptions();
  game::loadSprites();
  s.enemyX[1] = 260.5f;  // rounds onto column 260 but is still out of sight
  s.enemyY[1] = 20.0f;
  s.enemyX[3] = 263.0f;
  s.enemyState[3] = "dead";
  game::drawEnemies();
  game::growExplosions();
  EXPECT_EQ(pixel(260, 20), 0);
  // The radius keeps its starting value of 1: an explosion out of sight does not grow at all.
  EXPECT_EQ(s.blastRadius[3], 1.0f);
}

TEST_F(EnemiesTest, EnemyAtNegativeHeightIsStillDrawn) {
  writeGameFiles();
  game::readOptions();
  game::loadSprites();
  s.enemyX[1] = 100.0f;
  // Tracking can leave an enemy slightly above zero height, as the top edge case does; the picture
  // must then land on row 0.
  s.enemyY[1] = -0.02f;
  game::drawEnemies();
  EXPECT_EQ(pixel(100, 0), kEnemyCorner);
}

}  // namespace
}  // namespace game_test
