#pragma once
// PNG files in and out: any PNG is read as 8-bit RGBA; pictures are written
// as palette PNGs that hold the default palette and the exact indices.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datakit/blockimage.h"
#include "tools/datakit/palette.h"

namespace datakit {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel
};

RgbaImage readPng(const std::string& path);

// Each pixel becomes a scale x scale square (nearest neighbour).
void writePng(const std::string& path, const IndexedImage& image, const Palette& palette, int scale = 1);

// Enlarges by whole pixels.
IndexedImage scaleUp(const IndexedImage& image, int scale);

}  // namespace datakit
