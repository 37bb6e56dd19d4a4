#pragma once
// The colour registers hold 6 bits a component; a picture of the screen
// holds 8. One widening for every picture made of the screen (screenshots,
// captures, the window, icons, previews): v * 255 / 63, so 0 -> 0 and
// 63 -> 255 and the steps lie as evenly as whole numbers allow.
#include <cstdint>

namespace formats {

constexpr std::uint8_t eightBits(std::uint8_t sixBits) {
  return static_cast<std::uint8_t>((sixBits & 63) * 255 / 63);
}

}  // namespace formats
