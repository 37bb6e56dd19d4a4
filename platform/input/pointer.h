#pragma once
// Input device: the pointer, through the resident mouse driver
// (interrupt 33h, functions 3 and 6).
#include <cstdint>

namespace pc {

void readPointerPosition(std::int16_t& x, std::int16_t& y);
void readPointerButtons(std::int16_t& left, std::int16_t& right);  // -1 down, 0 up

// Host side: position in screen pixels (0-319, 0-199), buttons.
void setPointerPosition(int x, int y);
void setPointerButton(int button, bool down);  // 0 left, 1 right
void setPointerPresent(bool present);          // no device: (0, 0), no buttons
void pointerPosition(int& x, int& y);          // where the host put it (no driver call)
void resetPointer();
// How often programs have asked the driver for the pointer: the window keeps
// the pointer inside while a program reads it.
std::uint64_t pointerReadCount();

}  // namespace pc
