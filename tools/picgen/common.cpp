/*
 * Adds shared scenery to a Canvas: randomly placed stars, and discs shaded to look round. Both
 * helpers work out positions themselves and leave part of the decision to a callback: one can
 * refuse a position, the other turns the computed light into a colour index.
 */
#include "tools/picgen/common.h"

#include <cmath>

namespace picgen {

void scatterStars(Canvas& canvas, Random& random, int count, const std::function<bool(int, int)>& allowed) {
  for (int i = 0; i < count; ++i) {
    const int x = random.range(0, canvas.width() - 1), y = random.range(0, canvas.height() - 1);
    const int kind = random.range(0, 99);
    // Tested after three random draws, so a refused star still uses them up and counts towards
    // count; fewer than count stars may appear.
    if (!allowed(x, y)) continue;
    if (kind < 55) {
      canvas.set(x, y, static_cast<std::uint8_t>(random.range(0, 1) ? 19 : 21));  // faint
    } else if (kind < 85) {
      canvas.set(x, y, static_cast<std::uint8_t>(random.range(0, 1) ? 24 : 7));
    } else if (kind < 96) {
      canvas.set(x, y, 15);
    } else if (allowed(x - 2, y) && allowed(x + 2, y) && allowed(x, y - 2) && allowed(x, y + 2)) {
      // a bright star with a small cross of light
      canvas.set(x, y, 15);
      for (int d : {-1, 1}) {
        canvas.set(x + d, y, 7);
        canvas.set(x, y + d, 7);
        canvas.set(x + 2 * d, y, 19);
        canvas.set(x, y + 2 * d, 19);
      }
    }
  }
}

void litSphere(Canvas& canvas, float cx, float cy, float r, float lx, float ly, float lz,
               const std::function<std::uint8_t(int, int, float, float, float)>& shade) {
  // The light direction must not be the zero vector, since its length is the divisor.
  const float len = std::sqrt(lx * lx + ly * ly + lz * lz);
  lx /= len;
  ly /= len;
  lz /= len;
  for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y) {
    for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
      const float u = (static_cast<float>(x) + 0.5f - cx) / r, v = (static_cast<float>(y) + 0.5f - cy) / r;
      const float d2 = u * u + v * v;
      if (d2 > 1.0f || !canvas.inside(x, y)) continue;
      // w completes a unit normal facing the viewer: u = 0.6, v = 0 gives w = 0.8, so light from
      // straight ahead is 0.8 there.
      const float w = std::sqrt(1.0f - d2);
      const float light = std::fmax(0.0f, u * lx + v * ly + w * lz);
      canvas.set(x, y, shade(x, y, light, u, v));
    }
  }
}

}  // namespace picgen
