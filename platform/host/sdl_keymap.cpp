/*
 * Translates host keyboard input for the emulated PC in three separate ways. A physical key
 * becomes a make code through a table built at compile time and indexed by SDL scancode, while the
 * character for a press is worked out from the SDL keycode and the modifiers without that table.
 * Both lookups keep no state. The lock sync is the one part that acts on the PC, reading its
 * keyboard state byte and sending key events.
 */
#include "platform/host/sdl_keymap.h"

#include <SDL2/SDL_keycode.h>

#include <array>

#include "platform/input/keyboard.h"

namespace pc {
namespace {

// The scancode is carried here only to pick the slot in kTable; the other two fields become the
// PcKey stored there.
struct Entry {
  SDL_Scancode scancode;
  std::uint8_t makeCode;
  bool extended;
};

// A make code may appear twice, told apart by the flag: 28 is Return when false and keypad Enter
// when true. No row may use make code 0, which marks an empty slot, and if a scancode were listed
// twice the later row would win.
constexpr Entry kEntries[] = {
    {SDL_SCANCODE_ESCAPE, 1, false},
    {SDL_SCANCODE_1, 2, false}, {SDL_SCANCODE_2, 3, false}, {SDL_SCANCODE_3, 4, false},
    {SDL_SCANCODE_4, 5, false}, {SDL_SCANCODE_5, 6, false}, {SDL_SCANCODE_6, 7, false},
    {SDL_SCANCODE_7, 8, false}, {SDL_SCANCODE_8, 9, false}, {SDL_SCANCODE_9, 10, false},
    {SDL_SCANCODE_0, 11, false}, {SDL_SCANCODE_MINUS, 12, false}, {SDL_SCANCODE_EQUALS, 13, false},
    {SDL_SCANCODE_BACKSPACE, 14, false}, {SDL_SCANCODE_TAB, 15, false},
    {SDL_SCANCODE_Q, 16, false}, {SDL_SCANCODE_W, 17, false}, {SDL_SCANCODE_E, 18, false},
    {SDL_SCANCODE_R, 19, false}, {SDL_SCANCODE_T, 20, false}, {SDL_SCANCODE_Y, 21, false},
    {SDL_SCANCODE_U, 22, false}, {SDL_SCANCODE_I, 23, false}, {SDL_SCANCODE_O, 24, false},
    {SDL_SCANCODE_P, 25, false}, {SDL_SCANCODE_LEFTBRACKET, 26, false},
    {SDL_SCANCODE_RIGHTBRACKET, 27, false}, {SDL_SCANCODE_RETURN, 28, false},
    {SDL_SCANCODE_LCTRL, 29, false},
    {SDL_SCANCODE_A, 30, false}, {SDL_SCANCODE_S, 31, false}, {SDL_SCANCODE_D, 32, false},
    {SDL_SCANCODE_F, 33, false}, {SDL_SCANCODE_G, 34, false}, {SDL_SCANCODE_H, 35, false},
    {SDL_SCANCODE_J, 36, false}, {SDL_SCANCODE_K, 37, false}, {SDL_SCANCODE_L, 38, false},
    {SDL_SCANCODE_SEMICOLON, 39, false}, {SDL_SCANCODE_APOSTROPHE, 40, false},
    {SDL_SCANCODE_GRAVE, 41, false}, {SDL_SCANCODE_LSHIFT, 42, false},
    {SDL_SCANCODE_BACKSLASH, 43, false},
    {SDL_SCANCODE_Z, 44, false}, {SDL_SCANCODE_X, 45, false}, {SDL_SCANCODE_C, 46, false},
    {SDL_SCANCODE_V, 47, false}, {SDL_SCANCODE_B, 48, false}, {SDL_SCANCODE_N, 49, false},
    {SDL_SCANCODE_M, 50, false}, {SDL_SCANCODE_COMMA, 51, false}, {SDL_SCANCODE_PERIOD, 52, false},
    {SDL_SCANCODE_SLASH, 53, false}, {SDL_SCANCODE_RSHIFT, 54, false},
    {SDL_SCANCODE_KP_MULTIPLY, 55, false}, {SDL_SCANCODE_LALT, 56, false},
    {SDL_SCANCODE_SPACE, 57, false}, {SDL_SCANCODE_CAPSLOCK, 58, false},
    {SDL_SCANCODE_F1, 59, false}, {SDL_SCANCODE_F2, 60, false}, {SDL_SCANCODE_F3, 61, false},
    {SDL_SCANCODE_F4, 62, false}, {SDL_SCANCODE_F5, 63, false}, {SDL_SCANCODE_F6, 64, false},
    {SDL_SCANCODE_F7, 65, false}, {SDL_SCANCODE_F8, 66, false}, {SDL_SCANCODE_F9, 67, false},
    {SDL_SCANCODE_F10, 68, false}, {SDL_SCANCODE_NUMLOCKCLEAR, 69, false},
    {SDL_SCANCODE_SCROLLLOCK, 70, false},
    {SDL_SCANCODE_KP_7, 71, false}, {SDL_SCANCODE_KP_8, 72, false}, {SDL_SCANCODE_KP_9, 73, false},
    {SDL_SCANCODE_KP_MINUS, 74, false}, {SDL_SCANCODE_KP_4, 75, false}, {SDL_SCANCODE_KP_5, 76, false},
    {SDL_SCANCODE_KP_6, 77, false}, {SDL_SCANCODE_KP_PLUS, 78, false}, {SDL_SCANCODE_KP_1, 79, false},
    {SDL_SCANCODE_KP_2, 80, false}, {SDL_SCANCODE_KP_3, 81, false}, {SDL_SCANCODE_KP_0, 82, false},
    {SDL_SCANCODE_KP_PERIOD, 83, false}, {SDL_SCANCODE_NONUSBACKSLASH, 86, false},
    {SDL_SCANCODE_F11, 87, false}, {SDL_SCANCODE_F12, 88, false},
    // The 101-key keyboard's additions, behind E0h.
    {SDL_SCANCODE_KP_ENTER, 28, true}, {SDL_SCANCODE_RCTRL, 29, true},
    {SDL_SCANCODE_KP_DIVIDE, 53, true}, {SDL_SCANCODE_PRINTSCREEN, 55, true},
    {SDL_SCANCODE_RALT, 56, true}, {SDL_SCANCODE_HOME, 71, true}, {SDL_SCANCODE_UP, 72, true},
    {SDL_SCANCODE_PAGEUP, 73, true}, {SDL_SCANCODE_LEFT, 75, true}, {SDL_SCANCODE_RIGHT, 77, true},
    {SDL_SCANCODE_END, 79, true}, {SDL_SCANCODE_DOWN, 80, true}, {SDL_SCANCODE_PAGEDOWN, 81, true},
    {SDL_SCANCODE_INSERT, 82, true}, {SDL_SCANCODE_DELETE, 83, true},
    {SDL_SCANCODE_LGUI, 91, true}, {SDL_SCANCODE_RGUI, 92, true},
    {SDL_SCANCODE_APPLICATION, 93, true},
};

// Unlisted scancodes keep the zeroes of table{}, so a lookup costs one array read and needs no
// search.
constexpr auto kTable = [] {
  std::array<PcKey, SDL_NUM_SCANCODES> table{};
  for (const Entry& entry : kEntries) table[entry.scancode] = {entry.makeCode, entry.extended};
  return table;
}();

}  // namespace

std::optional<PcKey> pcKeyOfScancode(SDL_Scancode scancode) {
  // The array index is unchecked, so both ends are tested first; SDL_NUM_SCANCODES is itself one
  // past the last slot.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  PcKey key = kTable[static_cast<std::size_t>(scancode)];
  if (key.makeCode == 0) return std::nullopt;
  return key;
}

char characterOfKeycode(int keycode, bool shift, bool capsLock) {
  // Shift and Caps Lock cancel each other, so a capital needs exactly one of them. For 'q' with
  // Shift alone, 113 - 97 + 65 gives 81, 'Q'; with both on it stays 'q'.
  if (keycode >= 'a' && keycode <= 'z') {
    return static_cast<char>(shift != capsLock ? keycode - 'a' + 'A' : keycode);
  }
  // Space and everything from 127 up fall through to 0, including SDL's keycodes for keys without
  // a character, which have a high bit set. Shifted '1' also gives 0, since its symbol depends on
  // the layout. Caps Lock plays no part here.
  if (!shift && keycode > ' ' && keycode < 127) return static_cast<char>(keycode);
  return 0;
}

void syncLockStates(bool numLock, bool capsLock) {
  auto tap = [](std::uint8_t make) {
    keyEvent(make, false, true);
    keyEvent(make, false, false);
  };
  // A lock key toggles, so the PC's own bit (32 for Num Lock, 64 for Caps Lock) is checked first;
  // a tap with the lock already on would turn it off. 69 and 58 are those keys' make codes in
  // kEntries.
  if (numLock && !(keyboardStateByte() & 32)) tap(69);
  if (capsLock && !(keyboardStateByte() & 64)) tap(58);
}

}  // namespace pc
