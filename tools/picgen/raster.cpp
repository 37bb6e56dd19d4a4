/*
 * Implements the drawing primitives and the repeatable randomness behind the pictures. Random
 * advances a stored state, so its results depend on call order, while the noise functions hash
 * coordinates with a seed and do not. Dithering turns a fraction into a pattern of two palette
 * colours chosen by pixel position. Canvas polygons are filled on a temporary Mask first and then
 * copied as colour, so both classes share one fill rule.
 */
#include "tools/picgen/raster.h"

#include <algorithm>
#include <cmath>

namespace picgen {

// A state of 0 would stay 0 for good, which is why the constructor replaces a seed of 0 with 1.
std::uint32_t Random::next() {
  // xorshift32
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}
// Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215 /
// 16777216, still below 1.
float Random::unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
// Needs lo <= hi; hi == lo - 1 would make the divisor zero.
int Random::range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
float Random::between(float lo, float hi) { return lo + (hi - lo) * unit(); }

namespace {
// Holds each of 0 to 15 once, so level n switches on n of every 16 cells: 0 none, 16 all.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Unsigned arithmetic wraps, so negative coordinates hash too. Both 0 and 1 can be returned.
float hash01(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}
}  // namespace

bool ditherOn(int x, int y, int level) { return kBayer[y & 3][x & 3] < level; }

std::uint8_t ditherMix(int x, int y, float t, std::uint8_t a, std::uint8_t b) {
  const int level = static_cast<int>(std::lround(std::clamp(t, 0.0f, 1.0f) * 16.0f));
  return ditherOn(x, y, level) ? b : a;
}

std::uint8_t ramp(int x, int y, float t, const std::vector<std::uint8_t>& colours) {
  // A single colour has no neighbour, and size() - 2 below would wrap round. The list must not be
  // empty.
  if (colours.size() == 1) return colours[0];
  const float pos = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(colours.size() - 1);
  // With five colours, t = 0.6 gives pos 2.4: index 2, and 6 cells in 16 take colour 3. The cap
  // matters at t = 1, where index 3 with fraction 1 gives the last colour.
  const auto i = std::min(static_cast<std::size_t>(pos), colours.size() - 2);
  return ditherMix(x, y, pos - static_cast<float>(i), colours[i], colours[i + 1]);
}

float valueNoise(float x, float y, std::uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float u = x - fx, v = y - fy;
  // Smoothstep weights flatten out at the lattice points, so neighbouring cells join without a
  // visible crease.
  u = u * u * (3 - 2 * u);
  v = v * v * (3 - 2 * v);
  const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
  const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

float fractalNoise(float x, float y, std::uint32_t seed, int octaves) {
  float sum = 0, amplitude = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += valueNoise(x, y, seed + static_cast<std::uint32_t>(o) * 101u) * amplitude;
    total += amplitude;
    amplitude *= 0.5f;
    x *= 2;
    y *= 2;
  }
  // Dividing by the summed weights (1.75 for three octaves) keeps the result within 0 to 1;
  // octaves must be at least 1.
  return sum / total;
}

Canvas::Canvas(int width, int height, std::uint8_t fill) : image_(width, height, fill) {}

void Canvas::fillRect(int x1, int y1, int x2, int y2, std::uint8_t c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The loop bounds are clipped here because image_.at is written directly, without the check in
  // set.
  for (int y = std::max(0, y1); y <= std::min(height() - 1, y2); ++y) {
    for (int x = std::max(0, x1); x <= std::min(width() - 1, x2); ++x) image_.at(x, y) = c;
  }
}

void Canvas::hline(int x1, int x2, int y, std::uint8_t c) { fillRect(x1, y, x2, y, c); }
void Canvas::vline(int x, int y1, int y2, std::uint8_t c) { fillRect(x, y1, x, y2, c); }

void Canvas::line(int x1, int y1, int x2, int y2, std::uint8_t c) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  while (true) {
    set(x1, y1, c);
    if (x1 == x2 && y1 == y2) break;
    // Both tests use the same e2, so one pass may step in x and y together: (0,0) to (3,1) visits
    // (0,0), (1,0), (2,1), (3,1).
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void Canvas::polygon(const std::vector<Point>& points, std::uint8_t c) {
  Mask m(width(), height());
  m.polygon(points);
  for (int y = 0; y < height(); ++y) {
    for (int x = 0; x < width(); ++x) {
      if (m.get(x, y)) image_.at(x, y) = c;
    }
  }
}

void Canvas::disc(float cx, float cy, float r, std::uint8_t c) { ellipse(cx, cy, r, r, c); }

void Canvas::ellipse(float cx, float cy, float rx, float ry, std::uint8_t c) {
  for (int y = static_cast<int>(std::floor(cy - ry)); y <= static_cast<int>(std::ceil(cy + ry)); ++y) {
    for (int x = static_cast<int>(std::floor(cx - rx)); x <= static_cast<int>(std::ceil(cx + rx)); ++x) {
      const float u = (static_cast<float>(x) + 0.5f - cx) / rx, v = (static_cast<float>(y) + 0.5f - cy) / ry;
      if (u * u + v * v <= 1.0f) set(x, y, c);
    }
  }
}

void Canvas::stamp(const IndexedImage& art, int x0, int y0, bool mirror) {
  for (int y = 0; y < art.height; ++y) {
    for (int x = 0; x < art.width; ++x) {
      const std::uint8_t c = art.at(mirror ? art.width - 1 - x : x, y);
      if (c != 0) set(x0 + x, y0 + y, c);
    }
  }
}

void Mask::polygon(const std::vector<Point>& pts, bool on) {
  if (pts.size() < 3) return;
  for (int y = 0; y < h_; ++y) {
    const float sy = static_cast<float>(y) + 0.5f;
    std::vector<float> xs;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const Point a = pts[i], b = pts[(i + 1) % pts.size()];
      // Half-open in y, so a vertex exactly on the scanline is not counted twice and crossings
      // pair up. Horizontal edges never match, which also keeps the division below from hitting
      // zero.
      if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
        xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // pixel centres x + 0.5 within [xs[i], xs[i+1])
      const int from = static_cast<int>(std::ceil(xs[i] - 0.5f));
      // Crossings at 2.0 and 5.0 give from 2 and to 4, so shapes sharing an edge neither overlap
      // nor leave a gap.
      const int to = static_cast<int>(std::ceil(xs[i + 1] - 0.5f)) - 1;
      for (int x = std::max(0, from); x <= std::min(w_ - 1, to); ++x) set(x, y, on);
    }
  }
}

// Radius 1 sets a pixel if its 3x3 neighbourhood holds a set one. Writing to a separate mask stops
// new pixels from spreading further.
Mask Mask::grown(int radius) const {
  Mask out(w_, h_);
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      bool any = false;
      for (int dy = -radius; dy <= radius && !any; ++dy) {
        for (int dx = -radius; dx <= radius && !any; ++dx) any = get(x + dx, y + dy);
      }
      out.set(x, y, any);
    }
  }
  return out;
}

Mask Mask::shifted(int dx, int dy) const {
  Mask out(w_, h_);
  for (int y = 0; y < h_; ++y) {
    // Each pixel is pulled from its source; get returns false outside the mask, so uncovered
    // borders come out clear.
    for (int x = 0; x < w_; ++x) out.set(x, y, get(x - dx, y - dy));
  }
  return out;
}

}  // namespace picgen
