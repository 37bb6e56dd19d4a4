// The keyboard controller's data port, the BIOS key buffer, shift and lock
// state, key traps, and the platform's own break and pause keys.
#include "platform/input/keyboard.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <memory>

#include "platform/cost_model.h"
#include "platform/errors.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace pc {
namespace {

constexpr std::uint8_t kEsc = 1, kCtrl = 29, kLeftShift = 42, kRightShift = 54, kAlt = 56,
                       kCapsLock = 58, kNumLock = 69, kScrollLock = 70, kInsert = 82;
// A sixteenth keystroke is dropped while the fifteen already waiting stay, and the port and
// held-key state are still updated for it.
constexpr std::size_t kBufferCapacity = 15;

// Held means the trap's handler is running. matchTrap still catches presses in that state, but
// serveKeyTraps serves a trap only when it is On, so a handler is not entered again by its own
// key.
enum class TrapState : std::uint8_t { Off, On, Held };

struct Trap {
  TrapState state = TrapState::Off;
  bool pending = false;
  bool defined = false;  // user keys 15-25
  int flagByte = 0;
  int scanCode = 0;
  KeyTrapHandler handler = nullptr;
};

// Slot 0 of traps is unused, which lets matchTrap return 0 for "no trap". The extended keys have
// their own held table because they share make codes with others: 29 is left Ctrl without the
// prefix and right Ctrl with it.
struct Keyboard {
  std::uint8_t port = 0;
  std::array<bool, 128> held{};
  std::array<bool, 128> heldExtended{};
  bool numLock = false;
  bool capsLock = false;
  std::deque<std::string> buffer;
  std::array<Trap, 26> traps{};  // 1-25
  bool pauseHold = false;
  bool inPause = false;
};
Keyboard kb;

std::atomic<bool>& attention = detail::keyAttention;
// Kept outside kb, so assigning a new Keyboard does not clear it; resetKeyboard does that
// separately. breakEnd lies outside too and survives a reset.
std::atomic<bool> breakRequest{false};
BreakEnd breakEnd = nullptr;

bool shiftDown() { return kb.held[kLeftShift] || kb.held[kRightShift]; }
bool ctrlDown() { return kb.held[kCtrl] || kb.heldExtended[kCtrl]; }
bool altDown() { return kb.held[kAlt] || kb.heldExtended[kAlt]; }

bool isShiftOrLock(std::uint8_t make) {
  return make == kCtrl || make == kLeftShift || make == kRightShift || make == kAlt ||
         make == kCapsLock || make == kNumLock || make == kScrollLock;
}

// US layout, make codes 0-57: unshifted and shifted characters.
constexpr const char* kPlain =
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
// Both tables are indexed directly by make code: make 2 is '1' or '!', make 30 is 'a' or 'A'. A
// zero marks a key without a character, so the embedded zeros must stay in place to keep later
// keys aligned.
constexpr const char* kShifted =
    "\0\x1b"
    "!@#$%^&*()_+\b\0"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";

// The zero byte is added by count because a plain "\0" literal would convert to an empty string.
// F1 (make 59) becomes the two bytes 0 and 59.
std::string scanOnly(std::uint8_t make) { return std::string(1, '\0') + static_cast<char>(make); }

// The keystroke that a press puts into the buffer, or "" for none.
std::string keystroke(std::uint8_t make, bool extended, char hostCharacter) {
  const bool shift = shiftDown(), ctrl = ctrlDown(), alt = altDown();
  if (make == kCtrl || make == kAlt || make == kLeftShift || make == kRightShift) return "";
  if (!extended && isShiftOrLock(make)) return "";
  // Alt is tested before the keypad, the tables and Ctrl, so with Alt down any remaining key gives
  // its scan code, even a letter.
  if (alt) return scanOnly(make);
  if (extended) {
    if (make == 28) return ctrl ? "\n" : "\r";  // keypad Enter
    if (make == 53) return "/";                 // keypad slash
    if (make >= 71 && make <= 83) return scanOnly(make);
    return "";
  }
  if (make >= 71 && make <= 83 && make != 74 && make != 78) {  // keypad
    // Shift inverts Num Lock for the keypad. Make 71 picks index 0, '7', and make 83 picks index
    // 12, '.'. With Ctrl down the digits are never typed.
    if (kb.numLock != shift && !ctrl) return std::string(1, "789-456+1230."[make - 71]);
    if (make == 76) return "";
    return scanOnly(make);
  }
  if (make == 74) return "-";
  if (make == 78) return "+";
  if ((make >= 59 && make <= 68) || make == 87 || make == 88) return scanOnly(make);
  // The character tables end at make 57, so this bound has to come before they are indexed.
  if (make > 57) return "";
  if (make == 15 && shift) return scanOnly(make);  // Shift+Tab

  char c = shift ? kShifted[make] : kPlain[make];
  // Caps Lock inverts Shift for letters only: with both active the A key gives 'a', while the 1
  // key still gives '!'.
  if (std::isalpha(static_cast<unsigned char>(c)) && kb.capsLock) c = static_cast<char>(shift ? std::tolower(c) : std::toupper(c));
  if (c == 0) return "";
  if (ctrl) {
    // The desktop's character goes first, so Ctrl+letter follows the desktop's layout. 'c' becomes
    // 'C', 67, and 67 - 64 gives character 3.
    const char base = hostCharacter ? hostCharacter : kPlain[make];
    if (std::isalpha(static_cast<unsigned char>(base)))
      return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(base)) - 64));
    switch (make) {
      case 26: return "\x1b";
      case 43: return "\x1c";
      case 27: return "\x1d";
      case 7: return "\x1e";
      case 12: return "\x1f";
      case 14: return "\x7f";
      case 28: return "\n";
      case kEsc: return "\x1b";
      case 57: return " ";
      default: return "";
    }
  }
  // Printable keys take the character of the desktop's layout when known.
  if (hostCharacter != 0 && make != kEsc && make != 14 && make != 15 && make != 28)
    return std::string(1, hostCharacter);
  return std::string(1, c);
}

// Either Shift key sets both low bits, so the two cannot be told apart here. Ctrl with Caps Lock
// on gives 4 + 64 = 68.
int stateByte(bool prefixed) {
  return (shiftDown() ? 3 : 0) | (ctrlDown() ? 4 : 0) | (altDown() ? 8 : 0) | (kb.numLock ? 32 : 0) |
         (kb.capsLock ? 64 : 0) | (prefixed ? 128 : 0);
}

// The first trap that catches the press, or 0.
int matchTrap(std::uint8_t make, bool extended, int state) {
  if (make >= 59 && make <= 68) {
    // Make 59 gives trap 1 and make 68 gives trap 10, whatever Shift, Ctrl or Alt are doing.
    const int n = make - 58;
    if (kb.traps[static_cast<std::size_t>(n)].state != TrapState::Off) return n;
  }
  // The cursor keys: the grey ones, or the keypad's while it moves the cursor.
  if (extended || !kb.numLock) {
    int n = 0;
    switch (make) {
      case 72: n = 11; break;
      case 75: n = 12; break;
      case 77: n = 13; break;
      case 80: n = 14; break;
      default: break;
    }
    if (n && kb.traps[static_cast<std::size_t>(n)].state != TrapState::Off) return n;
  }
  for (int n = 15; n <= 25; ++n) {
    const Trap& t = kb.traps[static_cast<std::size_t>(n)];
    // A user key needs the whole state byte to be equal, locks and prefix bit included. A trap
    // defined with flag byte 4 catches Ctrl plus its key, but not while Num Lock is on, when the
    // state is 36. The lowest matching number wins.
    if (t.defined && t.state != TrapState::Off && t.flagByte == state && t.scanCode == make) return n;
  }
  return 0;
}

// Only marks the trap; the handler runs later, in serveKeyTraps. The mark is a single flag, so
// several presses before the next check point cause one call.
void catchPress(int trap) {
  kb.traps[static_cast<std::size_t>(trap)].pending = true;
  detail::setKeyAttention(true);
}

// Any key but Shift, Ctrl, Alt, Insert and the locks ends a pause; so does
// Ctrl+Break, though not with Alt, which does nothing.
bool endsPause(std::uint8_t make, bool ctrl, bool alt) {
  if (ctrl && make == kScrollLock) return !alt;
  return !isShiftOrLock(make) && make != kInsert;
}

// With no break end installed, the process aborts after the text is written.
[[noreturn]] void serveBreak() {
  breakRequest.store(false);
  kb.pauseHold = false;
  detail::writeText("*Break*", true);
  if (breakEnd) breakEnd();
  std::abort();  // a break end never returns
}

// Must run before the number is used as an index into traps.
void checkTrapNumber(int number, int first) {
  if (number < first || number > 25)
    raise(errors::kIllegalFunctionCall, "key trap number " + std::to_string(number));
}

}  // namespace

// ---- Host side ----

void keyEvent(std::uint8_t makeCode, bool extended, bool pressed, char character) {
  const auto make = static_cast<std::uint8_t>(makeCode & 0x7F);
  // A release sets the top bit: make 30 reads as 30 when pressed and 158 when released. The port
  // changes even for presses that are later trapped, swallowed by a hold or dropped.
  kb.port = pressed ? make : static_cast<std::uint8_t>(make | 0x80);
  bool& held = extended ? kb.heldExtended[make] : kb.held[make];
  const bool repeat = held;
  held = pressed;
  if (!pressed) return;  // releases never match a trap and type nothing

  const bool ctrl = ctrlDown(), alt = altDown();
  // Taken before the locks toggle below, so a user trap on Caps Lock is matched against the lock
  // state from before this press.
  const int state = stateByte(extended);
  // A repeated press must not flip a lock again. Ctrl+Num Lock is the pause key and leaves Num
  // Lock as it was.
  if (!extended && !repeat) {
    if (make == kCapsLock) kb.capsLock = !kb.capsLock;
    if (make == kNumLock && !ctrl) kb.numLock = !kb.numLock;
  }

  // Traps see every press first, during a hold too: a caught press (a
  // trapped Ctrl+Break above all) neither ends the hold nor breaks.
  if (const int trap = matchTrap(make, extended, state)) return catchPress(trap);

  // No press during a hold is typed, and the one that ends the hold is swallowed too.
  if (kb.pauseHold) {
    if (!endsPause(make, ctrl, alt)) return;
    kb.pauseHold = false;
    if (ctrl && make == kScrollLock) {
      breakRequest.store(true);
      detail::setKeyAttention(true);
    }
    return;
  }

  if (ctrl && alt && (make == kScrollLock || make == kNumLock)) return;
  if (ctrl && make == kScrollLock) return requestBreak();
  if (ctrl && make == kNumLock && !extended) {
    kb.pauseHold = true;
    detail::setKeyAttention(true);
    return;
  }

  std::string key = keystroke(make, extended, character);
  if (!key.empty() && kb.buffer.size() < kBufferCapacity) kb.buffer.push_back(std::move(key));
}

void pauseKeyEvent() {
  // E1 1D 45 E1 9D C5: a Ctrl+Num Lock press and release behind E1 prefixes,
  // which leave the real Ctrl and Num Lock state alone.
  kb.port = 0xC5;
  // The Ctrl bit is forced because the key's own sequence contains Ctrl. With nothing else active
  // the state is 128 + 4 = 132, so a user key with that flag byte and scan code 69 traps Pause.
  const int state = stateByte(true) | 4;
  if (const int trap = matchTrap(kNumLock, true, state)) return catchPress(trap);
  if (kb.pauseHold || altDown()) return;
  kb.pauseHold = true;
  detail::setKeyAttention(true);
}

// Unlike keystroke, this ignores Ctrl and Alt and gives 0 for keypad and function keys.
char usLayoutCharacter(std::uint8_t makeCode, bool extended) {
  const auto make = static_cast<std::uint8_t>(makeCode & 0x7F);
  if (extended || make > 57) return 0;
  char c = shiftDown() ? kShifted[make] : kPlain[make];
  if (std::isalpha(static_cast<unsigned char>(c)) && kb.capsLock) c = static_cast<char>(shiftDown() ? std::tolower(c) : std::toupper(c));
  return c;
}

// Goes through keyEvent so that the port and both held tables change as for real releases; the
// locks and waiting keystrokes stay.
void releaseAllKeys() {
  for (std::uint8_t make = 0; make < 128; ++make) {
    if (kb.held[make]) keyEvent(make, false, false);
    if (kb.heldExtended[make]) keyEvent(make, true, false);
  }
}

void requestBreak() {
  kb.pauseHold = false;
  // Stored before attention is raised, so a check point that sees the flag also finds the request.
  breakRequest.store(true);
  detail::setKeyAttention(true);
}

int keyboardStateByte() { return stateByte(false); }
bool keyHeld(std::uint8_t makeCode, bool extended) {
  return (extended ? kb.heldExtended : kb.held)[makeCode & 0x7F];
}
std::uint8_t keyboardDataByte() { return kb.port; }
bool breakRequested() { return breakRequest.load(); }
bool pauseHeld() { return kb.pauseHold; }

// ---- Program side ----

std::uint8_t readScanCode() {
  checkPoint();
  charge(cost::kCall + cost::kPortIo);
  return kb.port;
}

// Never waits: an empty buffer gives an empty string at once.
std::string readKey() {
  checkPoint();
  charge(cost::kCall);
  if (kb.buffer.empty()) return "";
  std::string key = std::move(kb.buffer.front());
  kb.buffer.pop_front();
  return key;
}

// Defining a key does not switch its trap on; enableKeyTrap does, and the handler comes from
// setKeyTrap.
void defineUserKey(int number, int flagByte, int scanCode) {
  checkPoint();
  charge(cost::kCall);
  checkTrapNumber(number, 15);
  Trap& t = kb.traps[static_cast<std::size_t>(number)];
  t.defined = true;
  t.flagByte = flagByte & 0xFF;
  t.scanCode = scanCode & 0xFF;
}

void setKeyTrap(int number, KeyTrapHandler handler) {
  checkPoint();
  charge(cost::kCall);
  checkTrapNumber(number, 1);
  kb.traps[static_cast<std::size_t>(number)].handler = handler;
}

void enableKeyTrap(int number) {
  checkPoint();
  charge(cost::kCall);
  checkTrapNumber(number, 1);
  Trap& t = kb.traps[static_cast<std::size_t>(number)];
  // A trap that is Held stays so, which means a handler that enables its own trap cannot be
  // re-entered.
  if (t.state == TrapState::Off) t.state = TrapState::On;
}

void serveKeyTraps() {
  if (!attention.load(std::memory_order_relaxed)) return;
  // Lowered before the traps are scanned, so that attention raised while a handler runs is kept
  // for a later check point.
  detail::setKeyAttention(false);
  for (std::size_t n = 1; n <= 25; ++n) {
    Trap& t = kb.traps[n];
    if (!t.pending || t.state != TrapState::On) continue;
    t.pending = false;
    t.state = TrapState::Held;
    // A destructor does this so that the trap comes back on even when the handler leaves by an
    // exception. If the handler's run removed the traps, the state is Off and stays Off.
    struct BackOn {
      Trap& trap;
      ~BackOn() {
        if (trap.state == TrapState::Held) trap.state = TrapState::On;
        // A press caught while the handler ran waits for the next check point.
        if (trap.pending) detail::setKeyAttention(true);
      }
    } backOn{t};
    // A trap without a handler still consumes its key press.
    if (t.handler) t.handler();
  }
  if (breakRequest.load()) serveBreak();
  if (kb.pauseHold && !kb.inPause) {
    kb.inPause = true;
    while (kb.pauseHold && !breakRequest.load()) waitRefresh();
    kb.inPause = false;
    if (breakRequest.load()) serveBreak();
  }
}

// ---- Lifecycle ----

void resetKeyboard() {
  kb = Keyboard{};
  breakRequest.store(false);
  detail::setKeyAttention(false);
}

void removeAllKeyTraps() {
  kb.traps = {};
}

// Copies whole entries, so pending presses, definitions and handlers are all kept for
// bringBackKeyTraps.
std::shared_ptr<void> putAsideKeyTraps() {
  auto saved = std::make_shared<std::array<Trap, 26>>(kb.traps);
  kb.traps = {};
  return saved;
}

// Replaces whatever traps the child left. The pointer must be one that putAsideKeyTraps returned,
// since the cast from void cannot check its type.
void bringBackKeyTraps(std::shared_ptr<void> saved) {
  kb.traps = *std::static_pointer_cast<std::array<Trap, 26>>(saved);
  // A press caught before the child started is still to be served.
  detail::setKeyAttention(true);
}

void setBreakEnd(BreakEnd end) { breakEnd = end; }

}  // namespace pc
