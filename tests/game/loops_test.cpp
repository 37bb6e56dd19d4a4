// Every pass of the game's counted loops reaches a check point, so a trapped
// key is served within one pass wherever the program is.
#include <gtest/gtest.h>

#include <functional>

#include "game/stages.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/screen/video.h"
#include "tests/game/fixture.h"

namespace game_test {
namespace {

constexpr int kF10Trap = 10;
constexpr std::uint8_t kF10 = 68;
long checkPoints = 0;

// Counts one check point and asks to be served again at the next.
void countCheckPoint() {
  ++checkPoints;
  pc::keyEvent(kF10, false, true);
}

using LoopsTest = GameTest;

TEST_F(LoopsTest, EveryPassOfACountedLoopIsACheckPoint) {
  struct Case {
    const char* name;
    std::function<void()> loop;
    long passes;
  };
  const Case cases[] = {
      {"GET READY typing", [] { game::typeGetReady(); }, 8 * 500},
      {"GET READY wait", [] { game::waitGetReady(); }, 200000},
      {"GET READY wipe", [] { game::wipeGetReady(); }, 8 * 500},
      // alus1: from y 19 to under 12, then from x 200 until x + 10 passes 319.
      {"launch rise and slide", [] { game::runLaunchAnimation(); }, 5600 + 43600},
      {"busy wait", [] {
         game::state.frameDelay = 1500.0f;
         game::frameStart();
       }, 1500},
      {"game-over dots", [] { game::scatterDots(); }, 200 * 200},
      {"game-over fade", [] { game::fadePalette(); }, 65 * 189},
  };
  for (const Case& c : cases) {
    pc::powerOn(testSettings());
    s = game::PlayState{};
    writeGameFiles("off");
    game::readOptions();
    game::loadSprites();
    pc::setScreenMode(13);
    game::setShipType();
    game::showLaunchScreen();
    pc::setKeyTrap(kF10Trap, countCheckPoint);
    pc::enableKeyTrap(kF10Trap);
    checkPoints = 0;
    pc::keyEvent(kF10, false, true);
    c.loop();
    EXPECT_GE(checkPoints, c.passes) << c.name;
  }
}

}  // namespace
}  // namespace game_test
