// The gamepad through SDL's virtual joystick: no device needed. The PC sees
// a mouse and a keyboard only; a recording has pointer, button and key lines.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/host/gamepad.h"
#include "platform/host/recorder.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/board/machine.h"
#include "tests/support/temp_pc.h"

namespace {

// Make codes as keyHeld takes them, with its second argument false because neither is an extended
// key.
constexpr std::uint8_t kEscMake = 1, kQMake = 16;

// A virtual game controller, plugged in while it lives.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With as many axes and buttons as SDL's controller enums have, stick() and button() can use
    // the enum values directly as joystick indexes.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    // The result is a device index, which can shift when another joystick goes away. It is used at
    // once to open the device, and the instance id is what gets kept.
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) throw std::runtime_error(std::string("no virtual joystick: ") + SDL_GetError());
    joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) throw std::runtime_error(std::string("cannot open the virtual joystick: ") + SDL_GetError());
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { unplug(); }
  // A copy would close the same joystick a second time.
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // This sets the state of the virtual device. The gamepad code learns of it when SDL next pumps
  // its events, so a test has to call refreshes() before it looks at the result. Positive y is
  // down.
  void stick(Sint16 x, Sint16 y) {
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, x);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, y);
  }
  void button(SDL_GameControllerButton which, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, which, down ? 1 : 0);
  }
  void unplug() {
    // Makes a second call harmless: a test may unplug a pad itself, and the destructor calls this
    // again.
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    // The device is looked up by instance id because its index may have changed since it was
    // attached. With two pads at 0 and 1, removing the first moves the second to 0.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class GamepadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before SDL starts, so that SDL does not put its own handlers on the process's signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }
  void SetUp() override {
    pc::powerOn(pc_test::headlessSettings());
    pc::setPointerPresent(true);
  }
  void TearDown() override { pc::powerOff(); }

  // As the window does at each refresh: the events, then the sticks.
  static void refreshes(pc::Gamepads& pads, int count) {
    // A round stands for one refresh, but nothing here waits for a clock: 35 rounds count as half
    // a second however fast they run. A new pad is known after one round, which is why tests run
    // one before they count pads or move a stick.
    for (int i = 0; i < count; ++i) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) pads.handle(event);
      pads.refresh();
    }
  }
  static std::pair<int, int> pointer() {
    int x = 0, y = 0;
    pc::pointerPosition(x, y);
    return {x, y};
  }
  static bool leftButton() {
    std::int16_t left = 0, right = 0;
    pc::readPointerButtons(left, right);
    return left != 0;
  }
};

TEST_F(GamepadTest, StickDeflectionMovesThePointer) {
  struct Case {
    const char* what;
    // Speed is in pixels a second and the dead zone in percent of full deflection.
    int speed, deadZone;
    // The range is lopsided, from -32768 to 32767, and both ends must count as full deflection.
    Sint16 x, y;
    bool dpadRight, dpadUp;
    int startX, startY;
    // Full deflection gives 35 * 2 = 70. Motion is scaled from the dead zone's edge: 19660 is 60%,
    // and (60 - 20) / (100 - 20) is half speed, so 35. A full diagonal shares the speed between
    // the axes: 70 / 1.414 is about 49. At 700 a second the move would be 350, but the pointer
    // stops at x 319.
    int dx, dy;  // after half a second (35 refreshes)
  };
  // 140 pixels a second: 2 a refresh at full deflection.
  const Case cases[] = {
      {"full right", 140, 20, 32767, 0, false, false, 100, 100, 70, 0},
      {"full left", 140, 20, -32768, 0, false, false, 100, 100, -70, 0},
      {"full down", 140, 20, 0, 32767, false, false, 100, 50, 0, 70},
      {"full up", 140, 20, 0, -32768, false, false, 100, 150, 0, -70},
      {"60%: half way from the dead zone to full", 140, 20, 19660, 0, false, false, 100, 100, 35, 0},
      {"inside the dead zone", 140, 20, 4000, -4000, false, false, 100, 100, 0, 0},
      {"no dead zone, 10%", 140, 0, 3277, 0, false, false, 100, 100, 7, 0},
      {"diagonal at full deflection", 140, 20, 23170, 23170, false, false, 100, 50, 49, 49},
      {"a square gate's corner is no faster", 140, 20, 32767, 32767, false, false, 100, 50, 49, 49},
      {"faster setting", 700, 20, 32767, 0, false, false, 0, 100, 319, 0},
      {"the screen's edge holds it", 140, 20, 32767, 32767, false, false, 300, 190, 19, 9},
      {"d-pad right: full speed", 140, 20, 0, 0, true, false, 100, 100, 70, 0},
      {"d-pad up with the stick at rest", 140, 20, 0, 0, false, true, 100, 150, 0, -70},
      {"d-pad and stick against each other", 140, 20, -32768, 0, true, false, 100, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new pad and a new Gamepads for each row keep held buttons and part-pixel motion from
    // reaching the next one. The pointer belongs to the machine and does carry over, so its
    // position is set again below.
    VirtualPad pad;
    pc::Gamepads pads(c.speed, c.deadZone);
    refreshes(pads, 1);
    ASSERT_EQ(pads.count(), 1);
    pc::setPointerPosition(c.startX, c.startY);
    pad.stick(c.x, c.y);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, c.dpadRight);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, c.dpadUp);
    refreshes(pads, 35);
    auto [x, y] = pointer();
    // One pixel of slack covers moves that are not whole, such as the 49.5 of the diagonal.
    EXPECT_NEAR(x - c.startX, c.dx, 1);
    EXPECT_NEAR(y - c.startY, c.dy, 1);
  }
}

TEST_F(GamepadTest, TheMouseMovesTheSamePointer) {
  VirtualPad pad;
  pc::Gamepads pads(140, 20);
  refreshes(pads, 1);
  pc::setPointerPosition(10, 10);
  pad.stick(32767, 0);
  refreshes(pads, 5);
  EXPECT_EQ(pointer(), std::make_pair(20, 10));
  pc::setPointerPosition(200, 150);  // the mouse took it elsewhere
  // The stick is still held, and its deflection must keep working without a new event. Five
  // refreshes add 10 pixels to where the mouse put the pointer; a position kept by the pad itself
  // would pull it back to 30.
  refreshes(pads, 5);
  EXPECT_EQ(pointer(), std::make_pair(210, 150));
}

TEST_F(GamepadTest, ButtonsAreTheLeftMouseButtonEscAndQ) {
  struct Case {
    SDL_GameControllerButton button;
    // Asks the machine, not the pad, whether the input is down, so the whole path from button to
    // mouse or keyboard is checked.
    std::function<bool()> held;
    const char* what;
  };
  const Case cases[] = {
      {SDL_CONTROLLER_BUTTON_A, [] { return leftButton(); }, "south: left button"},
      {SDL_CONTROLLER_BUTTON_START, [] { return pc::keyHeld(kEscMake, false); }, "Start: Esc"},
      {SDL_CONTROLLER_BUTTON_BACK, [] { return pc::keyHeld(kQMake, false); }, "Back: Q"},
      {SDL_CONTROLLER_BUTTON_B, [] { return leftButton() || pc::keyHeld(kEscMake, false) || pc::keyHeld(kQMake, false); },
       "east: nothing"},
  };
  VirtualPad pad;
  pc::Gamepads pads(160, 20);
  refreshes(pads, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // B is the row that must do nothing. Its check looks at all three outputs at once, so any of
    // them going down fails the test.
    const bool maps = c.button != SDL_CONTROLLER_BUTTON_B;
    pad.button(c.button, true);
    refreshes(pads, 1);
    EXPECT_EQ(c.held(), maps);
    pad.button(c.button, false);
    refreshes(pads, 1);
    EXPECT_FALSE(c.held());
  }
  // Keys reach the key buffer as the keyboard's would.
  while (!pc::readKey().empty()) {
  }
  // The rows above typed Esc and q as well, which is why the key buffer was emptied first.
  // Otherwise the reads below would find those old keys.
  pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  refreshes(pads, 1);
  EXPECT_EQ(pc::readKey(), "q");
  EXPECT_EQ(pc::readKey(), "\x1b");
}

TEST_F(GamepadTest, UnpluggingReleasesWhatThePadHeldAndPluggingInWorksAgain) {
  pc::Gamepads pads(140, 20);
  refreshes(pads, 1);
  EXPECT_EQ(pads.count(), 0);
  // Held by pointer so that the test can destroy the pad, and so unplug it, in the middle of the
  // run.
  auto pad = std::make_unique<VirtualPad>();  // plugged in during the run
  refreshes(pads, 1);
  ASSERT_EQ(pads.count(), 1);
  pad->button(SDL_CONTROLLER_BUTTON_A, true);
  pad->button(SDL_CONTROLLER_BUTTON_START, true);
  pad->stick(32767, 0);
  pc::setPointerPosition(100, 100);
  refreshes(pads, 1);
  // If nothing were held at this point, the release checks after the unplugging would pass without
  // proving anything.
  ASSERT_TRUE(leftButton());
  ASSERT_TRUE(pc::keyHeld(kEscMake, false));
  pad.reset();
  refreshes(pads, 1);
  EXPECT_EQ(pads.count(), 0);
  EXPECT_FALSE(leftButton());
  EXPECT_FALSE(pc::keyHeld(kEscMake, false));
  // The stick was at full deflection when the pad went. Had that value been kept, the five
  // refreshes would move the pointer another 10 pixels.
  const auto stopped = pointer();
  refreshes(pads, 5);
  EXPECT_EQ(pointer(), stopped);

  // Two pads hold the button; it comes up only when neither does.
  VirtualPad first, second;
  refreshes(pads, 1);
  ASSERT_EQ(pads.count(), 2);
  first.button(SDL_CONTROLLER_BUTTON_A, true);
  second.button(SDL_CONTROLLER_BUTTON_A, true);
  refreshes(pads, 1);
  // Unplugged with its button still down, so the count of holders has to drop without a button-up
  // from the test. The second pad then keeps the left button pressed.
  first.unplug();
  refreshes(pads, 1);
  EXPECT_EQ(pads.count(), 1);
  EXPECT_TRUE(leftButton());
  second.button(SDL_CONTROLLER_BUTTON_A, false);
  refreshes(pads, 1);
  EXPECT_FALSE(leftButton());
}

TEST_F(GamepadTest, ARecordingHasPointerButtonAndKeyLines) {
  pc_test::TempDirectory dir("pc-gamepad");
  // SetUp has already powered the machine on without a recording. It is turned off here so that
  // the Recording can be made first and the power on can happen under its settings.
  pc::powerOff();
  pc::Settings settings = pc_test::headlessSettings();
  settings.recordPath = "pad.txt";
  pc::Recording recording(settings);
  pc::powerOn(settings);
  pc::setPointerPresent(true);
  recording.start("a gamepad test");
  {
    VirtualPad pad;
    pc::Gamepads pads(140, 20);
    refreshes(pads, 1);
    pc::setPointerPosition(100, 100);
    pad.stick(32767, 0);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    // Five refreshes at 2 pixels take the pointer from 100 to 110, the position looked for in the
    // file.
    refreshes(pads, 5);
    pad.stick(0, 0);
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, false);
    // One more round, or the releases would not reach the machine before the pad is destroyed.
    refreshes(pads, 1);
  }
  recording.finish();
  std::ifstream in("pad.txt");
  std::stringstream text;
  text << in.rdbuf();
  // The space in front skips the time that starts a line, and the line end keeps "110 100" from
  // matching a longer number.
  for (const char* line : {" mouse 110 100\n", " button left down\n", " button left up\n", " press Q\n", " release Q\n"}) {
    EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
  }
}

}  // namespace
