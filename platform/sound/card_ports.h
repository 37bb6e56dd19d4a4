#pragma once
// Where the sound card sits on the port bus: its base address, the one that
// BLASTER's A field names. The mixer chip and the FM chip answer at offsets
// from it.
#include <cstdint>

namespace pc::sound {

inline constexpr std::uint16_t kCardBase = 0x220;

}  // namespace pc::sound
