#pragma once
// Powering the PC on and off. Every part's power-on state is set here, so
// tests can ask for a fresh machine; each part declares its own reset.
#include "platform/settings.h"

namespace pc {

// Resets every part of the PC to its power-on state and applies the settings.
// Hosts are attached separately; without one the PC runs headless and silent.
void powerOn(const Settings& settings);
void powerOff();

// A power-on reset of a part that the machine does not name (the host's
// close requests): registered once, run by every powerOn right after the
// clock's and the typematic's, in the order registered.
void registerPowerOnReset(void (*reset)());

}  // namespace pc
