#pragma once
// The resident drivers' function numbers, which a program puts in bx before
// it calls a driver's interrupt vector. Both sides name them from here: the
// drivers that answer and the music module that calls.
#include <cstdint>

namespace pc {

// The MIDI driver.
inline constexpr std::uint16_t kMidiStop = 4;      // dx:ax the tune's block; ax and dx stay for a start
inline constexpr std::uint16_t kMidiStart = 5;     // the tune at dx:ax; ax 0 when it plays
inline constexpr std::uint16_t kMidiVersion = 10;  // ax the driver's version
inline constexpr std::uint16_t kMidiPlaying = 11;  // ax not 0 while a tune plays

// The pause-and-resume driver.
inline constexpr std::uint16_t kSimPause = 0x0503;
inline constexpr std::uint16_t kSimResume = 0x0504;

}  // namespace pc
