// DOS console output: teletype text at the cursor of the current mode.
#include "platform/dos/console.h"

#include "platform/cost_model.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace pc {
namespace {
bool toNul = false;
}

void consoleWrite(const std::string& text) {
  checkPoint();
  charge(cost::kCall);
  if (toNul) return;
  ScreenState& s = detail::screenStorage;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      detail::endLine();
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF: one line end
      s.cursorColumn = 1;
    } else if (c == '\a') {
      // The bell: no sound of its own here.
    } else if (c == '\b') {
      if (s.cursorColumn > 1) --s.cursorColumn;
    } else if (c == '\t') {
      // DOS expands tabs to the next multiple of eight columns.
      do detail::putCharacter(' ');
      while ((s.cursorColumn - 1) % 8 != 0);
    } else {
      detail::putCharacter(static_cast<unsigned char>(c));
    }
  }
}

void setConsoleToNul(bool on) { toNul = on; }
bool consoleToNul() { return toNul; }

}  // namespace pc
