/*
 * Key presses and releases are fed in through keyEvent, and the tests look at where they end up:
 * the scan code byte, the keystroke buffer, a pending trap, a pause hold or a break. Buffer, port
 * and state byte change as soon as the event arrives, whereas trap handlers and breaks wait for a
 * check point, reached through checkPoint or setPixel. Tests therefore press first, check that
 * nothing has run, then pass a check point and read what is left. Handlers report through
 * file-level variables, and the tests that wait for a key use a host that types during refreshes.
 */
#include <string>
#include <vector>

#include "tests/platform/pc_fixture.h"
#include "platform/host/host.h"
#include "platform/dos/process.h"
#include "platform/vtime.h"

namespace pc::test {
namespace {

// Make codes; the port shows a release as the make code plus 128, so Esc gives 1 and then 129. One
// code can serve two keys: kUp is keypad 8 without the extended flag and the grey arrow with it.
constexpr std::uint8_t kEsc = 1, kQ = 16, kC = 46, kCtrl = 29, kLeftShift = 42, kAlt = 56, kCaps = 58,
                       kNumLock = 69, kScrollLock = 70, kF1 = 59, kUp = 72;

// A non-zero character replaces the letter the scan code would give: kQ with 'a' types "a", and
// with Ctrl held it types 1.
void press(std::uint8_t make, bool extended = false, char character = 0) { keyEvent(make, extended, true, character); }
void release(std::uint8_t make, bool extended = false) { keyEvent(make, extended, false); }
void tap(std::uint8_t make, bool extended = false) {
  press(make, extended);
  release(make, extended);
}

// Shared by the handlers, which take no arguments. Tests that loop over cases must zero it
// themselves, since SetUp runs once per test.
int calls = 0;
void countCall() { ++calls; }
void doNothing() {}

class KeyboardTest : public PcDirTest {
 protected:
  void SetUp() override {
    PcDirTest::SetUp();
    calls = 0;
  }
  // The flag byte is compared with the whole state byte, so 4 means Ctrl with no lock on and 36
  // means Ctrl with Num Lock on (4 + 32). Adding 128 asks for the extended prefix. Enabling is a
  // separate step: an installed trap that is not enabled lets its key through to the buffer.
  static void trapUserKey(int number, int flagByte, int scanCode, KeyTrapHandler handler = countCall) {
    defineUserKey(number, flagByte, scanCode);
    setKeyTrap(number, handler);
    enableKeyTrap(number);
  }
  // True when the check point ended the program with "*Break*".
  static bool breaksAtCheckPoint() {
    // Passing the check point also serves pending traps, so a test must call this before it looks
    // at the handler count. Exceptions other than ProgramEnd go on to the test framework.
    try {
      checkPoint();
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
      return true;
    }
    return false;
  }
};

TEST_F(KeyboardTest, PortKeepsTheLastByteUntilTheNextEvent) {
  press(kEsc);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(readScanCode(), 1);
  EXPECT_EQ(readKey(), "\x1b");  // the keystroke went on to the buffer all the same
  release(kEsc);
  EXPECT_EQ(readScanCode(), 129);
  EXPECT_EQ(readScanCode(), 129);
  press(kUp, true);  // E0 48: the port ends on the make code
  EXPECT_EQ(readScanCode(), kUp);
  pauseKeyEvent();
  // 0xC5 is 197, or 69 + 128: the pause key's sequence ends on the release code of kNumLock.
  EXPECT_EQ(keyboardDataByte(), 0xC5);  // a check point now would hold
}

TEST_F(KeyboardTest, KeystrokesInTheBuffer) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> modifiers;  // held during the press
    std::uint8_t make;
    bool extended;
    char character;
    std::string expected;
  };
  // Keys without a character arrive as a zero byte and the scan code: F1 is 59, which is ';', and
  // up is 72, which is 'H'. The explicit length 2 is needed because a plain literal would end at
  // the zero.
  const Case cases[] = {
      {"q", {}, kQ, false, 0, "q"},
      {"Shift+q", {kLeftShift}, kQ, false, 0, "Q"},
      {"Shift+1", {kLeftShift}, 2, false, 0, "!"},
      {"Ctrl+c", {kCtrl}, kC, false, 0, "\x03"},
      {"Alt+q", {kAlt}, kQ, false, 0, std::string("\0\x10", 2)},
      {"F1", {}, kF1, false, 0, std::string("\0;", 2)},
      {"grey up", {}, kUp, true, 0, std::string("\0H", 2)},
      {"keypad 8, Num Lock off", {}, kUp, false, 0, std::string("\0H", 2)},
      {"Enter", {}, 28, false, 0, "\r"},
      {"keypad Enter", {}, 28, true, 0, "\r"},
      {"layout character", {}, kQ, false, 'a', "a"},
      {"Ctrl with the layout's letter", {kCtrl}, kQ, false, 'a', "\x01"},
      {"Shift alone", {}, kLeftShift, false, 0, ""},
      {"Ctrl alone", {}, kCtrl, true, 0, ""},
  };
  for (const Case& c : cases) {
    resetKeyboard();
    for (auto m : c.modifiers) press(m);
    press(c.make, c.extended, c.character);
    EXPECT_EQ(readKey(), c.expected) << c.what;
    // The second read proves that the press left exactly one keystroke, or none for a modifier
    // alone.
    EXPECT_EQ(readKey(), "") << c.what;
  }
}

TEST_F(KeyboardTest, LockKeysToggleOnPressAndShapeTheStateByte) {
  EXPECT_EQ(keyboardStateByte(), 0);
  tap(kCaps);
  press(kQ);
  EXPECT_EQ(readKey(), "Q");
  press(kLeftShift);
  press(kQ);  // Shift undoes Caps Lock for letters
  EXPECT_EQ(readKey(), "q");
  press(kNumLock);
  press(kNumLock);  // a repeat does not toggle again
  release(kNumLock);
  press(kCtrl);
  press(kAlt);
  // The left Shift counts 3, Ctrl 4, Alt 8, Num Lock 32 and Caps Lock 64, 111 together. Releasing
  // the keys leaves only the two locks, 96.
  EXPECT_EQ(keyboardStateByte(), 3 + 4 + 8 + 32 + 64);
  releaseAllKeys();
  EXPECT_EQ(keyboardStateByte(), 32 + 64);
  EXPECT_FALSE(keyHeld(kQ, false));
  tap(72);  // keypad 8 with Num Lock on is a digit
  EXPECT_EQ(readKey(), "8");
}

TEST_F(KeyboardTest, BufferHoldsFifteenKeystrokes) {
  for (int i = 0; i < 20; ++i) tap(kQ);
  int n = 0;
  while (!readKey().empty()) ++n;
  EXPECT_EQ(n, 15);
}

TEST_F(KeyboardTest, UserKeysMatchTheWholeStateByte) {
  struct Case {
    bool numLock, capsLock, shift;
    bool caughtBy4, caughtBy36;
  };
  const Case cases[] = {
      {false, false, false, true, false},
      {true, false, false, false, true},
      {false, true, false, false, false},
      {true, true, false, false, false},
      {false, false, true, false, false},
  };
  // With Ctrl down the state byte is 4, 36, 68, 100 and 7 in turn. Only the first two equal a
  // trap's flag byte, so the other three break.
  for (const Case& c : cases) {
    resetKeyboard();
    calls = 0;
    trapUserKey(15, 4, kScrollLock);
    trapUserKey(16, 36, kScrollLock, doNothing);
    if (c.numLock) tap(kNumLock);
    if (c.capsLock) tap(kCaps);
    if (c.shift) press(kLeftShift);
    press(kCtrl);
    press(kScrollLock);
    const bool broke = breaksAtCheckPoint();
    // Only trap 15 counts its calls; trap 16 is seen through the absence of a break.
    EXPECT_EQ(calls == 1, c.caughtBy4);
    // Untrapped, Ctrl+Break ends the program.
    EXPECT_EQ(broke, !c.caughtBy4 && !c.caughtBy36);
  }
}

TEST_F(KeyboardTest, ExtendedKeysCarryThePrefixBit) {
  trapUserKey(15, 128, kUp);
  press(kUp, false);  // keypad 8: no prefix
  checkPoint();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(readKey(), std::string("\0H", 2));
  press(kUp, true);
  checkPoint();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(readKey(), "");

  // The separate Break key: Ctrl + E0 46.
  trapUserKey(16, 132, kScrollLock);
  press(kCtrl);
  press(kScrollLock, true);
  EXPECT_FALSE(breaksAtCheckPoint());
  EXPECT_EQ(calls, 2);
}

TEST_F(KeyboardTest, UntrappedBreakPrintsBreakClosesFilesAndEnds) {
  setScreenMode(0);
  openByteFile("scratch.bin", 3);
  press(kCtrl);
  press(kScrollLock);
  EXPECT_EQ(openFileCount(), 1);  // nothing happens before the check point
  testing::internal::CaptureStdout();
  EXPECT_TRUE(breaksAtCheckPoint());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*Break*\n");
  EXPECT_EQ(std::string(screenState().textCells.begin(), screenState().textCells.begin() + 7), "*Break*");
  EXPECT_EQ(openFileCount(), 0);
  EXPECT_FALSE(breaksAtCheckPoint());  // served once
  EXPECT_EQ(readKey(), "");            // and never typed
}

TEST_F(KeyboardTest, TrappedBreakAndCtrlCChangeNothing) {
  trapUserKey(19, 4, kScrollLock, doNothing);
  trapUserKey(23, 36, kC, doNothing);
  const auto before = screenState().framebuffer;
  // Ctrl stays down to the end of the test, so the later tap of kC is Ctrl+C with state byte 4,
  // not the 36 that trap 23 asks for.
  press(kCtrl);
  tap(kScrollLock);
  tap(kNumLock);  // Ctrl+Num Lock is the pause key, not a toggle
  EXPECT_TRUE(pauseHeld());
  tap(kQ);  // ends the hold, swallowed
  EXPECT_FALSE(pauseHeld());
  EXPECT_FALSE(breaksAtCheckPoint());
  EXPECT_EQ(keyboardStateByte(), 4);
  EXPECT_EQ(readKey(), "");
  // Plain Ctrl+C is not trapped by (36, 46): an ordinary key.
  tap(kC);
  EXPECT_EQ(readKey(), "\x03");
  EXPECT_EQ(screenState().framebuffer, before);
}

TEST_F(KeyboardTest, RequestedBreakIgnoresTraps) {
  trapUserKey(19, 4, kScrollLock, doNothing);
  requestBreak();
  EXPECT_TRUE(breaksAtCheckPoint());
}

TEST_F(KeyboardTest, CtrlAltWithBreakOrPauseIsSwallowed) {
  press(kCtrl);
  press(kAlt);
  tap(kScrollLock);
  tap(kNumLock);
  pauseKeyEvent();
  EXPECT_FALSE(pauseHeld());
  EXPECT_FALSE(breaksAtCheckPoint());
  EXPECT_EQ(readKey(), "");
}

TEST_F(KeyboardTest, PauseHoldEndsOnlyOnAnOrdinaryKey) {
  pauseKeyEvent();
  EXPECT_TRUE(pauseHeld());
  // Each tap lets go before the next key, so Ctrl is up again when kNumLock and kScrollLock arrive
  // and they act as plain locks. The braces around 82 keep the list to one element type, which the
  // loop needs to compile.
  for (const std::uint8_t k : {kLeftShift, kCtrl, kAlt, kCaps, kNumLock, kScrollLock, std::uint8_t{82}}) {
    tap(k);
    EXPECT_TRUE(pauseHeld()) << int{k};
  }
  tap(kEsc);
  EXPECT_FALSE(pauseHeld());
  checkPoint();  // nothing left to hold
  EXPECT_EQ(readKey(), "");
  EXPECT_EQ(keyboardStateByte(), 32 + 64);  // the locks still toggled

  // Ctrl+Break ends a hold and breaks.
  pauseKeyEvent();
  press(kCtrl);
  tap(kScrollLock);
  EXPECT_FALSE(pauseHeld());
  EXPECT_TRUE(breaksAtCheckPoint());
}

// Traps see a press before the hold does: what they catch waits for the
// hold to end and neither ends it nor breaks.
TEST_F(KeyboardTest, DuringAHoldTrapsCatchFirst) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> modifiers;
    std::uint8_t key;
    bool endsHold, breaks;
    int calls;
  };
  const Case cases[] = {
      {"trapped Ctrl+Break", {kCtrl}, kScrollLock, false, false, 1},
      {"trapped F1", {}, kF1, false, false, 1},
      {"Ctrl+Alt+Break", {kCtrl, kAlt}, kScrollLock, false, false, 0},
      {"untrapped Ctrl+Break", {kCtrl, kLeftShift}, kScrollLock, true, true, 0},
      {"an ordinary key", {}, kQ, true, false, 0},
  };
  for (const Case& c : cases) {
    resetKeyboard();
    calls = 0;
    // Ctrl with the left Shift gives 7, not 4, so the fourth case slips past this trap and breaks.
    trapUserKey(19, 4, kScrollLock);
    setKeyTrap(1, countCall);
    enableKeyTrap(1);
    pauseKeyEvent();
    for (auto m : c.modifiers) press(m);
    tap(c.key);
    releaseAllKeys();
    EXPECT_EQ(pauseHeld(), !c.endsHold) << c.what;
    // A check point during a hold waits for a key, and no host is here to press one. Esc ends the
    // hold first and is swallowed, so the buffer is still empty below.
    if (pauseHeld()) tap(kEsc);
    EXPECT_EQ(breaksAtCheckPoint(), c.breaks) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(readKey(), "") << c.what;
  }
}

TEST_F(KeyboardTest, FunctionKeyPressesBetweenCheckPointsCallTheHandlerOnce) {
  setKeyTrap(1, countCall);
  enableKeyTrap(1);
  for (int i = 0; i < 3; ++i) tap(kF1);
  EXPECT_EQ(calls, 0);
  checkPoint();
  // Three presses before one check point merge into a single pending call.
  EXPECT_EQ(calls, 1);
  checkPoint();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(readKey(), "");
  // Function keys match whatever the shift and lock states.
  tap(kCaps);
  press(kLeftShift);
  press(kCtrl);
  tap(kF1);
  checkPoint();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(readKey(), "");
}

void pressesF1AgainWhileRunning() {
  ++calls;
  // Only the first call presses again, so the second one ends the chain.
  if (calls == 1) {
    tap(kF1);
    checkPoint();  // held: the handler does not run inside itself
  }
}

TEST_F(KeyboardTest, PressCaughtDuringTheHandlerIsServedAtTheNextCheckPoint) {
  setKeyTrap(1, pressesF1AgainWhileRunning);
  enableKeyTrap(1);
  tap(kF1);
  checkPoint();
  EXPECT_EQ(calls, 1);
  checkPoint();
  EXPECT_EQ(calls, 2);
  checkPoint();
  EXPECT_EQ(calls, 2);
}

// setPixel finds its check point's work through the clock's limit, not
// the flag: every way the flag is raised must reach it, before the pixel.
std::uint8_t pixelSeenByHandler = 0;
void notesThePixelThenPressesF1Again() {
  ++calls;
  // Byte 0 of the framebuffer is the pixel at (0, 0), so this records what was there before the
  // setPixel call that is serving the trap.
  pixelSeenByHandler = screenState().framebuffer[0];
  if (calls == 1) tap(kF1);
}

TEST_F(KeyboardTest, PixelCheckPointServesTrapsPressesCaughtMeanwhileAndBreaks) {
  setScreenMode(13);
  setKeyTrap(1, notesThePixelThenPressesF1Again);
  enableKeyTrap(1);
  tap(kF1);
  setPixel(0, 0, 7);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pixelSeenByHandler, 0);  // served before the pixel was drawn
  EXPECT_EQ(screenState().framebuffer[0], 7);
  // The press made inside the first handler call is served here, before 8 is drawn, so the handler
  // sees the 7 from the previous call.
  setPixel(0, 0, 8);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(pixelSeenByHandler, 7);
  for (int i = 0; i < 1000; ++i) setPixel(1, 0, 9);
  EXPECT_EQ(calls, 2);
  requestBreak();
  EXPECT_THROW(setPixel(0, 0, 1), ProgramEnd);
}

TEST_F(KeyboardTest, TrapsOffOrRemovedPassKeysOn) {
  setKeyTrap(2, countCall);  // installed, never enabled
  tap(60);
  EXPECT_EQ(readKey(), std::string("\0<", 2));
  setKeyTrap(1, countCall);
  enableKeyTrap(1);
  removeAllKeyTraps();
  tap(kF1);
  checkPoint();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(readKey(), std::string("\0;", 2));
  EXPECT_EQ(raisedBy([] { defineUserKey(14, 4, 70); }).text, errors::kIllegalFunctionCall);
}

// A host that presses keys at given refreshes.
class ScriptedHost : public Host {
 public:
  // Refreshes count from 1, because the host adds to its counter before comparing.
  struct Press {
    int refresh;
    std::uint8_t make;
  };
  // The host attaches itself and detaches in its destructor, so it must live as long as any check
  // point that may wait on it.
  explicit ScriptedHost(std::vector<Press> presses) : presses_(std::move(presses)) { attachHost(this); }
  ~ScriptedHost() override { attachHost(nullptr); }
  void refresh() override {
    ++refreshes;
    for (const Press& p : presses_)
      if (p.refresh == refreshes) tap(p.make);
  }
  int refreshes = 0;

 private:
  std::vector<Press> presses_;
};

TEST_F(KeyboardTest, PauseHoldWaitsRefreshByRefreshUntilAnOrdinaryKey) {
  // Shift at refresh 2 and Caps Lock at 3 leave the hold in place; Q at 5 ends it, so checkPoint
  // returns after exactly five refreshes.
  ScriptedHost host({{2, kLeftShift}, {3, kCaps}, {5, kQ}});
  pauseKeyEvent();
  checkPoint();
  EXPECT_EQ(host.refreshes, 5);
  EXPECT_FALSE(pauseHeld());
  EXPECT_EQ(readKey(), "");  // the key that ended the hold is swallowed
}

TEST_F(KeyboardTest, ErrorReportWaitsForAKey) {
  ScriptedHost host({{4, kQ}});
  testing::internal::CaptureStderr();
  // This call returns only once the host has pressed Q at its fourth refresh, and that key is used
  // up by the wait.
  showRuntimeErrorReport(RuntimeError(errors::kFileNotFound, "\"rip.joo\""));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "File not found: \"rip.joo\"\nHit any key to return to system\n");
  EXPECT_GE(host.refreshes, 4);
  EXPECT_EQ(readKey(), "");
}

}  // namespace
}  // namespace pc::test
