#include "platform/sound/standins.h"
namespace pc::sound {
void sbmidchkMain() {}
void sbmidiMain() {}
void sb122oldMain() {}
}  // namespace pc::sound
