#pragma once
// Shared between the screen's own source files; not for programs.
#include <cstdint>
#include <string>

#include "platform/screen/video.h"

namespace pc::detail {

inline ScreenState& screen() { return screenStorage; }
// Columns of the text cells in the current mode (40 or 80).
int textColumns();
// Glyph output without a check point (the error report, "*Break*", the
// console): teletype handling of the cursor, scrolling at the last row.
void putCharacter(unsigned char c);
void endLine();
void writeText(const std::string& text, bool lineBreak);
// Finished lines of mode 0 also go to standard output unless muted.
void setStdoutEcho(bool on);
bool stdoutEchoOn();
// The colour-register ports' index and sequence state (power on).
void resetDac();
// The colour-register ports 3C7h-3C9h, without check point or charge.
std::uint8_t dacIn(std::uint16_t port);
void dacOut(std::uint16_t port, std::uint8_t value);
// Modes 12 and 7 are graphics modes too: a trap handler may draw while a
// program passes through them; those pixels are never shown and the next
// mode set clears them. Only the text mode refuses drawing ("Illegal
// function call").
inline void requireGraphicsMode() {
  if (screenStorage.mode == 0) refuseDrawing();
}

}  // namespace pc::detail
