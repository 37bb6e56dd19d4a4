// The typematic repeat: the held key's make code again, in virtual time.
#include "platform/input/typematic.h"

#include "platform/input/keyboard.h"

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

void typematicKey(std::uint8_t makeCode, bool extended, bool pressed, char character) {
  if (pressed) {
    if (repeats(makeCode)) {
      repeat = {true, makeCode, extended, character, virtualNow() + kTypematicDelay};
    } else {
      repeat.active = false;
    }
  } else if (repeat.active && repeat.makeCode == makeCode && repeat.extended == extended) {
    repeat.active = false;
  }
}

void stopTypematic() { repeat.active = false; }

void serviceTypematic(Nanos now) {
  while (repeat.active && now >= repeat.due) {
    repeat.due += kTypematicInterval;
    keyEvent(repeat.makeCode, repeat.extended, true, repeat.character);
  }
}

void resetTypematic() { repeat = Repeat{}; }

}  // namespace pc
