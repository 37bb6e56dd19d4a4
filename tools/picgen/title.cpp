// alku2.joo: the title in big lettering over a nebula, a ringed planet and
// the ship flying out of the picture.
#include <cmath>

#include "tools/picgen/common.h"
#include "tools/picgen/letters.h"
#include "tools/picgen/scenes.h"

namespace picgen {
namespace {


void nebula(Canvas& c) {
  const std::vector<std::uint8_t> violet = {0, 176, 177, 178, 105, 106, 107, 131, 132, 156, 58};
  const std::vector<std::uint8_t> blue = {0, 176, 104, 126, 125, 150, 149, 77};
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // A cloud along a band that sweeps up from the lower left.
      const float centre = 150.0f - 0.45f * fx + 14.0f * std::sin(fx / 37.0f);
      // Rows grow downward, so the band climbs with x: its centre is at row 150 on the left edge
      // and near row 16 on the right. The weight has dropped to 1/e, about 0.37, 46 rows from the
      // centre.
      const float d = (fy - centre) / 46.0f;
      const float weight = std::exp(-d * d);
      const float n = fractalNoise(fx / 48.0f, fy / 34.0f, 7, 5);
      // The subtraction opens holes in the cloud: noise below about 0.27 makes v negative, and
      // those pixels keep what the canvas already held.
      float v = (n * 1.55f - 0.42f) * weight;
      if (v <= 0.02f) continue;
      const bool cool = fractalNoise(fx / 90.0f + 3, fy / 70.0f, 19, 3) > 0.6f;
      // quantised levels keep the cloud in visible bands of dithered colour
      v = std::round(v * 12.0f) / 12.0f;
      c.set(x, y, ramp(x, y, v, cool ? blue : violet));
    }
  }
}

void planet(Canvas& c) {
  const float cx = 258, cy = 158, r = 50;
  const float tilt = -0.32f;  // ring plane, radians
  const float ringOuter = 1.62f, ringInner = 1.18f;
  // Gives the ring's colour at a pixel, with 0 meaning no ring, so 0 cannot be used as a shade.
  // front is true on the lower half, which lets two passes share this test: the sphere is drawn
  // between them, hiding part of the back half and being crossed by the front half.
  auto ringAt = [&](int x, int y, bool& front) -> std::uint8_t {
    // ring coordinates: rotate, then unsquash the ellipse
    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
    const float rx = dx * std::cos(tilt) + dy * std::sin(tilt);
    const float ry = -dx * std::sin(tilt) + dy * std::cos(tilt);
    const float e = std::sqrt(rx * rx + (ry * 5.2f) * (ry * 5.2f)) / r;
    front = ry > 0;
    if (e < ringInner || e > ringOuter) return 0;
    const float band = (e - ringInner) / (ringOuter - ringInner);
    if (band > 0.55f && band < 0.62f) return 0;  // the gap
    static const std::uint8_t shades[] = {162, 163, 139, 27, 26, 163, 162, 138, 26, 27, 139};
    // The factor stays just under 11 so that band 1.0 still lands on the last of the 11 shades:
    // 10.99 truncates to 10, and band 0.5 picks index 5.
    return shades[static_cast<int>(band * 10.99f)];
  };
  // the ring behind the planet
  for (int y = 60; y < c.height(); ++y) {
    for (int x = 100; x < c.width(); ++x) {
      bool front = false;
      const std::uint8_t col = ringAt(x, y, front);
      if (col && !front) c.set(x, y, col);
    }
  }
  const std::vector<std::uint8_t> lit = {0, 184, 185, 186, 113, 114, 137, 138, 42, 43, 67, 91};
  litSphere(c, cx, cy, r, -0.75f, -0.65f, 0.45f, [&](int x, int y, float light, float u, float v) {
    const float rv = -u * std::sin(tilt) + v * std::cos(tilt);  // latitude across the bands
    // The factor swings between 0.72 and 1.0, so the stripes only darken the surface, and the
    // noise inside the sine makes them wavy.
    const float bands = 0.86f + 0.14f * std::sin(rv * 19.0f + 2.6f * fractalNoise(u * 3, v * 8, 41, 3));
    return ramp(x, y, std::pow(light, 0.8f) * bands, lit);
  });
  // the lit rim of the atmosphere
  for (int y = 90; y < c.height(); ++y) {
    for (int x = 190; x < c.width(); ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d > r && d <= r + 1.2f) {
        // Dot product of the outward direction with the x and y light values given to litSphere.
        // It peaks near 0.99 at the upper left, so the rim fades out well before the shadowed
        // side.
        const float facing = (-0.75f * dx - 0.65f * dy) / d;
        if (facing > 0.3f) c.set(x, y, facing > 0.75f ? 91 : 67);
      }
    }
  }
  // the ring in front
  for (int y = 60; y < c.height(); ++y) {
    for (int x = 100; x < c.width(); ++x) {
      bool front = false;
      const std::uint8_t col = ringAt(x, y, front);
      if (col && front) c.set(x, y, col);
    }
  }
}

void moon(Canvas& c) {
  const std::vector<std::uint8_t> grey = {0, 17, 18, 19, 20, 21, 22, 23, 25, 27};
  litSphere(c, 44, 170, 13, -0.7f, -0.6f, 0.35f, [&](int x, int y, float light, float u, float v) {
    float l = light;
    // two craters
    for (auto [cu, cv, cr] : {std::array<float, 3>{0.2f, -0.3f, 0.28f}, {-0.35f, 0.25f, 0.2f}}) {
      const float du = u - cu, dv = v - cv;
      // Darkening the upper left half and brightening the other reads as a hollow lit from the
      // upper left. The two circles do not overlap, so a pixel is scaled at most once.
      if (du * du + dv * dv < cr * cr) l *= (du + dv < 0) ? 0.6f : 1.15f;
    }
    return ramp(x, y, l, grey);
  });
}

void title(Canvas& c) {
  Lettering style;
  style.unit = 2.6f;
  style.slant = 0.22f;
  style.spacing = 1.2f;
  style.space = 4;
  // The slant pushes the letters sideways over their 12-unit height, so that overhang, 12 * 2.6 *
  // 0.22 or about 6.9 pixels, counts towards the width being centred.
  const float width = letteringWidth("NEBULA RUN", style) + 12 * style.unit * style.slant;
  style.x = std::round((static_cast<float>(c.width()) - width) / 2);
  style.y = 14;
  Mask letters(c.width(), c.height());
  drawLettering(letters, "NEBULA RUN", style);
  const Mask outline = letters.grown(1);
  // extruded depth to the lower right, darker the deeper
  const std::uint8_t depth[] = {107, 106, 105, 178};
  // The deepest layer goes first so that nearer ones cover it: k = 4 paints 178, k = 1 paints 107.
  // The loop after this one then paints over the unshifted outline.
  for (int k = 4; k >= 1; --k) {
    const Mask layer = outline.shifted(k, k);
    for (int y = 0; y < c.height(); ++y) {
      for (int x = 0; x < c.width(); ++x) {
        if (layer.get(x, y)) c.set(x, y, depth[k - 1]);
      }
    }
  }
  const float top = style.y, height = 12 * style.unit;
  const std::vector<std::uint8_t> fire = {15, 92, 68, 44, 43, 42, 41, 40, 39, 112};
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      if (!outline.get(x, y)) continue;
      if (!letters.get(x, y)) {
        c.set(x, y, 0);
        continue;
      }
      const float t = (static_cast<float>(y) + 0.5f - top) / height;
      std::uint8_t col = ramp(x, y, t, fire);
      // The lit test comes first, so a pixel on both kinds of edge counts as lit. Row 29 has t
      // near 0.497 and gets 15; row 30 has 0.529 and gets 92.
      if (!letters.get(x, y - 1) || !letters.get(x - 1, y)) col = t < 0.5f ? 15 : 92;  // lit edges
      else if (!letters.get(x, y + 1) || !letters.get(x + 1, y)) col = 112;          // shaded edges
      c.set(x, y, col);
    }
  }
  // a glint on the first letter
  const int gx = static_cast<int>(style.x + 2 * style.unit + 12 * style.unit * style.slant), gy = 15;
  for (int d = -4; d <= 4; ++d) {
    c.set(gx + d, gy, std::abs(d) < 2 ? 15 : 92);
    c.set(gx, gy + d, std::abs(d) < 2 ? 15 : 92);
  }
}

void ship(Canvas& c, const datakit::IndexedImage& hero) {
  const int x0 = 58, y0 = 92;
  // exhaust: a flickering cone of flame behind the engine
  const std::vector<std::uint8_t> flame = {15, 92, 44, 43, 42, 41, 40, 112};
  for (int y = y0 + 6; y <= y0 + 10; ++y) {
    const float half = 2.5f;
    const float off = std::abs(static_cast<float>(y) - (static_cast<float>(y0) + 8.0f)) / half;
    // off is 0 on row 100 and grows to 0.4 and 0.8 outwards, so rows 98 to 102 are 9, 24, 26, 24
    // and 9 pixels long.
    const int length = static_cast<int>(26.0f * (1.0f - off * off)) + (y % 2 ? 3 : 0);
    for (int k = 0; k < length; ++k) {
      const float t = static_cast<float>(k) / 26.0f + off * 0.35f;
      c.set(x0 - 1 - k, y, ramp(x0 - k, y, t, flame));
    }
  }
  // speed streaks trailing the ship
  Random random(99);
  for (int i = 0; i < 14; ++i) {
    const int y = y0 + random.range(-10, 24);
    const int x = x0 - random.range(8, 60);
    const int len = random.range(6, 22);
    // k runs leftwards, so the brighter third is the end nearest the ship. Streaks can run past
    // the left edge, so this relies on set accepting negative x.
    for (int k = 0; k < len; ++k) c.set(x - k, y, k < len / 3 ? 24 : 20);
  }
  c.stamp(hero, x0, y0);
  // a shot from the belly gun, well ahead of the nose
  for (int k = 0; k < 18; ++k) c.set(x0 + 56 + k, y0 + 13, k > 12 ? 15 : 13);
}

}  // namespace

datakit::IndexedImage drawTitlePicture(const std::string& artDir) {
  Canvas c(320, 200);
  nebula(c);
  Random random(2024);
  // The filter reads the canvas, so the nebula must already be there: stars land only on empty sky
  // or its two darkest violet shades. Moon, planet, ship and title follow so that they cover any
  // stars beneath them.
  scatterStars(c, random, 420, [&](int x, int y) { const auto v = c.get(x, y); return v == 0 || v == 176 || v == 177; });
  moon(c);
  planet(c);
  ship(c, loadArt(artDir, "hero"));
  title(c);
  return c.image();
}

}  // namespace picgen
