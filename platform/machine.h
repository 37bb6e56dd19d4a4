#pragma once
// Powering the PC on and off. Every module's power-on state is set here, so
// tests can ask for a fresh machine.
#include "platform/settings.h"

namespace pc {

// Resets every part of the PC to its power-on state and applies the settings.
// Hosts are attached separately; without one the PC runs headless and silent.
void powerOn(const Settings& settings);
void powerOff();

// Power-on resets provided by the modules (called by powerOn).
void resetRealMemory();  // real-mode memory, vectors, DOS memory blocks
void resetSoundCard();   // mixer chip, synthesizer, resident drivers

}  // namespace pc
