// The palette and the VGA colour registers (DAC): read index 3C7h, write
// index 3C8h, data 3C9h, three components per entry with auto-advance.
#include <string>

#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace {

// Reads and writes keep separate positions, so starting one sequence does not disturb the index or
// component of the other. Both component counters stay within 0-2.
struct Dac {
  std::uint8_t readIndex = 0;
  std::uint8_t writeIndex = 0;
  int readComponent = 0;
  int writeComponent = 0;
  // Gathers one entry's components; the palette changes only when the third arrives, so an
  // abandoned sequence leaves its entry as it was.
  Rgb6 latch{};
  bool readMode = false;  // what 3C7h reports
};
Dac dac;

// Runs before the index is narrowed to a byte, where 256 would turn into entry 0.
void checkIndex(int index) {
  if (index < 0 || index > 255) raise(errors::kIllegalFunctionCall, "palette index " + std::to_string(index));
}

}  // namespace

namespace detail {

// Drops a half-finished sequence but leaves the palette itself alone.
void resetDac() { dac = Dac{}; }

std::uint8_t dacIn(std::uint16_t port) {
  switch (port) {
    case 0x3C7: return dac.readMode ? 0x03 : 0x00;
    case 0x3C8: return dac.writeIndex;
    case 0x3C9: {
      // Taken before the position advances: after 5 goes to 3C7h, three reads give entry 5's red,
      // green and blue, and the fourth gives entry 6's red.
      const std::uint8_t v = screen().palette[dac.readIndex][static_cast<std::size_t>(dac.readComponent)];
      if (++dac.readComponent == 3) {
        dac.readComponent = 0;
        ++dac.readIndex;  // wraps at 256
      }
      return v;
    }
    default: return 0xFF;
  }
}

void dacOut(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C7:
      dac.readIndex = value;
      dac.readComponent = 0;
      dac.readMode = true;
      break;
    case 0x3C8:
      dac.writeIndex = value;
      dac.writeComponent = 0;
      dac.readMode = false;
      break;
    case 0x3C9:
      // The DAC keeps six bits per component.
      dac.latch[static_cast<std::size_t>(dac.writeComponent)] = value & 0x3F;
      if (++dac.writeComponent == 3) {
        dac.writeComponent = 0;
        screen().palette[dac.writeIndex] = dac.latch;
        // The byte wraps from 255 to 0, so a long write carries on at the first entry.
        ++dac.writeIndex;
      }
      break;
    default: break;
  }
}

}  // namespace detail

void setPaletteColour(int index, std::int32_t value) {
  checkPoint();
  charge(cost::kCall + 4 * cost::kDacPortIo);
  checkIndex(index);
  // Tested after the index, so a bad index is still an error, and before the range check, which
  // refuses negatives.
  if (value == -1) return;
  // 660510 splits into red 30, green 20, blue 10.
  const std::int32_t red = value & 0xFF, green = (value >> 8) & 0xFF, blue = (value >> 16) & 0xFF;
  // The shift catches bits that the masks drop: 16777216 has three zero components, yet is
  // refused.
  if (value < 0 || (value >> 24) != 0 || red > 63 || green > 63 || blue > 63)
    raise(errors::kIllegalFunctionCall, "palette value " + std::to_string(value));
  // Stored directly, so a port sequence in progress keeps its position and latch.
  detail::screen().palette[static_cast<std::size_t>(index)] = {
      static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)};
}

void startPaletteRead(int index) {
  checkPoint();
  charge(cost::kCall + cost::kDacPortIo);
  checkIndex(index);
  detail::dacOut(0x3C7, static_cast<std::uint8_t>(index));
}

// Continues from wherever the last read stopped unless startPaletteRead sets a new entry.
int readPaletteComponent() {
  checkPoint();
  charge(cost::kCall + cost::kDacPortIo);
  return detail::dacIn(0x3C9);
}

void startPaletteWrite(int index) {
  checkPoint();
  charge(cost::kCall + cost::kDacPortIo);
  checkIndex(index);
  detail::dacOut(0x3C8, static_cast<std::uint8_t>(index));
}

// Values 64-255 are accepted here and lose their top bits, so 64 stores 0; setPaletteColour
// refuses them.
void writePaletteComponent(int value) {
  checkPoint();
  charge(cost::kCall + cost::kDacPortIo);
  // A port takes one byte; the DAC keeps its low six bits.
  if (value < 0 || value > 255)
    raise(errors::kIllegalFunctionCall, "palette component " + std::to_string(value));
  detail::dacOut(0x3C9, static_cast<std::uint8_t>(value));
}

}  // namespace pc
