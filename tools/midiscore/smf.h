#pragma once
// Writes a score as a standard MIDI file of format 1: a conductor track with
// the tempo and metre, then one track per instrument. Every track ends on
// the score's last bar line, so the file loops without a gap.
#include <cstdint>
#include <vector>

#include "tools/midiscore/score.h"

namespace midiscore {

std::vector<std::uint8_t> writeSmf(const Score& score);

}  // namespace midiscore
