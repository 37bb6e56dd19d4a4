/*
 * Matches colours to palette indices. mapToPalette sends each sufficiently opaque pixel to
 * nearestIndex, which compares it with every entry after toRgb8 has widened that entry, so
 * distances are measured in the same 8-bit values that writePng puts in its colour map.
 */
#include "tools/datakit/palette.h"

#include <map>

#include "formats/palette_step.h"

namespace datakit {

const Palette& defaultPalette() { return formats::defaultPalette(); }

Rgb8 toRgb8(const formats::Rgb6& c) {
  Rgb8 out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = formats::eightBits(c[i]);
  return out;
}

std::uint8_t nearestIndex(const Palette& palette, const Rgb8& colour) {
  int best = 0;
  // Negative means no entry has been tried yet, so entry 0 is taken first; after that only a
  // strictly smaller distance replaces the best.
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const Rgb8 p = toRgb8(palette[static_cast<std::size_t>(i)]);
    long d = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const long diff = long{p[k]} - long{colour[k]};
      d += diff * diff;
    }
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

IndexedImage mapToPalette(int width, int height, const std::vector<std::uint8_t>& rgba, const Palette& palette) {
  IndexedImage image(width, height);
  if (rgba.size() != image.pixels.size() * 4) throw DataError("RGBA data does not match the picture size");
  std::map<std::uint32_t, std::uint8_t> cache;  // pictures use few colours
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    // Alpha 127 gives index 0 whatever the RGB values are; alpha 128 is matched as if fully
    // opaque.
    if (p[3] < 128) {
      image.pixels[i] = 0;
      continue;
    }
    // Alpha stays out of the key because it no longer affects the result: 255, 128, 0 becomes
    // 0xFF8000.
    const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, nearestIndex(palette, Rgb8{p[0], p[1], p[2]})).first;
    image.pixels[i] = it->second;
  }
  return image;
}

}  // namespace datakit
