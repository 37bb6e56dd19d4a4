// Pixels, lines, boxes and circles in mode 13, clipped silently.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace {

using i64 = std::int64_t;
// Line set-up works on products of two screen-sized spans of saturated ints.
__extension__ typedef __int128 i128;

constexpr i64 kMaxX = kScreenWidth - 1;
constexpr i64 kMaxY = kScreenHeight - 1;

inline void plot(std::uint8_t* fb, i64 x, i64 y, std::uint8_t colour) {
  if (x >= 0 && x <= kMaxX && y >= 0 && y <= kMaxY) fb[y * kScreenWidth + x] = colour;
}

i64 ceilDiv(i128 n, i128 d) {  // d > 0, n >= 0
  return static_cast<i64>((n + d - 1) / d);
}

// One row of a box. Short rows (the game's erase boxes) take plain
// overlapping stores: the string instruction that an inlined memset of a
// bounded size becomes costs more to start than such a row takes.
inline void fillRow(std::uint8_t* p, std::size_t n, std::uint8_t c) {
  if (n >= 64) {
    std::memset(p, c, n);
    return;
  }
  const std::uint64_t pattern = 0x0101010101010101ull * c;
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(p + i, &pattern, 8);
    if (i < n) std::memcpy(p + n - 8, &pattern, 8);
  } else if (n >= 4) {
    std::memcpy(p, &pattern, 4);
    std::memcpy(p + n - 4, &pattern, 4);
  } else if (n >= 2) {
    std::memcpy(p, &pattern, 2);
    std::memcpy(p + n - 2, &pattern, 2);
  } else if (n == 1) {
    *p = c;
  }
}

// Bresenham's line, both ends included. Pixel i of the major axis (0..A)
// sits at minor offset floor((2iB + A) / 2A), so the on-screen run can be
// found directly and walked alone: clipping never moves a pixel, and a line
// with ends far off the screen costs no more than its visible part.
// Returns the number of pixels drawn.
i64 line(i64 x1, i64 y1, i64 x2, i64 y2, std::uint8_t colour) {
  std::uint8_t* fb = detail::screen().framebuffer.data();
  const i64 dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) {
    plot(fb, x1, y1, colour);
    return (x1 >= 0 && x1 <= kMaxX && y1 >= 0 && y1 <= kMaxY) ? 1 : 0;
  }
  const bool steep = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx);
  const i64 a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
  const i64 da = steep ? dy : dx, db = steep ? dx : dy;
  const i64 sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
  const i64 A = da < 0 ? -da : da, B = db < 0 ? -db : db;
  const i64 aMax = steep ? kMaxY : kMaxX, bMax = steep ? kMaxX : kMaxY;

  // Steps whose major coordinate is on the screen.
  i64 lo = sa > 0 ? -a1 : a1 - aMax;
  i64 hi = sa > 0 ? aMax - a1 : a1;
  lo = std::max<i64>(lo, 0);
  hi = std::min<i64>(hi, A);
  // Minor offsets q that keep the minor coordinate on the screen.
  const i64 qlo = sb > 0 ? -b1 : b1 - bMax;
  const i64 qhi = sb > 0 ? bMax - b1 : b1;
  if (qhi < 0) return 0;
  if (B == 0) {
    if (qlo > 0) return 0;
  } else {
    if (qlo > 0) lo = std::max(lo, ceilDiv(static_cast<i128>(2 * qlo - 1) * A, static_cast<i128>(2) * B));
    hi = std::min(hi, ceilDiv(static_cast<i128>(2 * qhi + 1) * A, static_cast<i128>(2) * B) - 1);
  }
  if (lo > hi) return 0;

  if (B == 0 && !steep) {  // a row: one block fill
    const i64 first = sa > 0 ? a1 + lo : a1 - hi;
    fillRow(fb + b1 * kScreenWidth + first, static_cast<std::size_t>(hi - lo + 1), colour);
    return hi - lo + 1;
  }
  // Pointer steps along the major axis, and along the minor one when the
  // error term carries over.
  const auto majorStep = static_cast<std::ptrdiff_t>(steep ? sa * kScreenWidth : sa);
  const auto minorStep = static_cast<std::ptrdiff_t>(steep ? sb : sb * kScreenWidth);
  if (B == 0) {  // a column: one step per pixel, four a pass
    auto at = static_cast<std::ptrdiff_t>(steep ? (a1 + sa * lo) * kScreenWidth + b1 : b1 * kScreenWidth + a1 + sa * lo);
    i64 count = hi - lo + 1;
    for (; count >= 4; count -= 4, at += 4 * majorStep) {
      fb[at] = colour;
      fb[at + majorStep] = colour;
      fb[at + 2 * majorStep] = colour;
      fb[at + 3 * majorStep] = colour;
    }
    for (; count > 0; --count, at += majorStep) fb[at] = colour;
    return hi - lo + 1;
  }
  const i128 n = static_cast<i128>(2) * lo * B + A;
  const i64 twoA = 2 * A, twoB = 2 * B;
  const i64 q = static_cast<i64>(n / twoA);
  const i64 r = static_cast<i64>(n % twoA);
  const i64 a = a1 + sa * lo, b = b1 + sb * q;
  auto at = static_cast<std::ptrdiff_t>(steep ? a * kScreenWidth + b : b * kScreenWidth + a);
  // The error term kept below zero (r - 2A) so that its own add decides the
  // carry; four pixels a pass.
  i64 e = r - twoA;
  auto step = [&] {
    fb[at] = colour;
    at += majorStep;
    e += twoB;
    if (e >= 0) {
      e -= twoA;
      at += minorStep;
    }
  };
  i64 count = hi - lo + 1;
  for (; count >= 4; count -= 4) {
    step();
    step();
    step();
    step();
  }
  for (; count > 0; --count) step();
  return hi - lo + 1;
}

inline std::uint8_t colourByte(Colour c) { return static_cast<std::uint8_t>(c.v & 0xFF); }


}  // namespace

void drawLine(Coord x1, Coord y1, Coord x2, Coord y2, Colour colour) {
  checkPoint();
  charge(cost::kCall + cost::kLineSetup);
  detail::requireGraphicsMode();
  charge(cost::kLinePixel * line(x1.v, y1.v, x2.v, y2.v, colourByte(colour)));
}

void drawBox(Coord x1, Coord y1, Coord x2, Coord y2, Colour colour) {
  checkPoint();
  charge(cost::kCall + 4 * cost::kLineSetup);
  detail::requireGraphicsMode();
  const std::uint8_t c = colourByte(colour);
  i64 pixels = line(x1.v, y1.v, x2.v, y1.v, c);
  pixels += line(x1.v, y2.v, x2.v, y2.v, c);
  pixels += line(x1.v, y1.v, x1.v, y2.v, c);
  pixels += line(x2.v, y1.v, x2.v, y2.v, c);
  charge(cost::kLinePixel * pixels);
}

void fillBox(Coord x1, Coord y1, Coord x2, Coord y2, Colour colour) {
  checkPoint();
  charge(cost::kCall + cost::kFillSetup);
  detail::requireGraphicsMode();
  const i64 left = std::max<i64>(std::min(x1.v, x2.v), 0);
  const i64 right = std::min<i64>(std::max(x1.v, x2.v), kMaxX);
  const i64 top = std::max<i64>(std::min(y1.v, y2.v), 0);
  const i64 bottom = std::min<i64>(std::max(y1.v, y2.v), kMaxY);
  if (left > right || top > bottom) return;
  std::uint8_t* fb = detail::screen().framebuffer.data();
  const auto width = static_cast<std::size_t>(right - left + 1);
  for (i64 y = top; y <= bottom; ++y) fillRow(fb + y * kScreenWidth + left, width, colourByte(colour));
  charge(cost::kFillPixel * static_cast<i64>(width) * (bottom - top + 1));
}

void drawCircle(Coord x, Coord y, float radius, Colour colour) {
  checkPoint();
  charge(cost::kCall);
  detail::requireGraphicsMode();
  const int r = roundHalfEven(radius);
  if (std::isnan(radius) || r < 0 || r > 32767)
    raise(errors::kIllegalFunctionCall, "circle radius " + std::to_string(r));
  std::uint8_t* fb = detail::screen().framebuffer.data();
  const std::uint8_t c = colourByte(colour);
  const i64 cx = x.v, cy = y.v;
  // The screen's pixels are taller than wide: vertical offsets are squeezed.
  auto squeeze = [](i64 v) { return (v * 213 + 128) / 256; };
  i64 px = r, py = 0, d = 1 - r, points = 0;
  do {
    const i64 sx = squeeze(px), sy = squeeze(py);
    plot(fb, cx + px, cy + sy, c);
    plot(fb, cx - px, cy + sy, c);
    plot(fb, cx + px, cy - sy, c);
    plot(fb, cx - px, cy - sy, c);
    plot(fb, cx + py, cy + sx, c);
    plot(fb, cx - py, cy + sx, c);
    plot(fb, cx + py, cy - sx, c);
    plot(fb, cx - py, cy - sx, c);
    points += 8;
    if (d >= 0) {
      d += 2 - 2 * px;
      --px;
    }
    d += 2 * py + 3;
    ++py;
  } while (py < px);
  charge(cost::kCirclePoint * points);
}

}  // namespace pc
