/*
 * Reads an input script and hands out its events one at a time in order of time. ScriptReader's
 * constructor parses the whole text once to refuse a bad line early; next() then parses it again
 * bit by bit, keeping in a heap only the lines that still have events to give. A tap or a typed
 * text is one heap entry that goes back in with a later time after each event, so that the lines
 * after it can fall between its keys. parseLine does the reading for both passes, and the time of
 * the previous line has to be handed to it for relative times.
 */
#include "platform/host/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pc {
namespace {

// A key is its make code together with the extended flag: Ctrl and RightCtrl share code 29 and
// differ only in the flag, so both have to be compared.
struct NamedKey {
  const char* name;
  std::uint8_t makeCode;
  bool extended;
};

constexpr NamedKey kNamedKeys[] = {
    {"Esc", 1, false},        {"F1", 59, false},         {"F2", 60, false},       {"F3", 61, false},
    {"F4", 62, false},        {"F5", 63, false},         {"F6", 64, false},       {"F7", 65, false},
    {"F8", 66, false},        {"F9", 67, false},         {"F10", 68, false},      {"F11", 87, false},
    {"F12", 88, false},       {"Enter", 28, false},      {"Space", 57, false},    {"Backspace", 14, false},
    {"Tab", 15, false},       {"LeftShift", 42, false},  {"RightShift", 54, false}, {"Ctrl", 29, false},
    {"RightCtrl", 29, true},  {"Alt", 56, false},        {"RightAlt", 56, true},  {"NumLock", 69, false},
    {"CapsLock", 58, false},  {"ScrollLock", 70, false}, {"Break", 70, true},     {"Up", 72, true},
    {"Down", 80, true},       {"Left", 75, true},        {"Right", 77, true},     {"Insert", 82, true},
    {"Delete", 83, true},     {"Home", 71, true},        {"End", 79, true},       {"PageUp", 73, true},
    {"PageDown", 81, true},   {"Minus", 12, false},      {"Equals", 13, false},   {"Comma", 51, false},
    {"Period", 52, false},    {"Slash", 53, false},      {"Semicolon", 39, false}, {"Quote", 40, false},
};

// Letters by their make codes, in keyboard order of the alphabet.
constexpr std::uint8_t kLetterCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// The index is the digit, so 0 comes first although its code follows that of 9.
constexpr std::uint8_t kDigitCodes[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

constexpr Nanos kTapLength = 50'000'000;     // press to release of a tap
// Has to stay longer than kTapLength, so that a typed key is up before the next goes down: down at
// 0 ms, up at 50 ms, the next down at 100 ms.
constexpr Nanos kTypeInterval = 100'000'000;  // between the letters of `type`
// The latest time a line can reach by adding (about 31 years); a tap's
// release and a typed text's keys, bounded by the script's size, stay far
// below the 64-bit nanoseconds' end after it.
constexpr Nanos kMaxScriptTime = 1'000'000'000 * kSecond;

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Compares without regard to case. `a` is a view and need not end in a null, so the lengths are
// compared before the characters.
bool sameName(std::string_view a, const char* b) {
  std::size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The key and shift that type a character with the US layout.
std::optional<std::pair<KeyCode, bool>> keyOfCharacter(char c) {
  // The second value says whether Shift is held: 'q' and 'Q' both give code 16, but only 'Q' gives
  // true.
  if (c >= 'a' && c <= 'z') return std::pair{KeyCode{kLetterCodes[c - 'a'], false}, false};
  if (c >= 'A' && c <= 'Z') return std::pair{KeyCode{kLetterCodes[c - 'A'], false}, true};
  if (c >= '0' && c <= '9') return std::pair{KeyCode{kDigitCodes[c - '0'], false}, false};
  static constexpr struct {
    char c;
    std::uint8_t code;
    bool shift;
  } kOthers[] = {{' ', 57, false}, {'-', 12, false}, {'=', 13, false}, {',', 51, false}, {'.', 52, false},
                 {'/', 53, false}, {';', 39, false}, {'\'', 40, false}, {'_', 12, true}, {'+', 13, true},
                 {'<', 51, true},  {'>', 52, true},  {'?', 53, true},   {':', 39, true},  {'"', 40, true},
                 {'!', 2, true},   {'@', 3, true},   {'#', 4, true},    {'$', 5, true},   {'%', 6, true},
                 {'^', 7, true},   {'&', 8, true},   {'*', 9, true},    {'(', 10, true},  {')', 11, true}};
  for (const auto& other : kOthers) {
    if (other.c == c) return std::pair{KeyCode{other.code, false}, other.shift};
  }
  return std::nullopt;
}

// Carries the script's name and line number so that messages can begin with NAME:LINE. It refers
// to the caller's name string and must not outlive it.
class LineParser {
 public:
  LineParser(const std::string& name, int line) : name_(name), line_(line) {}
  [[noreturn]] void fail(const std::string& message) const {
    throw ScriptError(name_ + ":" + std::to_string(line_) + ": " + message);
  }
  int integer(const std::string& word, int low, int high, const char* what) const {
    // strtol tells of overflow only through errno and never clears it, so it is cleared first. The
    // end pointer catches words such as "12a"; an empty word needs its own test, since it would
    // read as 0.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno == ERANGE || value < low || value > high) {
      fail(std::string(what) + " \"" + word + "\" is not a whole number from " + std::to_string(low) + " to " +
           std::to_string(high));
    }
    return static_cast<int>(value);
  }

 private:
  const std::string& name_;
  int line_;
};

}  // namespace

std::optional<KeyCode> keyByName(const std::string& name) {
  for (const NamedKey& key : kNamedKeys) {
    if (sameName(name, key.name)) return KeyCode{key.makeCode, key.extended};
  }
  if (name.size() == 1) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    // Letters and digits are in the code tables, so the result has a value. Its Shift is dropped,
    // because a name means the key itself: "a" and "A" are the same key.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return keyOfCharacter(c)->first;
  }
  // Any other key by its make code, as a recording names it.
  bool extended = name.size() == 8 && sameName(name.substr(0, 6), "ScanE0");
  if ((name.size() == 6 && sameName(name.substr(0, 4), "Scan")) || extended) {
    // Both forms end in two hex digits: "Scan2B" is code 0x2B, "ScanE02B" the same code with the
    // extended flag.
    std::string hex = name.substr(name.size() - 2);
    if (std::isxdigit(static_cast<unsigned char>(hex[0])) && std::isxdigit(static_cast<unsigned char>(hex[1]))) {
      auto code = static_cast<std::uint8_t>(std::strtoul(hex.c_str(), nullptr, 16));
      // Make codes have seven bits, as the eighth marks a release; so "Scan00" and "Scan80" name
      // no key.
      if (code >= 1 && code <= 127) return KeyCode{code, extended};
    }
  }
  return std::nullopt;
}

// The way back from keyByName: named keys first, then letters and digits, then the bare code. An
// extended key skips the letters and digits, whose codes are all plain ones; code 93 with the flag
// gives "ScanE05D".
std::string keyName(KeyCode key) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.makeCode == key.makeCode && named.extended == key.extended) return named.name;
  }
  if (!key.extended) {
    for (int i = 0; i < 26; ++i) {
      if (kLetterCodes[i] == key.makeCode) return std::string(1, static_cast<char>('A' + i));
    }
    for (int i = 0; i < 10; ++i) {
      if (kDigitCodes[i] == key.makeCode) return std::string(1, static_cast<char>('0' + i));
    }
  }
  char name[12];
  std::snprintf(name, sizeof name, key.extended ? "ScanE0%02X" : "Scan%02X", key.makeCode & 0x7F);
  return name;
}

namespace {

// A time word: decimal digits with an optional fraction ("12", "12.5",
// ".5"), exact to the nanosecond (a tenth digit rounds); nullopt for
// anything else or past kMaxScriptTime.
std::optional<Nanos> parseSeconds(std::string_view word) {
  Nanos whole = 0;
  Nanos fraction = 0;
  // What the next fraction digit is worth in nanoseconds. For "1.25" the 2 adds 200,000,000 and
  // the 5 adds 50,000,000.
  Nanos scale = 100'000'000;
  bool digits = false, point = false, roundUp = false;
  int fractionDigits = 0;
  for (char c : word) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    const int d = c - '0';
    if (!point) {
      whole = whole * 10 + d;
      // Tested at each digit, so that a number of any length is refused before `whole` can
      // overflow.
      if (whole > kMaxScriptTime / kSecond) return std::nullopt;
    } else if (fractionDigits < 9) {
      fraction += d * scale;
      scale /= 10;
      ++fractionDigits;
    } else if (fractionDigits++ == 9) {
      // Only the tenth fraction digit rounds, as the increment in the test makes it fail for later
      // ones: 0.0000000005 gives 1 ns, 0.00000000049 gives 0. Later digits are still checked to be
      // digits.
      roundUp = d >= 5;
    }
  }
  if (!digits) return std::nullopt;
  const Nanos time = whole * kSecond + fraction + (roundUp ? 1 : 0);
  // Needed besides the test in the loop: the whole part may equal the limit and the fraction go
  // past it.
  if (time > kMaxScriptTime) return std::nullopt;
  return time;
}

// A word as a message shows it: bytes that are not visible ASCII as \xNN.
std::string visible(const std::string& word) {
  std::string shown;
  for (char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 127) {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    }
  }
  return shown;
}

// None is a line without events: a blank, a comment, or the release of Pause. Tap and Type give
// several events from one line.
enum class LineKind : std::uint8_t { None, Single, Tap, Type };

// One line as read: its time and what it makes.
struct ParsedLine {
  LineKind kind = LineKind::None;
  bool timed = false;  // a line with a time (not blank, not a comment)
  Nanos time = 0;
  ScriptEvent event;  // Single; Tap: the press
  std::size_t textBegin = 0, textEnd = 0;  // Type: the text, offsets in the script
};

// The words are views into `body`, not copies; parseLine relies on this when it works out where
// the command ends from the pointers.
std::vector<std::string_view> splitWords(std::string_view body) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < body.size()) {
    while (i < body.size() && isBlank(body[i])) ++i;
    std::size_t start = i;
    while (i < body.size() && !isBlank(body[i])) ++i;
    if (i > start) words.push_back(body.substr(start, i - start));
  }
  return words;
}

// Reads one line (without its end); `offset` is where it starts in the
// script. Throws ScriptError.
ParsedLine parseLine(std::string_view raw, std::size_t offset, int lineNumber, Nanos previous, const std::string& name) {
  ParsedLine parsed;
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  std::size_t start = raw.find_first_not_of(" \t");
  if (start == std::string_view::npos || raw[start] == '#') return parsed;
  LineParser parser(name, lineNumber);
  std::string_view body = raw.substr(start);
  const std::size_t bodyOffset = offset + start;
  std::vector<std::string_view> words = splitWords(body);
  if (words.size() < 2) parser.fail("a line is <time> <command> [arguments]");
  const std::string timeWord(words[0]);
  const std::string command(words[1]);
  const std::size_t afterCommand = static_cast<std::size_t>(words[1].data() + words[1].size() - body.data());

  bool relative = timeWord[0] == '+';
  std::optional<Nanos> seconds = parseSeconds(relative ? words[0].substr(1) : words[0]);
  if (!seconds) {
    // Digits that only go too far are a time past the latest.
    std::string_view digits = relative ? words[0].substr(1) : words[0];
    // parseSeconds answers nullopt both for a malformed word and for one that is too large. This
    // tells them apart for the message: "2000000000" is a number that goes too far, "1.2.3" is no
    // number.
    const bool number = !digits.empty() && digits.find_first_not_of("0123456789.") == std::string_view::npos &&
                        digits.find_first_of("0123456789") != std::string_view::npos &&
                        digits.find('.') == digits.rfind('.');
    if (!number) parser.fail("\"" + visible(timeWord) + "\" is not a time in seconds (\"12.5\" or \"+0.5\")");
    parser.fail("time " + timeWord + " goes past " + std::to_string(kMaxScriptTime / kSecond) +
                " seconds, the latest a script can name");
  }
  Nanos time = *seconds;
  // Times added up stay within kMaxScriptTime, far from overflowing.
  if (relative && time > kMaxScriptTime - previous)
    parser.fail("time " + timeWord + " goes past " + std::to_string(kMaxScriptTime / kSecond) +
                " seconds, the latest a script can name");
  if (relative) time += previous;
  // Lines must not go back in time, though equal times are allowed. ScriptReader::next relies on
  // this to know when an event is due.
  if (time < previous) parser.fail("time " + timeWord + " is before the previous line's time");
  parsed.time = time;
  parsed.timed = true;

  std::vector<std::string> args;
  for (std::size_t k = 2; k < words.size(); ++k) args.emplace_back(words[k]);
  auto needs = [&](std::size_t n, const char* usage) {
    if (args.size() != n) parser.fail(std::string("usage: <time> ") + usage);
  };
  auto key = [&](const std::string& word) {
    std::optional<KeyCode> code = keyByName(word);
    // An empty result that gets past this line means Pause, which has no make code of its own
    // here; other unknown names stop the script.
    if (!code && !sameName(word, "Pause")) parser.fail("unknown key \"" + word + "\"");
    return code;
  };
  ScriptEvent& event = parsed.event;
  event.time = time;
  event.line = lineNumber;
  auto keyEvent = [&](std::optional<KeyCode> code, bool pressed) {
    event.kind = ScriptEvent::Kind::Key;
    event.pressed = pressed;
    if (code) {
      event.makeCode = code->makeCode;
      event.extended = code->extended;
    } else {
      event.pause = true;  // the Pause key sends its whole sequence at once
    }
  };
  parsed.kind = LineKind::Single;
  // Has to come before the general release below, which would look up "all" as a key and refuse
  // it.
  if (command == "release" && args.size() == 1 && sameName(args[0], "all")) {
    event.kind = ScriptEvent::Kind::ReleaseAll;  // the window lost focus
  } else if (command == "press" && args.size() == 2) {
    // A press with the character the desktop's layout gave it.
    std::optional<KeyCode> code = key(args[0]);
    // splitWords gives no empty words, so there is a first character.
    const char c = args[1][0];
    if (!code || args[1].size() != 1 || c <= ' ' || c >= 127) {
      parser.fail("usage: <time> press KEY [CHARACTER], one visible character (ASCII)");
    }
    keyEvent(code, true);
    event.character = c;
  } else if (command == "press" || command == "release") {
    needs(1, (command + " KEY").c_str());
    std::optional<KeyCode> code = key(args[0]);
    keyEvent(code, command == "press");
    // The line still counts as timed, so a relative time after it starts from here even though it
    // gives no event.
    if (!code && command == "release") parsed.kind = LineKind::None;  // Pause has no release
  } else if (command == "tap") {
    needs(1, "tap KEY");
    keyEvent(key(args[0]), true);
    parsed.kind = LineKind::Tap;
  } else if (command == "type") {
    // The text is what follows the command, blanks inside included.
    std::size_t begin = afterCommand;
    // Only one blank parts the command from its text; a second one is typed as a space, and so are
    // spaces at the end of the line.
    if (begin < body.size() && (body[begin] == ' ' || body[begin] == '\t')) ++begin;
    if (begin >= body.size()) parser.fail("usage: <time> type TEXT");
    for (std::size_t k = begin; k < body.size(); ++k) {
      // Every character is checked here, which is why readLine and next() can use keyOfCharacter's
      // result without a test.
      if (!keyOfCharacter(body[k])) parser.fail(std::string("type: no key types \"") + body[k] + "\"");
    }
    parsed.kind = LineKind::Type;
    // Offsets in the whole script, not in the line, because next() takes the characters straight
    // from text_.
    parsed.textBegin = bodyOffset + begin;
    parsed.textEnd = bodyOffset + body.size();
  } else if (command == "mouse") {
    needs(2, "mouse X Y");
    event.kind = ScriptEvent::Kind::Mouse;
    event.x = parser.integer(args[0], 0, 319, "X");
    event.y = parser.integer(args[1], 0, 199, "Y");
  } else if (command == "button") {
    needs(2, "button left|right down|up");
    event.kind = ScriptEvent::Kind::Button;
    if (args[0] == "left") event.button = 0;
    else if (args[0] == "right") event.button = 1;
    else parser.fail("button: \"" + args[0] + "\" is not left or right");
    if (args[1] == "down") event.down = true;
    else if (args[1] == "up") event.down = false;
    else parser.fail("button: \"" + args[1] + "\" is not down or up");
  } else if (command == "capture") {
    needs(1, "capture FILE.png");
    event.kind = ScriptEvent::Kind::Capture;
    event.file = args[0];
  } else if (command == "end") {
    needs(0, "end");
    event.kind = ScriptEvent::Kind::End;
  } else if (command == "close") {
    needs(0, "close");
    event.kind = ScriptEvent::Kind::Close;
  } else {
    parser.fail("unknown command \"" + command +
                "\" (press, release, tap, type, mouse, button, capture, close, end)");
  }
  return parsed;
}

}  // namespace

ScriptReader::ScriptReader(std::string text, std::string name) : text_(std::move(text)), name_(std::move(name)) {
  // Every line is read once now, so that a bad one stops the run before
  // anything starts; the events are made again as the run reaches them.
  std::size_t at = 0;
  int lineNumber = 0;
  Nanos previous = 0;
  while (at < text_.size()) {
    std::size_t end = text_.find('\n', at);
    if (end == std::string::npos) end = text_.size();
    ++lineNumber;
    // Tested in this pass only; readLine goes over the same text afterwards.
    if (end - at > kMaxScriptLineBytes) {
      throw ScriptError(name_ + ":" + std::to_string(lineNumber) + ": the line is longer than " +
                        std::to_string(kMaxScriptLineBytes) + " bytes");
    }
    ParsedLine parsed = parseLine(std::string_view(text_).substr(at, end - at), at, lineNumber, previous, name_);
    if (parsed.timed) {
      previous = parsed.time;
      if (parsed.event.kind == ScriptEvent::Kind::End && parsed.kind == LineKind::Single) hasEnd_ = true;
    }
    at = end + 1;
  }
}

bool ScriptReader::Pending::after(const Pending& other) const {
  // At equal times the earlier line comes first. A line has at most one entry in the heap, so two
  // entries never tie on both.
  return time != other.time ? time > other.time : line > other.line;
}

void ScriptReader::push(const Pending& pending) {
  // The standard heap keeps its greatest element in front; with "after" as the order, that is the
  // earliest event. The pop in next() has to use the same order.
  heap_.push_back(pending);
  std::push_heap(heap_.begin(), heap_.end(), [](const Pending& a, const Pending& b) { return a.after(b); });
}

// The next line with events into the heap; false at the end of the script.
bool ScriptReader::readLine() {
  while (at_ < text_.size()) {
    std::size_t end = text_.find('\n', at_);
    if (end == std::string::npos) end = text_.size();
    const std::size_t start = at_;
    at_ = end + 1;
    ++lineNumber_;
    ParsedLine parsed =
        parseLine(std::string_view(text_).substr(start, end - start), start, lineNumber_, lastTime_, name_);
    // Done before lines without events are skipped, since their time counts for the lines that
    // follow.
    if (parsed.timed) lastTime_ = parsed.time;
    if (parsed.kind == LineKind::None) continue;
    Pending p;
    p.time = parsed.time;
    p.line = static_cast<std::uint32_t>(lineNumber_);
    p.kind = static_cast<std::uint8_t>(parsed.kind);
    if (parsed.kind == LineKind::Type) {
      p.pos = static_cast<std::uint32_t>(parsed.textBegin);
      p.end = static_cast<std::uint32_t>(parsed.textEnd);
      // A typed character starts at step 0 when Shift must go down first, otherwise at step 1 with
      // the key itself.
      p.step = keyOfCharacter(text_[p.pos])->second ? 0 : 1;
    } else {
      // A tap can be played from its code and flags; a single event is parsed again from this
      // span, which keeps the entry small.
      p.pos = static_cast<std::uint32_t>(start);
      p.end = static_cast<std::uint32_t>(end);
      p.makeCode = parsed.event.makeCode;
      p.flags = static_cast<std::uint8_t>((parsed.event.extended ? kExtended : 0) | (parsed.event.pause ? kPause : 0));
    }
    push(p);
    return true;
  }
  return false;
}

std::optional<ScriptEvent> ScriptReader::next() {
  // An event is due when no line not yet read can come before it: later
  // lines are at or after the last line read, and come after it at equal
  // times.
  while (heap_.empty() || heap_.front().time > lastTime_) {
    // With the front at 5 s and the last line read at 3 s, a line at 4 s may still follow, so
    // reading goes on. At the end of the script nothing more can come, and what is in the heap is
    // due.
    if (!readLine()) break;
  }
  if (heap_.empty()) return std::nullopt;
  std::pop_heap(heap_.begin(), heap_.end(), [](const Pending& a, const Pending& b) { return a.after(b); });
  Pending p = heap_.back();
  heap_.pop_back();
  ScriptEvent event;
  event.time = p.time;
  event.line = static_cast<int>(p.line);
  switch (static_cast<LineKind>(p.kind)) {
    case LineKind::Single: {
      // The previous time is given as 0, so the order check passes on this second look. A relative
      // time then comes out as the bare offset and is put right below.
      ParsedLine parsed = parseLine(std::string_view(text_).substr(p.pos, p.end - p.pos), p.pos,
                                    static_cast<int>(p.line), 0, name_);
      event = parsed.event;
      event.time = p.time;  // a relative time, reached the first time
      break;
    }
    case LineKind::Tap:
      event.kind = ScriptEvent::Kind::Key;
      event.makeCode = p.makeCode;
      event.extended = (p.flags & kExtended) != 0;
      event.pause = (p.flags & kPause) != 0;
      event.pressed = p.step == 0;
      // The Pause key sends its whole sequence at the press.
      if (p.step == 0 && !event.pause) {
        // The same entry goes back in as the release, 50 ms on; that one has step 1 and is not
        // pushed again.
        p.step = 1;
        p.time += kTapLength;
        push(p);
      }
      break;
    case LineKind::Type: {
      const auto typed = *keyOfCharacter(text_[p.pos]);
      const KeyCode shift{42, false};
      const KeyCode k = p.step == 0 || p.step == 3 ? shift : typed.first;
      event.kind = ScriptEvent::Kind::Key;
      event.makeCode = k.makeCode;
      event.extended = k.extended;
      event.pressed = p.step <= 1;
      // Shift down, the key down, the key up after a tap's length, Shift up;
      // the next character a type interval after this one.
      const Nanos base = p.time - (p.step >= 2 ? kTapLength : 0);
      // Typing "Ab" at time 0: Shift and A go down at 0 ms, A and then Shift come up at 50 ms, B
      // goes down at 100 ms and up at 150 ms. `base` is the time the character's key went down,
      // found again from the release time.
      if (p.step == 1) {
        p.step = 2;
        p.time = base + kTapLength;
      } else if (p.step == 2 && typed.second) {
        p.step = 3;
      } else if (p.step == 0) {
        p.step = 1;
      } else if (++p.pos < p.end) {
        // The condition above has already moved `pos` on to this character, so it may be evaluated
        // only after the last release of the one before.
        p.step = keyOfCharacter(text_[p.pos])->second ? 0 : 1;
        p.time = base + kTypeInterval;
      } else {
        // Leaves the switch without the push: the text is used up, and this event was its last.
        break;
      }
      push(p);
      break;
    }
    case LineKind::None:
      break;
  }
  return event;
}

// Runs the same reader to its end, so the order of events is the one next() gives, and a bad line
// throws before the first event is made.
std::vector<ScriptEvent> parseScript(const std::string& text, const std::string& name) {
  ScriptReader reader(text, name);
  std::vector<ScriptEvent> events;
  while (std::optional<ScriptEvent> event = reader.next()) events.push_back(std::move(*event));
  return events;
}

}  // namespace pc
