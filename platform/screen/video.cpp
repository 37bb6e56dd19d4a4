// Screen modes, the default palette and the text-cell state.
#include "platform/screen/video.h"

#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace detail {
ScreenState screenStorage;
}  // namespace detail
namespace {

ScreenState& state = detail::screenStorage;

// The VGA BIOS table for mode 13h: 16 standard colours, a grey ramp, then
// nine 24-hue wheels (three intensities, each at three saturations), then
// eight blacks.
std::array<Rgb6, 256> buildDefaultPalette() {
  std::array<Rgb6, 256> p{};
  const Rgb6 standard[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                             {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                             {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                             {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = standard[i];
  const std::uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
  // Each wheel uses five levels from its darkest to its brightest component.
  const std::uint8_t levels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int index = 32;
  for (const auto& l : levels) {
    // Blue -> magenta -> red -> yellow -> green -> cyan -> back to blue: one
    // component ramps per sixth of the wheel while the others hold.
    for (int step = 0; step < 24; ++step) {
      const int k = step % 4;
      std::uint8_t r = 0, g = 0, b = 0;
      switch (step / 4) {
        case 0: r = l[k]; g = l[0]; b = l[4]; break;
        case 1: r = l[4]; g = l[0]; b = l[4 - k]; break;
        case 2: r = l[4]; g = l[k]; b = l[0]; break;
        case 3: r = l[4 - k]; g = l[4]; b = l[0]; break;
        case 4: r = l[0]; g = l[4]; b = l[k]; break;
        default: r = l[0]; g = l[4 - k]; b = l[4]; break;
      }
      p[index++] = {r, g, b};
    }
  }
  // 248-255 stay black.
  return p;
}

bool stdoutEcho = true;

}  // namespace

namespace detail {
int textColumns() { return (state.mode == 0 || state.mode == 12) ? 80 : 40; }
void setStdoutEcho(bool on) { stdoutEcho = on; }
bool stdoutEchoOn() { return stdoutEcho; }
void refuseDrawing() { raise(errors::kIllegalFunctionCall, "drawing in text mode"); }
}  // namespace detail

const ScreenState& screenState() { return state; }

const std::array<Rgb6, 256>& defaultPalette() {
  static const std::array<Rgb6, 256> palette = buildDefaultPalette();
  return palette;
}

namespace {
void clearAll() {
  state.framebuffer.fill(0);
  state.textCells.fill(' ');
  state.cursorRow = 1;
  state.cursorColumn = 1;
}

void enterMode(int mode) {
  state.mode = mode;
  clearAll();
  state.palette = defaultPalette();
  // Loading the palette goes through the colour registers, which leaves
  // them at the start of a fresh sequence.
  detail::resetDac();
  state.textColour = 15;
}
}  // namespace

void setScreenMode(int mode) {
  checkPoint();
  charge(cost::kCall);
  if (mode != 13 && mode != 12 && mode != 7 && mode != 0)
    raise(errors::kIllegalFunctionCall, "screen mode " + std::to_string(mode));
  charge(cost::kModeSet);
  enterMode(mode);
}

void clearScreen() {
  checkPoint();
  charge(cost::kCall + cost::kClearScreen);
  clearAll();
}

void setTextColour(Colour colour) {
  checkPoint();
  charge(cost::kCall);
  if (colour.v < 0 || colour.v > 255)
    raise(errors::kIllegalFunctionCall, "text colour " + std::to_string(colour.v));
  state.textColour = colour.v;
}

namespace {
void checkRow(int row) {
  if (row < 1 || row > 25) raise(errors::kIllegalFunctionCall, "text row " + std::to_string(row));
}
}  // namespace

void setTextCursor(int row) {
  checkPoint();
  charge(cost::kCall + cost::kCursor);
  checkRow(row);
  state.cursorRow = row;
}

void setTextCursor(int row, int column) {
  checkPoint();
  charge(cost::kCall + cost::kCursor);
  checkRow(row);
  if (column < 1 || column > detail::textColumns())
    raise(errors::kIllegalFunctionCall, "text column " + std::to_string(column));
  state.cursorRow = row;
  state.cursorColumn = column;
}

void resetVideo() {
  enterMode(13);
  stdoutEcho = true;
}

}  // namespace pc
