#pragma once
// Pieces the pictures share: stars and lit spheres.
#include <functional>

#include "tools/picgen/raster.h"

namespace picgen {

// Scatters stars of a few sizes; `allowed` keeps them out of areas that
// must stay clear.
void scatterStars(Canvas& canvas, Random& random, int count, const std::function<bool(int, int)>& allowed);

// Shades a disc as a sphere lit from (lx, ly, lz); `shade` maps the light
// (0-1) and the pixel to a colour. Only pixels for which `paint` says yes
// are drawn.
void litSphere(Canvas& canvas, float cx, float cy, float r, float lx, float ly, float lz,
               const std::function<std::uint8_t(int x, int y, float light, float u, float v)>& shade);

}  // namespace picgen
