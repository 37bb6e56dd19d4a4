#include "game/menu.h"
namespace game {
void menuMain() {}
}  // namespace game
