// base.joo: the launch base. The ship waits on a pad at the top of a tall
// launch tower (its corner at 200, 19), rises to y 12 and slides off to the
// right along the top; everything it passes is painted black, so that strip
// of sky is black already.
#include <algorithm>
#include <cmath>

#include "tools/picgen/common.h"
#include "tools/picgen/scenes.h"

namespace picgen {
namespace {

constexpr int kHorizon = 128;

// The ship's path: rows 10-24 right of x 198 stay plain black.
bool onShipPath(int x, int y) { return x >= 190 && y <= 27; }

void sky(Canvas& c) {
  const std::vector<std::uint8_t> dusk = {0, 0, 176, 104, 200, 128, 152, 134, 160};
  for (int y = 0; y < kHorizon; ++y) {
    const float t = std::pow(static_cast<float>(y) / kHorizon, 1.6f);
    for (int x = 0; x < c.width(); ++x) {
      if (onShipPath(x, y)) continue;
      c.set(x, y, ramp(x, y, std::round(t * 16) / 16, dusk));
    }
  }
  Random random(5);
  scatterStars(c, random, 260, [&](int x, int y) {
    return y < 80 && !onShipPath(x - 3, y - 3) && !onShipPath(x + 3, y + 3) && (c.get(x, y) == 0 || c.get(x, y) == 176);
  });
  // a crescent moon: a lit disc with the sky's own colours laid over most
  // of it from the right
  const std::vector<std::uint8_t> pale = {200, 224, 152, 154, 82, 15};
  Canvas moon(c.width(), c.height());
  litSphere(moon, 62, 46, 15, -0.8f, -0.3f, 0.5f, [&](int x, int y, float light, float, float) {
    return ramp(x, y, 0.25f + light * 0.75f, pale);
  });
  for (int y = 30; y < 63; ++y) {
    for (int x = 46; x < 79; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - 68.5f, dy = static_cast<float>(y) + 0.5f - 43.5f;
      if (moon.get(x, y) && dx * dx + dy * dy > 13.5f * 13.5f) c.set(x, y, moon.get(x, y));
    }
  }
}

// A ridge line by midpoint displacement.
std::vector<float> ridge(int width, float base, float rough, std::uint32_t seed) {
  std::vector<float> h(static_cast<std::size_t>(width), base);
  Random random(seed);
  int step = 64;
  std::vector<float> pts(static_cast<std::size_t>(width / step + 2), base);
  for (auto& p : pts) p = base + random.between(-rough, rough);
  for (int x = 0; x < width; ++x) {
    const int i = x / step;
    const float t = static_cast<float>(x % step) / static_cast<float>(step);
    h[static_cast<std::size_t>(x)] = pts[static_cast<std::size_t>(i)] * (1 - t) + pts[static_cast<std::size_t>(i + 1)] * t;
  }
  float amp = rough * 0.5f;
  for (int s = step / 2; s >= 1; s /= 2, amp *= 0.55f) {
    for (int x = 0; x < width; ++x) {
      h[static_cast<std::size_t>(x)] += amp * (valueNoise(static_cast<float>(x) / static_cast<float>(s), 0.5f, seed + static_cast<std::uint32_t>(s)) - 0.5f);
    }
  }
  return h;
}

void land(Canvas& c) {
  const auto far = ridge(c.width(), 104, 14, 11);
  const auto near = ridge(c.width(), 122, 8, 23);
  for (int x = 0; x < c.width(); ++x) {
    for (int y = static_cast<int>(far[static_cast<std::size_t>(x)]); y < c.height(); ++y) {
      c.set(x, y, ditherMix(x, y, static_cast<float>(y - static_cast<int>(far[static_cast<std::size_t>(x)])) / 30.0f, 201, 225));
    }
    // the sunlit crest of the far range
    c.set(x, static_cast<int>(far[static_cast<std::size_t>(x)]), 154);
    for (int y = static_cast<int>(near[static_cast<std::size_t>(x)]); y < c.height(); ++y) {
      c.set(x, y, ditherMix(x, y, 0.3f, 200, 224));
    }
    c.set(x, static_cast<int>(near[static_cast<std::size_t>(x)]), 226);
  }
  // the plain: rock colours growing lighter towards the viewer
  const std::vector<std::uint8_t> ground = {224, 225, 232, 233, 20, 161, 162};
  for (int y = 136; y < c.height(); ++y) {
    const float t = static_cast<float>(y - 136) / 64.0f;
    for (int x = 0; x < c.width(); ++x) {
      const float n = fractalNoise(static_cast<float>(x) / 20.0f, static_cast<float>(y) / 6.0f, 31, 3);
      c.set(x, y, ramp(x, y, t * 0.75f + (n - 0.5f) * 0.35f, ground));
    }
  }
  // craters
  Random random(77);
  for (int i = 0; i < 9; ++i) {
    const float cx = random.between(0, 320), cy = random.between(150, 198);
    const float rx = random.between(5, 14) * (0.6f + (cy - 140) / 60), ry = rx * 0.3f;
    if ((cx > 150 && cx < 260) || cy > 186) continue;  // keep the apron and the road clear
    c.ellipse(cx, cy, rx, ry, 225);
    c.ellipse(cx + 1, cy + 0.5f, rx * 0.8f, ry * 0.7f, 224);
  }
}

void dome(Canvas& c, float cx, float by, float r) {
  const std::vector<std::uint8_t> shade = {18, 20, 22, 24, 26, 28, 30};
  litSphere(c, cx, by, r, -0.6f, -0.7f, 0.4f, [&](int x, int y, float light, float, float) {
    if (static_cast<float>(y) > by) return c.get(x, y);
    return ramp(x, y, light, shade);
  });
  // a lit band of windows round the dome
  const int wy = static_cast<int>(by - r * 0.35f);
  for (int x = static_cast<int>(cx - r * 0.8f); x <= static_cast<int>(cx + r * 0.8f); x += 3) c.set(x, wy, 44);
  c.hline(static_cast<int>(cx - r - 1), static_cast<int>(cx + r + 1), static_cast<int>(by), 19);
}

void block(Canvas& c, int x1, int y1, int x2, int y2, std::uint8_t face, std::uint8_t side, std::uint8_t top, bool windows) {
  c.fillRect(x1, y1, x2, y2, face);
  c.vline(x2 + 1, y1 + 1, y2, side);
  c.vline(x2 + 2, y1 + 2, y2, side);
  c.hline(x1, x2, y1, top);
  if (windows) {
    for (int y = y1 + 3; y < y2 - 1; y += 4) {
      for (int x = x1 + 2; x < x2 - 1; x += 4) c.set(x, y, (x * 7 + y * 3) % 5 ? 44 : 14);
    }
  }
}

void tower(Canvas& c) {
  // a tapering lattice from the ground (y 168) up to the pad (y 25)
  const int foot = 168, top = 27;
  auto left = [&](int y) { return 199.0f - 13.0f * static_cast<float>(y - top) / static_cast<float>(foot - top); };
  auto right = [&](int y) { return 210.0f + 13.0f * static_cast<float>(y - top) / static_cast<float>(foot - top); };
  for (int y = top; y <= foot; ++y) {
    c.set(static_cast<int>(left(y)), y, 23);
    c.set(static_cast<int>(left(y)) + 1, y, 20);
    c.set(static_cast<int>(right(y)), y, 20);
    c.set(static_cast<int>(right(y)) - 1, y, 18);
  }
  // cross bracing in bays of 12 rows
  for (int y = top + 3; y + 12 <= foot; y += 12) {
    const int l0 = static_cast<int>(left(y)) + 1, r0 = static_cast<int>(right(y)) - 1;
    const int l1 = static_cast<int>(left(y + 12)) + 1, r1 = static_cast<int>(right(y + 12)) - 1;
    c.line(l0, y, r1, y + 12, 19);
    c.line(r0, y, l1, y + 12, 19);
    c.hline(l0, r0, y, 22);
  }
  // warning lights up the tower's edges
  for (int y = top + 16; y < foot - 10; y += 24) {
    c.set(static_cast<int>(left(y)) - 1, y, 12);
    c.set(static_cast<int>(right(y)) + 1, y, 12);
  }
  // the pad: a platform with a lip and warning lights
  c.fillRect(193, 25, 216, 26, 25);
  c.hline(193, 216, 25, 28);
  c.hline(194, 215, 27, 19);
  c.set(193, 24, 40);
  c.set(216, 24, 40);
  // the service gantry beside the pad, left of the ship's path
  c.fillRect(186, 14, 188, 40, 21);
  c.vline(186, 14, 40, 24);
  for (int y = 16; y < 40; y += 5) c.line(186, y, 188, y + 3, 18);
  c.hline(189, 197, 20, 23);  // the umbilical arm reaching toward the ship
  c.set(186, 13, 12);          // beacon
  c.set(185, 13, 4);
  c.set(187, 13, 4);
  // the concrete apron at the foot
  c.fillRect(172, 166, 238, 171, 22);
  c.hline(172, 238, 166, 26);
  c.hline(174, 236, 171, 19);
}

void base(Canvas& c) {
  dome(c, 70, 160, 18);
  dome(c, 104, 163, 10);
  block(c, 124, 140, 150, 165, 21, 18, 25, true);   // control block
  block(c, 131, 128, 142, 139, 22, 18, 26, true);   // its tower
  c.vline(136, 116, 127, 24);                        // mast
  c.set(136, 115, 12);
  block(c, 238, 146, 286, 166, 20, 18, 24, false);  // hangar
  for (int x = 242; x < 284; x += 3) c.vline(x, 149, 165, 19);
  c.fillRect(252, 154, 272, 166, 0);  // open doors, dark inside
  c.fillRect(254, 156, 270, 166, 176);
  // fuel tanks
  for (int i = 0; i < 3; ++i) {
    const int x = 292 + i * 9;
    c.fillRect(x, 152, x + 6, 166, 24);
    c.vline(x, 152, 166, 27);
    c.vline(x + 6, 152, 166, 20);
    c.hline(x + 1, x + 5, 151, 26);
    c.hline(x, x + 6, 158, 42);
  }
  // a road with lamps toward the tower
  for (int x = 0; x < 172; ++x) {
    const int y = 178;
    c.set(x, y, 20);
    c.set(x, y + 1, 23);
    c.set(x, y + 2, 20);
    if (x % 12 == 6) c.set(x, y - 1, 44);
  }
  c.hline(238, 319, 179, 20);
  c.hline(238, 319, 180, 23);
  c.hline(238, 319, 181, 20);
  for (int x = 244; x < 320; x += 12) c.set(x, 178, 44);
}

void foreground(Canvas& c) {
  // rocks in the foreground, lit from the left
  Random random(404);
  const std::vector<std::uint8_t> rock = {224, 232, 20, 162, 23, 26};
  for (int i = 0; i < 11; ++i) {
    const float cx = random.between(4, 316), cy = random.between(186, 197);
    if (cx > 160 && cx < 250) continue;
    const float r = random.between(2, 5);
    litSphere(c, cx, cy, r, -0.8f, -0.5f, 0.3f, [&](int x, int y, float light, float, float v) {
      return v > 0.45f ? std::uint8_t{224} : ramp(x, y, light, rock);
    });
  }
  // a fuel truck on its way to the tower
  const int tx = 84, ty = 173;
  c.fillRect(tx, ty, tx + 15, ty + 3, 24);      // tank
  c.hline(tx, tx + 15, ty, 27);
  c.hline(tx + 2, tx + 13, ty + 2, 42);        // hazard stripe
  c.fillRect(tx + 16, ty + 1, tx + 20, ty + 3, 12);  // cab
  c.set(tx + 19, ty + 1, 53);                  // windscreen
  c.set(tx + 20, ty + 3, 44);                  // headlight
  for (int wx : {tx + 2, tx + 8, tx + 13, tx + 18}) c.set(wx, ty + 4, 18);
}

}  // namespace

datakit::IndexedImage drawBasePicture(const std::string&) {
  Canvas c(320, 200);
  sky(c);
  land(c);
  base(c);
  foreground(c);
  tower(c);
  // the ship's path stays black: anything drawn across it is taken back
  for (int y = 10; y <= 24; ++y) {
    for (int x = 198; x <= 319; ++x) c.set(x, y, 0);
  }
  return c.image();
}

}  // namespace picgen
