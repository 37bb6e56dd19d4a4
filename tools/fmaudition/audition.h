#pragma once
// The FM bank's audition: every patch played in turn through the FM driver
// and the card's chip, and the level of each in the result.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/fm_bank.h"
#include "formats/fm_bank_text.h"

namespace fmaudition {

struct Slot {
  int start = 0, length = 0;  // milliseconds into the audition
  int family = 0;             // 0-15: the program's family of eight; 16: a drum
  std::string what;           // "program 1 Acoustic Grand Piano"
};

struct Plan {
  std::vector<std::uint8_t> midi;  // a standard MIDI file
  std::vector<Slot> slots;
};

// Each program at `notes` in turn (a short note each, then its release),
// then each drum 27-87 once.
Plan planAudition(const formats::FmBank& bank, const formats::FmBankNames& names, const std::vector<int>& notes);

// The driver's rendition of `midi` with `bank`, as the game's output would
// hear it: 16-bit stereo at 44,100 Hz. Powers a PC on and off for it.
std::vector<std::int16_t> renderAudition(const formats::FmBank& bank, const std::vector<std::uint8_t>& midi);

struct Level {
  double peak = 0, rms = 0;  // dB below full scale, left channel
  long clipped = 0;          // samples at full scale, both channels
};
Level measure(const std::vector<std::int16_t>& samples, const Slot& slot);

}  // namespace fmaudition
