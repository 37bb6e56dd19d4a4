#pragma once
// Shared between the screen's own source files; not for programs.
#include "platform/screen/video.h"

namespace pc::detail {

inline ScreenState& screen() { return screenStorage; }
// Columns of the text cells in the current mode (40 or 80).
int textColumns();
bool stdoutEchoOn();
// The colour-register ports' index and sequence state (power on).
void resetDac();
// Modes 12 and 7 are graphics modes too: a trap handler may draw while a
// program passes through them; those pixels are never shown and the next
// mode set clears them. Only the text mode refuses drawing ("Illegal
// function call").
inline void requireGraphicsMode() {
  if (screenStorage.mode == 0) refuseDrawing();
}

}  // namespace pc::detail
