// Text in 8x8 cells: glyphs into the framebuffer (modes 13 and 7) or the
// character cells (modes 0 and 12), teletype cursor and scrolling.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/cost_model.h"
#include "platform/screen/font_data.h"
#include "platform/screen/video.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace {

constexpr int kRows = 25;

bool cellMode(const ScreenState& s) { return s.mode == 0 || s.mode == 12; }

// Each glyph row's 8 bits as 8 bytes, 0xFF where the bit is set, the
// leftmost pixel (bit 7) first in memory.
struct RowMasks {
  std::uint64_t mask[256];
  constexpr RowMasks() : mask() {
    for (int bits = 0; bits < 256; ++bits)
      for (int col = 0; col < 8; ++col)
        if (bits & (0x80 >> col)) mask[bits] |= std::uint64_t{0xFF} << (8 * col);
  }
};
constexpr RowMasks kRowMasks;

// A cell row at a time: the ink where the glyph is, colour 0 elsewhere.
void drawGlyph(ScreenState& s, unsigned char c) {
  const int x0 = 8 * (s.cursorColumn - 1);
  const int y0 = 8 * (s.cursorRow - 1);
  const std::uint64_t ink = 0x0101010101010101ull * static_cast<std::uint8_t>(s.textColour);
  for (int row = 0; row < 8; ++row) {
    const std::uint8_t bits = kFont8x8[c][row];
    std::uint64_t pixels = kRowMasks.mask[bits] & ink;
    if constexpr (std::endian::native == std::endian::big) pixels = __builtin_bswap64(pixels);
    std::memcpy(&s.framebuffer[static_cast<std::size_t>((y0 + row) * kScreenWidth + x0)], &pixels, 8);
  }
}

void echoRow(const ScreenState& s) {
  const std::uint8_t* row = &s.textCells[static_cast<std::size_t>((s.cursorRow - 1) * 80)];
  int length = 80;
  while (length > 0 && (row[length - 1] == ' ' || row[length - 1] == 0)) --length;
  std::fwrite(row, 1, static_cast<std::size_t>(length), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The BIOS scroll: everything moves up one text row, the new row is blank.
void scrollUp(ScreenState& s) {
  charge(cost::kClearScreen);
  if (cellMode(s)) {
    std::memmove(s.textCells.data(), s.textCells.data() + 80, 80 * (kRows - 1));
    std::memset(s.textCells.data() + 80 * (kRows - 1), ' ', 80);
  } else {
    constexpr std::size_t rowBytes = 8 * kScreenWidth;
    std::memmove(s.framebuffer.data(), s.framebuffer.data() + rowBytes, kFramebufferSize - rowBytes);
    std::memset(s.framebuffer.data() + kFramebufferSize - rowBytes, 0, rowBytes);
  }
}

}  // namespace

namespace detail {

void endLine() {
  ScreenState& s = screen();
  if (s.mode == 0 && stdoutEchoOn()) echoRow(s);
  s.cursorColumn = 1;
  if (s.cursorRow >= kRows) {
    s.cursorRow = kRows;
    scrollUp(s);
  } else {
    ++s.cursorRow;
  }
}

void putCharacter(unsigned char c) {
  ScreenState& s = screen();
  charge(cost::kGlyph);
  if (cellMode(s))
    s.textCells[static_cast<std::size_t>((s.cursorRow - 1) * 80 + (s.cursorColumn - 1))] = c;
  else
    drawGlyph(s, c);
  if (++s.cursorColumn > textColumns()) endLine();
}

void writeText(const std::string& text, bool lineBreak) {
  for (const char c : text) putCharacter(static_cast<unsigned char>(c));
  if (lineBreak) endLine();
}

}  // namespace detail

std::string numberText(float value) {
  if (value == 0.0f) return " 0 ";
  const float magnitude = std::fabs(value);
  if (magnitude < 1e7f && magnitude == std::trunc(magnitude)) {
    // A whole number of at most 7 digits: %G prints its digits alone.
    char text[12];
    char* p = text + sizeof text;
    *--p = ' ';
    for (auto n = static_cast<std::uint32_t>(magnitude); n != 0; n /= 10) *--p = static_cast<char>('0' + n % 10);
    *--p = std::signbit(value) ? '-' : ' ';
    return std::string(p, text + sizeof text);
  }
  char digits[32];
  // %G: at most 7 significant digits, trailing zeros dropped, whole numbers
  // without a point.
  std::snprintf(digits, sizeof digits, "%.7G", static_cast<double>(std::fabs(value)));
  std::string body = digits;
  // The shortest form of a fraction has no leading zero: ".5".
  if (body.size() > 1 && body[0] == '0' && body[1] == '.') body.erase(0, 1);
  return (std::signbit(value) ? "-" : " ") + body + " ";
}

void printText(const std::string& text, bool lineBreak) {
  checkPoint();
  charge(cost::kCall);
  detail::writeText(text, lineBreak);
}

void printNumber(float value, bool lineBreak) {
  checkPoint();
  charge(cost::kCall);
  detail::writeText(numberText(value), lineBreak);
}

}  // namespace pc
