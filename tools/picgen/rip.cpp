// rip.joo: the game-over picture. The ship lies broken on a small asteroid
// beside a gravestone, under a dying red sun. The text row where "Game
// Over" is printed (x 112-183, y 176-183) and a margin round it stay black.
#include <cmath>

#include "tools/picgen/common.h"
#include "tools/picgen/scenes.h"

namespace picgen {
namespace {

bool nearText(int x, int y) { return x >= 96 && x <= 199 && y >= 164 && y <= 195; }

void sun(Canvas& c) {
  // a swollen red sun cut by the top-left corner, with a faint corona
  const float cx = 40, cy = 18, r = 46;
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 120; ++x) {
      const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d > r && d < r + 10) {
        const float t = 1 - (d - r) / 10;
        if (ditherOn(x, y, static_cast<int>(t * t * 9))) c.set(x, y, 184);
      }
    }
  }
  const std::vector<std::uint8_t> red = {184, 112, 136, 4, 40, 64, 65, 89};
  litSphere(c, cx, cy, r, 0.0f, 0.0f, 1.0f, [&](int x, int y, float light, float u, float v) {
    const float spots = fractalNoise(u * 4 + 9, v * 4, 53, 4);
    return ramp(x, y, light * 0.75f + (spots - 0.5f) * 0.5f, red);
  });
}

void asteroid(Canvas& c, std::vector<int>& surface) {
  // an irregular lump lit by the sun from the upper left
  const float cx = 160, cy = 130, rx = 70, ry = 38;
  const std::vector<std::uint8_t> rock = {0, 224, 200, 232, 209, 20, 161, 162, 23, 26};
  surface.assign(320, 999);
  for (int y = 80; y < 172; ++y) {
    for (int x = 60; x < 270; ++x) {
      const float u = (static_cast<float>(x) - cx) / rx, v = (static_cast<float>(y) - cy) / ry;
      const float ang = std::atan2(v, u);
      const float edge = 1.0f + 0.09f * std::sin(ang * 5 + 1) + 0.07f * std::sin(ang * 11 + 2) +
                         0.16f * (fractalNoise(ang * 3 + 5, 0.5f, 61, 3) - 0.5f);
      const float d = std::sqrt(u * u + v * v);
      if (d > edge) continue;
      const float depth = std::sqrt(std::fmax(0.0f, 1 - (d / edge) * (d / edge)));
      const float light = std::fmax(0.0f, -0.55f * u - 0.6f * v + 0.5f * depth);
      const float grain = fractalNoise(static_cast<float>(x) / 9, static_cast<float>(y) / 5, 67, 3);
      c.set(x, y, ramp(x, y, light * 0.9f + (grain - 0.5f) * 0.3f, rock));
      if (y < surface[static_cast<std::size_t>(x)]) surface[static_cast<std::size_t>(x)] = y;
    }
  }
  // craters
  for (auto [x, y, r] : {std::array<float, 3>{120, 128, 7}, {196, 138, 5}, {150, 146, 4}, {222, 126, 4}}) {
    c.ellipse(x, y, r, r * 0.45f, 224);
    c.ellipse(x + 0.8f, y + 0.6f, r * 0.75f, r * 0.3f, 0);
    c.hline(static_cast<int>(x - r * 0.5f), static_cast<int>(x + r * 0.6f), static_cast<int>(y + r * 0.45f), 161);
  }
}

void gravestone(Canvas& c, int x0, int ground) {
  // a rounded slab with a cross, leaning slightly
  const int w = 16, h = 22, top = ground - h;
  for (int y = top; y <= ground; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const float dx = static_cast<float>(x - x0) - (w - 1) / 2.0f, dy = static_cast<float>(y - (top + w / 2));
      if (y < top + w / 2 && dx * dx + dy * dy > (w / 2.0f) * (w / 2.0f)) continue;
      const bool litEdge = x == x0 || (y < top + w / 2 && dx < 0 && dx * dx + dy * dy > (w / 2.0f - 1.3f) * (w / 2.0f - 1.3f));
      const bool darkEdge = x == x0 + w - 1;
      c.set(x, y, litEdge ? 28 : darkEdge ? 20 : ditherMix(x, y, static_cast<float>(y - top) / h, 25, 23));
    }
  }
  // the engraved cross
  const int cx = x0 + w / 2;
  c.vline(cx, top + 4, top + 15, 19);
  c.vline(cx + 1, top + 4, top + 15, 27);
  c.hline(cx - 3, cx + 4, top + 7, 19);
  c.hline(cx - 3, cx + 4, top + 8, 27);
  c.hline(x0 - 2, x0 + w + 1, ground + 1, 20);
}

void wreck(Canvas& c, const datakit::IndexedImage& hero, const std::vector<int>& surface) {
  // The ship broken in two: the nose half dug in, the tail half thrown back.
  const int cut = 22;
  datakit::IndexedImage tail(cut, hero.height), nose(hero.width - cut, hero.height);
  for (int y = 0; y < hero.height; ++y) {
    for (int x = 0; x < hero.width; ++x) {
      (x < cut ? tail.at(x, y) : nose.at(x - cut, y)) = hero.at(x, y);
    }
  }
  // the broken edges: dark, jagged
  for (int y = 0; y < hero.height; ++y) {
    if (tail.at(cut - 1, y)) tail.at(cut - 1, y) = (y % 3) ? 18 : 0;
    if (nose.at(0, y)) nose.at(0, y) = (y % 2) ? 18 : 184;
  }
  // each piece tilted by shifting its columns: the nose dug in, the tail
  // tipped back
  auto tilted = [&](const datakit::IndexedImage& art, int x0, int y0, float slope) {
    for (int x = 0; x < art.width; ++x) {
      const int dy = static_cast<int>(std::lround(static_cast<float>(x) * slope));
      for (int y = 0; y < art.height; ++y) {
        if (art.at(x, y)) c.set(x0 + x, y0 + y + dy, art.at(x, y));
      }
    }
  };
  const int noseX = 184, noseY = surface[192] - nose.height + 1;
  tilted(nose, noseX, noseY, 0.3f);
  const int tailX = 126, tailY = surface[136] - tail.height + 7;
  tilted(tail, tailX, tailY, -0.25f);
  // flames licking out of both broken ends
  const std::uint8_t fire[] = {15, 44, 43, 42, 41, 40, 112};
  for (auto [fx, fy, dir] : {std::array<int, 3>{noseX - 1, noseY + 7, -1}, {tailX + cut, tailY + 2, 1}}) {
    for (int k = 0; k < 7; ++k) {
      const int len = 5 - std::abs(k - 3);
      for (int j = 0; j < len; ++j) c.set(fx + dir * j, fy + k - 3 - j / 2, fire[std::min(6, j + std::abs(k - 3))]);
    }
  }
  // scorch marks and embers where the pieces came down
  for (int x = 128; x < 232; ++x) {
    const int y = surface[static_cast<std::size_t>(x)];
    if (y > 200) continue;
    if ((x * 13) % 7 < 3) c.set(x, y, 0);
    if ((x * 29) % 23 == 0) c.set(x, y - 1, 42);
  }
  // smoke rising and drifting right
  Random random(8);
  for (auto [sx, sy] : {std::array<int, 2>{noseX + 2, noseY + 2}, {tailX + cut - 2, tailY + 5}}) {
    for (int i = 0; i < 10; ++i) {
      const float px = static_cast<float>(sx) + static_cast<float>(i) * 3.2f + random.between(-1, 1);
      const float py = static_cast<float>(sy) - static_cast<float>(i) * 4.0f;
      const float r = 1.5f + static_cast<float>(i) * 0.55f;
      for (int y = static_cast<int>(py - r); y <= static_cast<int>(py + r); ++y) {
        for (int x = static_cast<int>(px - r); x <= static_cast<int>(px + r); ++x) {
          const float dx = static_cast<float>(x) - px, dy = static_cast<float>(y) - py;
          if (dx * dx + dy * dy > r * r) continue;
          const int fade = 12 - i;
          if (ditherOn(x, y, fade)) c.set(x, y, i < 2 ? 22 : (dx + dy < 0 ? 21 : 19));
        }
      }
    }
  }
  // debris drifting off into space
  for (int i = 0; i < 26; ++i) {
    const int x = random.range(110, 280), y = random.range(60, 120);
    if (c.get(x, y) == 0) c.set(x, y, static_cast<std::uint8_t>(random.range(0, 2) ? 22 : 25));
  }
}

}  // namespace

datakit::IndexedImage drawWreckPicture(const std::string& artDir) {
  Canvas c(320, 200);
  Random random(1313);
  scatterStars(c, random, 300, [&](int x, int y) { return !nearText(x, y); });
  sun(c);
  std::vector<int> surface;
  asteroid(c, surface);
  gravestone(c, 100, surface[108] + 2);
  wreck(c, loadArt(artDir, "hero"), surface);
  for (int y = 164; y <= 195; ++y) {
    for (int x = 96; x <= 199; ++x) c.set(x, y, 0);
  }
  return c.image();
}

}  // namespace picgen
