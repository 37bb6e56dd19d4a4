#pragma once
// Powering the PC on and off. Every part's power-on state is set here, so
// tests can ask for a fresh machine; each part declares its own reset.
#include "platform/settings.h"

namespace pc {

// Resets every part of the PC to its power-on state, wires the parts to each
// other and applies the settings. Hosts are attached separately (and reset
// their own state: host.h's powerOnWithHost); without one the PC runs
// headless and silent.
void powerOn(const Settings& settings);
void powerOff();

}  // namespace pc
