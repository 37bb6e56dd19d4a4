#pragma once
// The palette every mode set loads: the VGA BIOS table for mode 13h, as the
// colour registers hold it (6 bits a component). The PC loads it; the data
// tools map pictures onto it.
#include <array>
#include <cstdint>

namespace formats {

using Rgb6 = std::array<std::uint8_t, 3>;  // red, green, blue, each 0-63

const std::array<Rgb6, 256>& defaultPalette();

}  // namespace formats
