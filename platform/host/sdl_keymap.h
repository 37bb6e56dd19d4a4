#pragma once
// SDL scancodes to PC make codes: the key's position decides, as on the PC
// keyboard; extended keys come with the E0h prefix.
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace pc {

struct PcKey {
  std::uint8_t makeCode;
  bool extended;
};

// nullopt for keys the PC keyboard does not have. The Pause key is not in
// the table: it sends its own sequence (or Break with Ctrl).
std::optional<PcKey> pcKeyOfScancode(SDL_Scancode scancode);

// The character a press gives with the desktop's layout, from the SDL
// keycode: letters by the key's label (Q gives "q" on any layout, shifted
// "Q"), other printable keys unshifted only; 0 lets the PC derive it.
char characterOfKeycode(int keycode, bool shift, bool capsLock);

// Gives the PC the desktop's Num Lock and Caps Lock (the PC starts with
// both off): each lock that is on is tapped once.
void syncLockStates(bool numLock, bool capsLock);

}  // namespace pc
