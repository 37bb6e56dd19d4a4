#include "formats/default_palette.h"

namespace formats {
namespace {

// 16 standard colours, a grey ramp, then nine 24-hue wheels (three
// intensities, each at three saturations), then eight blacks.
std::array<Rgb6, 256> buildDefaultPalette() {
  std::array<Rgb6, 256> p{};
  const Rgb6 standard[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                             {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                             {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                             {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = standard[i];
  const std::uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
  // Each wheel uses five levels from its darkest to its brightest component.
  const std::uint8_t levels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int index = 32;
  for (const auto& l : levels) {
    // Blue -> magenta -> red -> yellow -> green -> cyan -> back to blue: one
    // component ramps per sixth of the wheel while the others hold.
    for (int step = 0; step < 24; ++step) {
      const int k = step % 4;
      std::uint8_t r = 0, g = 0, b = 0;
      switch (step / 4) {
        case 0: r = l[k]; g = l[0]; b = l[4]; break;
        case 1: r = l[4]; g = l[0]; b = l[4 - k]; break;
        case 2: r = l[4]; g = l[k]; b = l[0]; break;
        case 3: r = l[4 - k]; g = l[4]; b = l[0]; break;
        case 4: r = l[0]; g = l[4]; b = l[k]; break;
        default: r = l[0]; g = l[4 - k]; b = l[4]; break;
      }
      p[index++] = {r, g, b};
    }
  }
  // 248-255 stay black.
  return p;
}

}  // namespace

const std::array<Rgb6, 256>& defaultPalette() {
  static const std::array<Rgb6, 256> palette = buildDefaultPalette();
  return palette;
}

}  // namespace formats
