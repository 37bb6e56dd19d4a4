#pragma once
// Host input into the PC, with the keyboard's typematic repeat done in
// virtual time: a held key sends its make code again after 500 ms, then
// about 10.9 times a second, as the keyboard itself would.
#include <cstdint>

#include "platform/vtime.h"

namespace pc {

inline constexpr Nanos kTypematicDelay = 500'000'000;
inline constexpr Nanos kTypematicInterval = 91'743'119;  // 1 / 10.9 s

// A key's press or release from a host (never the host's own auto-repeat).
void hostKey(std::uint8_t makeCode, bool extended, bool pressed, char character = 0);
// The window lost focus: every held key is released.
void hostReleaseAllKeys();
// The Pause key (its whole sequence), the pointer and its buttons from a host.
void hostPauseKey();
void hostPointerPosition(int x, int y);
void hostPointerButton(int button, bool down);
// Sends due repeats; called at each refresh.
void serviceTypematic(Nanos now);
void resetTypematic();

}  // namespace pc
