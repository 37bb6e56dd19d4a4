#pragma once
// The PC's screen: VGA mode 13h framebuffer, palette, text cells, drawing,
// sprites, block images and the colour-register ports.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/default_palette.h"
#include "platform/screen/coord.h"
#include "platform/cost_model.h"
#include "platform/vtime.h"

namespace pc {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr std::size_t kFramebufferSize = 64000;
constexpr std::size_t kSpriteBufferSize = 2700;  // 675 elements of 4 bytes

using Rgb6 = formats::Rgb6;  // red, green, blue, each 0-63

// What a host needs to show the screen.
struct ScreenState {
  int mode = 0;  // 13, 12, 7 or 0
  std::array<std::uint8_t, kFramebufferSize> framebuffer{};
  std::array<Rgb6, 256> palette{};
  int textColour = 15;
  int cursorRow = 1;     // 1-based
  int cursorColumn = 1;  // 1-based
  // Modes 0 and 12: 80 x 25 character cells (code page 437 bytes), row
  // after row; text printed there lands here. Modes 13 and 7 draw text into
  // the framebuffer, 40 x 25 cells of 8 x 8 pixels.
  std::array<std::uint8_t, 80 * 25> textCells{};
};
const ScreenState& screenState();

// A sprite buffer: filled from a block-image file from its first byte.
// `loaded` counts the bytes that the file actually supplied; putSprite never
// reads past it.
struct SpriteBuffer {
  std::array<std::uint8_t, kSpriteBufferSize> bytes{};
  std::size_t loaded = 0;
};

enum class PutAction { Overwrite, Xor };

// The framebuffer as a load destination.
struct VideoMemory {};
inline constexpr VideoMemory kVideoMemory{};

const std::array<Rgb6, 256>& defaultPalette();  // formats/default_palette.h

void setScreenMode(int mode);
void clearScreen();
void setTextColour(Colour colour);
void setTextCursor(int row);
void setTextCursor(int row, int column);
void printText(const std::string& text, bool lineBreak);
void printNumber(float value, bool lineBreak);
std::string numberText(float value);  // " 12 ", "-3 "

inline void setPixel(Coord x, Coord y, Colour colour);  // below: the logo plots it by the hundred thousand
void drawLine(Coord x1, Coord y1, Coord x2, Coord y2, Colour colour);
void drawBox(Coord x1, Coord y1, Coord x2, Coord y2, Colour colour);
void fillBox(Coord x1, Coord y1, Coord x2, Coord y2, Colour colour);
void drawCircle(Coord x, Coord y, float radius, Colour colour);
void putSprite(Coord x, Coord y, const SpriteBuffer& sprite, PutAction action);

void loadBlockImage(const std::string& name, VideoMemory destination);
void loadBlockImage(const std::string& name, SpriteBuffer& destination);

// value = blue * 65536 + green * 256 + red; -1 leaves the entry unchanged.
void setPaletteColour(int index, std::int32_t value);
void startPaletteRead(int index);        // port 3C7h
int readPaletteComponent();              // port 3C9h
void startPaletteWrite(int index);       // port 3C8h
void writePaletteComponent(int value);   // port 3C9h

// Machine-level reset of the display (power on): mode 13 state, default palette.
void resetVideo();

namespace detail {
extern ScreenState screenStorage;
[[noreturn]] void refuseDrawing();
// For the PC's other parts, not for programs.
// Glyph output without a check point (the error report, "*Break*", the
// console): teletype handling of the cursor, scrolling at the last row.
void putCharacter(unsigned char c);
void endLine();
void writeText(const std::string& text, bool lineBreak);
// Finished lines of mode 0 also go to standard output unless muted.
void setStdoutEcho(bool on);
// The colour-register ports 3C7h-3C9h, without check point or charge.
std::uint8_t dacIn(std::uint16_t port);
void dacOut(std::uint16_t port, std::uint8_t value);
}  // namespace detail

// A pixel off the screen is not drawn and is no error.
inline void setPixel(Coord x, Coord y, Colour colour) {
  checkPointThenCharge(cost::kCall + cost::kPixel);
  ScreenState& screen = detail::screenStorage;
  if (__builtin_expect(screen.mode == 0, 0)) detail::refuseDrawing();
  if (__builtin_expect(static_cast<unsigned>(x.v) < static_cast<unsigned>(kScreenWidth) &&
                           static_cast<unsigned>(y.v) < static_cast<unsigned>(kScreenHeight),
                       1))
    screen.framebuffer[static_cast<std::size_t>(y.v) * kScreenWidth + static_cast<std::size_t>(x.v)] =
        static_cast<std::uint8_t>(colour.v & 0xFF);
}

}  // namespace pc
