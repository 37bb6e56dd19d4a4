#pragma once
// Checks a standard MIDI file before the synthesizer gets it: a corrupt or
// truncated file is refused instead of being played.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::sound {

struct MidiCheck {
  std::size_t length = 0;  // bytes of the file by its own chunks; 0 when refused
  std::string problem;     // why it was refused
};

// Looks at no more than `available` bytes: the header, every track's events.
MidiCheck checkMidiFile(const std::uint8_t* data, std::size_t available);

}  // namespace pc::sound
