#include "platform/host/input.h"

#include "platform/host/recorder.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"

namespace pc {
namespace {

struct Repeat {
  bool active = false;
  std::uint8_t makeCode = 0;
  bool extended = false;
  char character = 0;
  Nanos due = 0;
};
Repeat repeat;

// Shift, Ctrl, Alt, the locks and Break do not repeat: a repeated lock key
// would toggle its state, and a repeated Break would end more than one
// program.
bool repeats(std::uint8_t makeCode) {
  switch (makeCode) {
    case 42: case 54: case 29: case 56:  // shifts, Ctrl, Alt (either side)
    case 58: case 69: case 70:            // Caps Lock, Num Lock, Scroll Lock/Break
      return false;
    default:
      return true;
  }
}

}  // namespace

void hostKey(std::uint8_t makeCode, bool extended, bool pressed, char character) {
  if (recording()) recordKey(makeCode, extended, pressed, character);
  keyEvent(makeCode, extended, pressed, character);
  if (pressed) {
    // Only the last key pressed repeats, as on the keyboard itself.
    if (repeats(makeCode)) {
      repeat = {true, makeCode, extended, character, virtualNow() + kTypematicDelay};
    } else {
      repeat.active = false;
    }
  } else if (repeat.active && repeat.makeCode == makeCode && repeat.extended == extended) {
    repeat.active = false;
  }
}

void hostReleaseAllKeys() {
  if (recording()) recordReleaseAll();
  repeat.active = false;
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

void serviceTypematic(Nanos now) {
  while (repeat.active && now >= repeat.due) {
    repeat.due += kTypematicInterval;
    keyEvent(repeat.makeCode, repeat.extended, true, repeat.character);
  }
}

void resetTypematic() { repeat = Repeat{}; }

}  // namespace pc
