#pragma once
// The one cost model, in virtual nanoseconds at speed 1. Tuned so that the
// programs' pass-counted stages take a sensible real time (bench_pacing
// shows each stage beside its range). Text is the dearest work per cell,
// which is what makes typed words appear letter by letter; lines are drawn
// pixel by pixel, fills are block stores and cheap per pixel.
#include <cstdint>

namespace pc {
// Virtual time, in nanoseconds (vtime.h keeps the clock).
using Nanos = std::int64_t;
}  // namespace pc

namespace pc::cost {

inline constexpr Nanos kStatement = 2400;       // one statement of program code
inline constexpr Nanos kCall = 1000;            // entering any platform operation
inline constexpr Nanos kPixel = 300;            // setPixel's write
inline constexpr Nanos kLineSetup = 8000;       // drawLine / one box edge
inline constexpr Nanos kLinePixel = 1500;       // per pixel of a line or box edge
inline constexpr Nanos kFillSetup = 3000;       // fillBox: block fill
inline constexpr Nanos kFillPixel = 8;
inline constexpr Nanos kCirclePoint = 120;      // per plotted point
inline constexpr Nanos kSpriteSetup = 50000;    // putSprite
inline constexpr Nanos kSpritePixel = 150;      // per pixel put
inline constexpr Nanos kGlyph = 600000;         // one character cell of text
inline constexpr Nanos kCursor = 1000;          // moving the text cursor
inline constexpr Nanos kClearScreen = 600000;
inline constexpr Nanos kModeSet = 20000000;
inline constexpr Nanos kPortIo = 1000;          // generic port access
inline constexpr Nanos kDacPortIo = 7000;       // VGA DAC ports 3C7h-3C9h
inline constexpr Nanos kFileOpen = 2000000;
inline constexpr Nanos kFileByte = 200;
inline constexpr Nanos kInterrupt = 5000;       // a software interrupt call

}  // namespace pc::cost
