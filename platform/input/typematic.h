#pragma once
// The keyboard's typematic repeat, in virtual time: a held key sends its
// make code again after 500 ms, then about 10.9 times a second, as the
// keyboard itself would. Only the last key pressed repeats.
#include <cstdint>

#include "platform/vtime.h"

namespace pc {

inline constexpr Nanos kTypematicDelay = 500'000'000;
inline constexpr Nanos kTypematicInterval = 91'743'119;  // 1 / 10.9 s

// A key's press or release as the keyboard took it: a press starts that
// key's repeat (or stops any, for a key that does not repeat), its release
// stops it.
void typematicKey(std::uint8_t makeCode, bool extended, bool pressed, char character);
// Every key let go at once.
void stopTypematic();
// Sends due repeats; a refresh service.
void serviceTypematic(Nanos now);
void resetTypematic();

}  // namespace pc
