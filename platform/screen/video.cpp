// Screen modes, the default palette's loading and the text-cell state.
#include "platform/screen/video.h"

#include "formats/default_palette.h"
#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/screen/video_internal.h"
#include "platform/vtime.h"

namespace pc {
namespace detail {
ScreenState screenStorage;
}  // namespace detail
namespace {

// Another name for the storage that the inline setPixel writes directly, so both see the same mode
// and pixels.
ScreenState& state = detail::screenStorage;

bool stdoutEcho = true;

}  // namespace

namespace detail {
int textColumns() { return (state.mode == 0 || state.mode == 12) ? 80 : 40; }
void setStdoutEcho(bool on) { stdoutEcho = on; }
bool stdoutEchoOn() { return stdoutEcho; }
void refuseDrawing() { raise(errors::kIllegalFunctionCall, "drawing in text mode"); }
}  // namespace detail

const ScreenState& screenState() { return state; }

const std::array<Rgb6, 256>& defaultPalette() { return formats::defaultPalette(); }

namespace {
// Clears both the pixels and the cells whatever the mode, and homes the cursor; mode, palette and
// text colour stay as they were.
void clearAll() {
  state.framebuffer.fill(0);
  state.textCells.fill(' ');
  state.cursorRow = 1;
  state.cursorColumn = 1;
}

// Has no check point or charge of its own, so that resetVideo can share it with setScreenMode.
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
  // Checked before anything is changed: a refused mode leaves the screen as it was.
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
  // Out-of-range values raise here, while the drawing calls keep the low byte: 256 is an error as
  // text colour but draws as 0 in setPixel.
  if (colour.v < 0 || colour.v > 255)
    raise(errors::kIllegalFunctionCall, "text colour " + std::to_string(colour.v));
  state.textColour = colour.v;
}

namespace {
void checkRow(int row) {
  if (row < 1 || row > 25) raise(errors::kIllegalFunctionCall, "text row " + std::to_string(row));
}
}  // namespace

// Moves the row only; the column stays where the last output left it.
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
  // The limit follows the mode: column 41 is valid in mode 0 but raises in mode 13. Both checks
  // come before the assignments, so a failed call moves nothing.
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
