#pragma once
// The entry code that the driver stand-ins place at their interrupt vectors,
// and that DRIVERS.DAT holds as reference images. One source for both, so the
// shipped file and the resident code always agree.
#include <array>
#include <cstdint>

namespace pc::sound {

inline constexpr int kEntryImageSize = 256;
using EntryImage = std::array<std::uint8_t, kEntryImageSize>;

enum class EntryForm {
  pauseResume = 0,  // image 1: the pause-and-resume driver
  midi = 1,         // image 2: the MIDI driver
  midiOld = 2,      // image 3: the MIDI driver with the second sound
  midiCompact = 3,  // image 4: a third form of the MIDI driver, shipped for completeness
};

// Bytes that a loaded driver fills in with its own addresses; they differ
// from copy to copy, so detection leaves them out.
inline constexpr std::array<int, 6> kPatchedPositions = {14, 15, 113, 114, 235, 236};

EntryImage entryImage(EntryForm form);
// The image as it sits in memory once a driver at `segment` is resident.
EntryImage residentEntryCode(EntryForm form, std::uint16_t segment);

}  // namespace pc::sound
