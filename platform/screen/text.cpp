// Text in 8x8 cells: glyphs into the framebuffer (modes 13 and 7) or the
// character cells (modes 0 and 12), teletype cursor and scrolling.
#include <cmath>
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

void drawGlyph(ScreenState& s, unsigned char c) {
  const int x0 = 8 * (s.cursorColumn - 1);
  const int y0 = 8 * (s.cursorRow - 1);
  const auto ink = static_cast<std::uint8_t>(s.textColour);
  for (int row = 0; row < 8; ++row) {
    const std::uint8_t bits = kFont8x8[c][row];
    std::uint8_t* out = &s.framebuffer[static_cast<std::size_t>((y0 + row) * kScreenWidth + x0)];
    for (int col = 0; col < 8; ++col) out[col] = (bits & (0x80 >> col)) ? ink : 0;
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
