// The resident mouse driver's view of the pointer: functions 3 and 6.
#include "platform/input/pointer.h"

#include <algorithm>

#include "platform/cost_model.h"
#include "platform/vtime.h"

namespace pc {
namespace {
struct Pointer {
  bool present = true;
  int x = 0, y = 0;
  bool left = false, right = false;
};
Pointer pointer;
// Kept outside Pointer, so resetPointer leaves the count running: compare it with an earlier
// reading, not with zero.
std::uint64_t reads = 0;
}  // namespace

void readPointerPosition(std::int16_t& x, std::int16_t& y) {
  checkPoint();
  charge(cost::kCall + cost::kInterrupt);
  ++reads;
  // An absent device reads as 0, but the stored position stays: pointerPosition still gives it,
  // and programs see it again once the device is present.
  x = pointer.present ? static_cast<std::int16_t>(pointer.x) : 0;
  y = pointer.present ? static_cast<std::int16_t>(pointer.y) : 0;
}

void readPointerButtons(std::int16_t& left, std::int16_t& right) {
  checkPoint();
  charge(cost::kCall + cost::kInterrupt);
  ++reads;
  left = (pointer.present && pointer.left) ? -1 : 0;
  right = (pointer.present && pointer.right) ? -1 : 0;
}

void setPointerPosition(int x, int y) {
  // Keeps the value within 16 bits, so that the cast in readPointerPosition cannot change it:
  // 40000 is stored as 32767, where a bare cast would give -25536.
  pointer.x = std::clamp(x, -32768, 32767);
  pointer.y = std::clamp(y, -32768, 32767);
}

void setPointerButton(int button, bool down) {
  if (button == 0) pointer.left = down;
  if (button == 1) pointer.right = down;
}

void setPointerPresent(bool present) { pointer.present = present; }

void pointerPosition(int& x, int& y) {
  x = pointer.x;
  y = pointer.y;
}

void resetPointer() { pointer = Pointer{}; }

std::uint64_t pointerReadCount() { return reads; }

}  // namespace pc
