#pragma once
// Host input into the PC; a held key repeats by the keyboard's own
// typematic (platform/input/typematic.h), never by the host's.
#include <cstdint>

namespace pc {

// A key's press or release from a host (never the host's own auto-repeat).
void hostKey(std::uint8_t makeCode, bool extended, bool pressed, char character = 0);
// The window lost focus: every held key is released.
void hostReleaseAllKeys();
// The Pause key (its whole sequence), the pointer and its buttons from a host.
void hostPauseKey();
void hostPointerPosition(int x, int y);
void hostPointerButton(int button, bool down);

}  // namespace pc
