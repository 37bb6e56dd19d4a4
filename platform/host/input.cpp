// Host input into the PC: recorded when a recording runs, then given to
// the keyboard, its typematic repeat and the pointer.
#include "platform/host/input.h"

#include "platform/host/recorder.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/input/typematic.h"

namespace pc {

void hostKey(std::uint8_t makeCode, bool extended, bool pressed, char character) {
  if (recording()) recordKey(makeCode, extended, pressed, character);
  keyEvent(makeCode, extended, pressed, character);
  typematicKey(makeCode, extended, pressed, character);
}

void hostReleaseAllKeys() {
  if (recording()) recordReleaseAll();
  stopTypematic();
  releaseAllKeys();
}

void hostPauseKey() {
  if (recording()) recordPauseKey();
  pauseKeyEvent();
}

void hostPointerPosition(int x, int y) {
  if (recording()) recordPointer(x, y);
  setPointerPosition(x, y);
}

void hostPointerButton(int button, bool down) {
  if (recording()) recordButton(button, down);
  setPointerButton(button, down);
}

}  // namespace pc
