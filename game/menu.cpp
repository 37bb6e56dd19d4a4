#include "game/menu.h"

#include "game/play_state.h"
#include "game/stages.h"
#include "music/music.h"

namespace game {

PlayState state;

void menuMain() {
  // A program start begins from nothing: no leftovers of an earlier game.
  state = PlayState{};
  music::resetModuleState();
  openTrace();
  startUp();
}

}  // namespace game
