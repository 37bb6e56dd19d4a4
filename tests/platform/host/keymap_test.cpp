// SDL scancodes to PC make codes, the layout's characters, and the lock
// states taken over from the desktop.
#include <SDL2/SDL.h>

#include <map>

#include "platform/host/sdl_keymap.h"
#include "platform/input/keyboard.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Several rows pair keys that share a make code and differ in the extended flag alone: left and
// right Ctrl are both 29, keypad 8 and Up both 72, Slash and keypad Divide both 53. Both fields
// are compared for each row, since the make code by itself could not tell such a pair apart.
TEST(SdlKeymap, KeysGiveTheirPcMakeCodesWithE0ForExtendedKeys) {
  struct Case {
    SDL_Scancode scancode;
    int makeCode;
    bool extended;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 1, false},     {SDL_SCANCODE_1, 2, false},          {SDL_SCANCODE_0, 11, false},
      {SDL_SCANCODE_Q, 16, false},         {SDL_SCANCODE_C, 46, false},         {SDL_SCANCODE_RETURN, 28, false},
      {SDL_SCANCODE_LCTRL, 29, false},     {SDL_SCANCODE_RCTRL, 29, true},      {SDL_SCANCODE_LALT, 56, false},
      {SDL_SCANCODE_RALT, 56, true},       {SDL_SCANCODE_LSHIFT, 42, false},    {SDL_SCANCODE_RSHIFT, 54, false},
      {SDL_SCANCODE_F1, 59, false},        {SDL_SCANCODE_F10, 68, false},       {SDL_SCANCODE_F11, 87, false},
      {SDL_SCANCODE_NUMLOCKCLEAR, 69, false}, {SDL_SCANCODE_SCROLLLOCK, 70, false},
      {SDL_SCANCODE_CAPSLOCK, 58, false},  {SDL_SCANCODE_KP_8, 72, false},      {SDL_SCANCODE_UP, 72, true},
      {SDL_SCANCODE_LEFT, 75, true},       {SDL_SCANCODE_RIGHT, 77, true},      {SDL_SCANCODE_DOWN, 80, true},
      {SDL_SCANCODE_INSERT, 82, true},     {SDL_SCANCODE_DELETE, 83, true},     {SDL_SCANCODE_HOME, 71, true},
      {SDL_SCANCODE_END, 79, true},        {SDL_SCANCODE_PAGEUP, 73, true},     {SDL_SCANCODE_PAGEDOWN, 81, true},
      {SDL_SCANCODE_KP_ENTER, 28, true},   {SDL_SCANCODE_KP_DIVIDE, 53, true},  {SDL_SCANCODE_SLASH, 53, false},
      {SDL_SCANCODE_KP_PERIOD, 83, false}, {SDL_SCANCODE_NONUSBACKSLASH, 86, false},
  };
  for (const Case& c : cases) {
    auto key = pc::pcKeyOfScancode(c.scancode);
    // This has to be an ASSERT: the next two lines dereference key, which is undefined when no key
    // came back.
    ASSERT_TRUE(key) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(key->makeCode, c.makeCode) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(key->extended, c.extended) << SDL_GetScancodeName(c.scancode);
  }
  // Pause sends its own sequence; keys the PC keyboard lacks send nothing.
  EXPECT_FALSE(pc::pcKeyOfScancode(SDL_SCANCODE_PAUSE));
  EXPECT_FALSE(pc::pcKeyOfScancode(SDL_SCANCODE_F13));
  EXPECT_FALSE(pc::pcKeyOfScancode(SDL_SCANCODE_AUDIOPLAY));
}

TEST(SdlKeymap, NoTwoKeysShareAMakeCode) {
  // Maps a make code and extended flag to the scancode that first claimed the pair, so 29 plain
  // and 29 extended count as two different keys.
  std::map<std::pair<int, bool>, int> seen;
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    if (auto key = pc::pcKeyOfScancode(static_cast<SDL_Scancode>(code))) {
      // emplace leaves an existing entry as it was, so on a clash it->second is still the earlier
      // scancode and the message can name both keys.
      auto [it, fresh] = seen.emplace(std::pair{int{key->makeCode}, key->extended}, code);
      EXPECT_TRUE(fresh) << SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) << " and "
                         << SDL_GetScancodeName(static_cast<SDL_Scancode>(it->second));
    }
  }
}

TEST(SdlKeymap, CharactersFollowTheKeyLabel) {
  struct Case {
    int keycode;
    bool shift, caps;
    char expected;
  };
  // Shift and Caps Lock cancel out on a letter: q with either gives 'Q', with both gives 'q'. An
  // expected 0 means the keycode gives no character, as for shifted minus, Enter and keypad 5.
  const Case cases[] = {
      {SDLK_q, false, false, 'q'}, {SDLK_q, true, false, 'Q'},  {SDLK_q, false, true, 'Q'},
      {SDLK_q, true, true, 'q'},   {SDLK_z, false, false, 'z'}, {SDLK_MINUS, false, false, '-'},
      {SDLK_MINUS, true, false, 0}, {SDLK_F1, false, false, 0}, {SDLK_RETURN, false, false, 0},
      {SDLK_KP_5, false, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::characterOfKeycode(c.keycode, c.shift, c.caps), c.expected) << c.keycode;
}

TEST(SdlKeymap, DesktopLocksBecomeThePcsStateBits) {
  struct Case {
    bool num, caps;
    int bits;
  };
  // Num Lock adds 32 and Caps Lock 64, so both together give 96.
  const Case cases[] = {{false, false, 0}, {true, false, 32}, {false, true, 64}, {true, true, 96}};
  for (const Case& c : cases) {
    pc::powerOn(runtime_test::testSettings());
    pc::syncLockStates(c.num, c.caps);
    EXPECT_EQ(pc::keyboardStateByte(), c.bits);
    // A trap for Ctrl+Break must then name the lock bits too: (4 + bits, 70).
    pc::keyEvent(29, false, true);
    // Make code 29 without the extended flag is left Ctrl, which adds 4 while it is held. With
    // both locks on the byte is 4 + 96 = 100.
    EXPECT_EQ(pc::keyboardStateByte(), 4 + c.bits);
    pc::keyEvent(29, false, false);
  }
}

}  // namespace
