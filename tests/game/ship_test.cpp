#include <gtest/gtest.h>

#include "game/stages.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

using ShipTest = GameTest;

TEST_F(ShipTest, MovementCreepsTowardThePointerWithinTheBottomAndRightBounds) {
  struct Case {
    const char* name;
    const char* ship;
    float speedFactor;
    float x, y;
    std::int16_t mouseX, mouseY;
    float wantX, wantY;
  };
  const Case cases[] = {
      {"ahead", "alus1.dat", 1.0f, 100.0f, 10.0f, 200, 100, 100.4f, 10.4f},
      {"ahead at X2", "alus1.dat", 2.0f, 100.0f, 10.0f, 200, 100, 100.8f, 10.8f},
      {"behind", "alus1.dat", 1.0f, 100.0f, 10.0f, 50, 5, 99.6f, 9.6f},
      // Within one step ahead (both ends included) the two tests cancel.
      {"level", "alus1.dat", 1.0f, 100.0f, 10.0f, 100, 10, 100.4f - 0.4f, 10.4f - 0.4f},
      {"a step ahead", "alus1.dat", 1.0f, 99.6f, 9.6f, 100, 10, 99.6f, 9.6f},
      // Right edge 270 - 10 - 1, bottom edge 170 - 5 - 1.
      {"bounds", "alus1.dat", 1.0f, 258.8f, 163.8f, 319, 199, 259.0f, 164.0f},
      {"bounds, tall ship", "alus5.dat", 1.0f, 257.9f, 155.9f, 319, 199, 258.0f, 156.0f},
      // Nothing holds the top and left: the pointer's own 0 does.
      {"top left", "alus1.dat", 1.0f, 0.2f, 0.2f, 0, 0, 0.2f - 0.4f, 0.2f - 0.4f},
      {"top left, fastest", "alus7.dat", 2.0f, 0.4f, 0.4f, 0, 0, 0.4f - 1.0f, 0.4f - 1.0f},
      {"slowest", "alus4.dat", 1.0f, 100.0f, 10.0f, 200, 100, 100.1f, 10.1f},
      {"unknown ship", "other.dat", 2.0f, 100.0f, 10.0f, 319, 199, 100.0f, 10.0f},
  };
  for (const Case& c : cases) {
    s = game::PlayState{};
    s.shipFile = c.ship;
    game::setShipType();
    s.speedFactor = c.speedFactor;
    s.shipX = c.x;
    s.shipY = c.y;
    s.mouseX = c.mouseX;
    s.mouseY = c.mouseY;
    game::moveShip();
    EXPECT_EQ(s.shipX, c.wantX) << c.name;
    EXPECT_EQ(s.shipY, c.wantY) << c.name;
  }
}

TEST_F(ShipTest, PointerHeldAtTheEdgesStopsTheShipAt269And169) {
  enterPlay("alus6.dat");  // 20 by 11
  s.mouseX = 319;
  s.mouseY = 199;
  for (int frame = 0; frame < 2000; ++frame) game::moveShip();
  EXPECT_EQ(s.shipX + s.shipWidth, 269.0f);
  EXPECT_EQ(s.shipY + s.shipHeight, 169.0f);
}

TEST_F(ShipTest, DrawingClearsTheEraseBoxThenShowsTheSprite) {
  enterPlay("alus1.dat");  // erase box (x - 1, y - 1) to (x + 10, y + 5)
  pc::fillBox(0, 0, 269, 169, 9);
  s.shipX = 50.4f;  // drawn at 50
  s.shipY = 20.0f;
  game::drawShip();
  EXPECT_EQ(pixel(50, 20), kShipColour);
  EXPECT_EQ(pixel(53, 22), kShipColour);  // the 4 by 3 sprite
  EXPECT_EQ(pixel(54, 20), 0);
  EXPECT_EQ(pixel(49, 19), 0);
  EXPECT_EQ(pixel(60, 25), 0);
  EXPECT_EQ(pixel(61, 25), 9);
  EXPECT_EQ(pixel(60, 26), 9);
  EXPECT_EQ(pixel(48, 20), 9);
  // Slightly off the top left it is still drawn, at the edge.
  s.shipX = -0.5f;
  s.shipY = -0.4f;
  game::drawShip();
  EXPECT_EQ(pixel(0, 0), kShipColour);
  EXPECT_EQ(pixel(3, 2), kShipColour);
  // A step of 1 can take it to -0.6, a pixel beyond the edge: still no error.
  s.shipX = -0.6f;
  s.shipY = -0.6f;
  game::drawShip();
  EXPECT_EQ(pixel(0, 0), kShipColour);
}

TEST_F(ShipTest, SpeedFactorKeyBetweenTheAxesCountsForTheNextOne) {
  enterPlay("alus1.dat");
  s.mouseX = 200;
  s.mouseY = 100;
  serveAt([this] { return s.shipX != 100.0f; }, [] { game::onSpeedFactorKey(); });
  game::moveShip();
  EXPECT_EQ(s.shipX, 100.4f);
  EXPECT_EQ(s.shipY, 10.8f);
}

}  // namespace
}  // namespace game_test
