// First cut of power on: resets the modules that exist.
#include "platform/machine.h"

namespace pc {
void powerOn(const Settings& s) { mutableSettings() = s; }
void powerOff() {}
}  // namespace pc
