// putSprite: a sprite array from a sprite buffer onto the screen.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/cost_model.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace {

// One row of an overwrite. Sprite rows are short (the enemy is 10 pixels):
// plain overlapping moves beat a library call per row.
inline void copyRow(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (n >= 64) {
    std::memcpy(dst, src, n);
    return;
  }
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
    if (i < n) std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

}  // namespace

void putSprite(Coord x, Coord y, const SpriteBuffer& sprite, PutAction action) {
  checkPoint();
  charge(cost::kCall + cost::kSpriteSetup);
  detail::requireGraphicsMode();
  // Only bytes that the file really supplied exist; a header that claims
  // more draws what there is.
  const std::size_t available = std::min(sprite.loaded, kSpriteBufferSize);
  if (available < 4) return;
  const std::uint8_t* b = sprite.bytes.data();
  // Width is given in bits, 8 per pixel; a count that is not a multiple of 8
  // drops the partial pixel (rounds down).
  const std::int64_t w = (b[0] | (b[1] << 8)) / 8;
  const std::int64_t h = b[2] | (b[3] << 8);
  if (w == 0 || h == 0) return;
  const std::int64_t pixels = static_cast<std::int64_t>(available) - 4;
  const std::uint8_t* data = b + 4;

  // Clip the rectangle at all four edges; rows past the supplied bytes end it.
  const std::int64_t x0 = x.v, y0 = y.v;
  const std::int64_t colFirst = std::max<std::int64_t>(0, -x0);
  const std::int64_t colLast = std::min<std::int64_t>(w - 1, kScreenWidth - 1 - x0);
  const std::int64_t rowFirst = std::max<std::int64_t>(0, -y0);
  const std::int64_t rowLast = std::min<std::int64_t>(h - 1, kScreenHeight - 1 - y0);
  if (colFirst > colLast || rowFirst > rowLast) return;

  std::uint8_t* fb = detail::screen().framebuffer.data();
  std::int64_t drawn = 0;
  for (std::int64_t row = rowFirst; row <= rowLast; ++row) {
    const std::int64_t start = row * w + colFirst;
    if (start >= pixels) break;
    const std::int64_t end = std::min(row * w + colLast + 1, pixels);
    const std::uint8_t* src = data + start;
    std::uint8_t* dst = fb + (y0 + row) * kScreenWidth + x0 + colFirst;
    const std::int64_t n = end - start;
    if (action == PutAction::Xor)
      for (std::int64_t i = 0; i < n; ++i) dst[i] ^= src[i];
    else
      copyRow(dst, src, static_cast<std::size_t>(n));
    drawn += n;
  }
  charge(cost::kSpritePixel * drawn);
}

}  // namespace pc
