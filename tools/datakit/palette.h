#pragma once
// Colours of the default VGA palette as 8-bit RGB, and the nearest entry to
// any colour.
#include <array>
#include <cstdint>

#include "formats/default_palette.h"
#include "tools/datakit/blockimage.h"

namespace datakit {

using Palette = std::array<formats::Rgb6, 256>;
using Rgb8 = std::array<std::uint8_t, 3>;

// The palette every mode set loads (the PC's own, from formats/).
const Palette& defaultPalette();

// The DAC's 6-bit values widened to 8 bits as the screenshots have them
// (formats/palette_step.h).
Rgb8 toRgb8(const formats::Rgb6& colour);

// The entry whose 8-bit colour is nearest by squared distance in RGB;
// among equally near entries the lowest index wins, so black is 0 and
// white is 15.
std::uint8_t nearestIndex(const Palette& palette, const Rgb8& colour);

// An RGBA picture mapped onto the palette; pixels with alpha below 128 are
// colour 0 (what a sprite leaves unchanged under exclusive-or).
IndexedImage mapToPalette(int width, int height, const std::vector<std::uint8_t>& rgba, const Palette& palette);

}  // namespace datakit
