// putSprite: a sprite array from a sprite buffer onto the screen.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "formats/block_image.h"
#include "platform/cost_model.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace {

// Rows of an overwrite, n bytes each, the way to copy one chosen once for
// the whole sprite. Sprite rows are short (the enemy is 10 pixels): plain
// overlapping moves beat a library call per row.
template <class CopyRow>
inline void copyRows(std::uint8_t* dst, const std::uint8_t* src, std::int64_t rows, std::int64_t srcPitch,
                     CopyRow copyRow) {
  for (std::int64_t r = 0; r < rows; ++r, dst += kScreenWidth, src += srcPitch) copyRow(dst, src);
}

inline void overwriteRows(std::uint8_t* dst, const std::uint8_t* src, std::int64_t rows, std::int64_t srcPitch,
                   std::size_t n) {
  if (n >= 64) {
    copyRows(dst, src, rows, srcPitch, [n](std::uint8_t* d, const std::uint8_t* s) { std::memcpy(d, s, n); });
  } else if (n > 48) {  // four 16-byte moves, the last one overlapping
    copyRows(dst, src, rows, srcPitch, [n](std::uint8_t* d, const std::uint8_t* s) {
      std::memcpy(d, s, 16);
      std::memcpy(d + 16, s + 16, 16);
      std::memcpy(d + 32, s + 32, 16);
      std::memcpy(d + n - 16, s + n - 16, 16);
    });
  } else if (n > 32) {
    copyRows(dst, src, rows, srcPitch, [n](std::uint8_t* d, const std::uint8_t* s) {
      std::memcpy(d, s, 16);
      std::memcpy(d + 16, s + 16, 16);
      std::memcpy(d + n - 16, s + n - 16, 16);
    });
  } else if (n >= 16) {
    copyRows(dst, src, rows, srcPitch, [n](std::uint8_t* d, const std::uint8_t* s) {
      std::memcpy(d, s, 16);
      std::memcpy(d + n - 16, s + n - 16, 16);
    });
  } else if (n >= 8) {
    copyRows(dst, src, rows, srcPitch, [n](std::uint8_t* d, const std::uint8_t* s) {
      std::memcpy(d, s, 8);
      std::memcpy(d + n - 8, s + n - 8, 8);
    });
  } else if (n >= 4) {
    copyRows(dst, src, rows, srcPitch, [n](std::uint8_t* d, const std::uint8_t* s) {
      std::memcpy(d, s, 4);
      std::memcpy(d + n - 4, s + n - 4, 4);
    });
  } else {
    copyRows(dst, src, rows, srcPitch, [n](std::uint8_t* d, const std::uint8_t* s) {
      for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
    });
  }
}

// Rows of an exclusive-or, eight bytes at a time (no overlap: each byte
// must be taken exactly once), then the rest.
inline void xorRows(std::uint8_t* dst, const std::uint8_t* src, std::int64_t rows, std::int64_t srcPitch, std::size_t n) {
  copyRows(dst, src, rows, srcPitch, [n](std::uint8_t* d, const std::uint8_t* s) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t a = 0, b = 0;
      std::memcpy(&a, d + i, 8);
      std::memcpy(&b, s + i, 8);
      a ^= b;
      std::memcpy(d + i, &a, 8);
    }
    for (; i < n; ++i) d[i] ^= s[i];
  });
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
  const formats::SpriteHeader header = formats::decodeSpriteHeader(std::span<const std::uint8_t, 4>(b, 4));
  const std::int64_t w = header.widthBits / 8;
  const std::int64_t h = header.height;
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

  // Whole rows while the supplied bytes reach each row's last column; then
  // at most one row cut short by the end of the bytes. Both go through one
  // put, so that the row copy is inlined once.
  struct Run {
    std::int64_t row, rows, n;
  };
  Run runs[2];
  int count = 0;
  const std::int64_t width = colLast - colFirst + 1;
  std::int64_t lastWhole = rowLast;  // the usual case: every byte is there
  if (pixels < w * h) {
    const std::int64_t reach = pixels - colLast - 1;
    lastWhole = reach < 0 ? rowFirst - 1 : std::min(rowLast, reach / w);
  }
  if (lastWhole >= rowFirst) runs[count++] = Run{rowFirst, lastWhole - rowFirst + 1, width};
  const std::int64_t cut = std::max(lastWhole + 1, rowFirst);
  if (cut <= rowLast) {
    const std::int64_t start = cut * w + colFirst;
    if (start < pixels) runs[count++] = Run{cut, 1, std::min(cut * w + colLast + 1, pixels) - start};
  }
  std::uint8_t* fb = detail::screen().framebuffer.data();
  std::int64_t drawn = 0;
  for (int k = 0; k < count; ++k) {
    const Run& r = runs[k];
    const std::uint8_t* src = data + r.row * w + colFirst;
    std::uint8_t* dst = fb + (y0 + r.row) * kScreenWidth + x0 + colFirst;
    if (action == PutAction::Xor) xorRows(dst, src, r.rows, w, static_cast<std::size_t>(r.n));
    else overwriteRows(dst, src, r.rows, w, static_cast<std::size_t>(r.n));
    drawn += r.rows * r.n;
  }
  charge(cost::kSpritePixel * drawn);
}

}  // namespace pc
