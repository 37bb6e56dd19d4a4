#include "platform/host/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pc {
namespace {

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
constexpr std::uint8_t kDigitCodes[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

constexpr Nanos kTapLength = 50'000'000;     // press to release of a tap
constexpr Nanos kTypeInterval = 100'000'000;  // between the letters of `type`
// The latest time a line can reach by adding (about 31 years); a tap's
// release and a typed text's keys, bounded by the script's size, stay far
// below the 64-bit nanoseconds' end after it.
constexpr Nanos kMaxScriptTime = 1'000'000'000 * kSecond;

bool sameName(const std::string& a, const char* b) {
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

class LineParser {
 public:
  LineParser(const std::string& name, int line) : name_(name), line_(line) {}
  [[noreturn]] void fail(const std::string& message) const {
    throw ScriptError(name_ + ":" + std::to_string(line_) + ": " + message);
  }
  int integer(const std::string& word, int low, int high, const char* what) const {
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
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return keyOfCharacter(c)->first;
  }
  // Any other key by its make code, as a recording names it.
  bool extended = name.size() == 8 && sameName(name.substr(0, 6), "ScanE0");
  if ((name.size() == 6 && sameName(name.substr(0, 4), "Scan")) || extended) {
    std::string hex = name.substr(name.size() - 2);
    if (std::isxdigit(static_cast<unsigned char>(hex[0])) && std::isxdigit(static_cast<unsigned char>(hex[1]))) {
      auto code = static_cast<std::uint8_t>(std::strtoul(hex.c_str(), nullptr, 16));
      if (code >= 1 && code <= 127) return KeyCode{code, extended};
    }
  }
  return std::nullopt;
}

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

std::vector<ScriptEvent> parseScript(const std::string& text, const std::string& name) {
  std::vector<ScriptEvent> events;
  std::istringstream in(text);
  std::string raw;
  int lineNumber = 0;
  Nanos previous = 0;
  while (std::getline(in, raw)) {
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') continue;
    LineParser parser(name, lineNumber);
    std::string body = raw.substr(start);
    std::istringstream words(body);
    std::string timeWord, command;
    words >> timeWord >> command;
    if (command.empty()) parser.fail("a line is <time> <command> [arguments]");
    std::streamoff afterCommand =
        words.eof() ? static_cast<std::streamoff>(body.size()) : static_cast<std::streamoff>(words.tellg());

    bool relative = timeWord[0] == '+';
    std::string number = relative ? timeWord.substr(1) : timeWord;
    errno = 0;
    char* end = nullptr;
    double seconds = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(seconds) || seconds < 0 ||
        seconds > 1e6 || number[0] == '+' || number[0] == '-') {
      parser.fail("\"" + timeWord + "\" is not a time in seconds (\"12.5\" or \"+0.5\")");
    }
    Nanos time = static_cast<Nanos>(std::llround(seconds * 1e9));
    // Times added up stay within kMaxScriptTime, far from overflowing.
    if (relative && time > kMaxScriptTime - previous)
      parser.fail("time " + timeWord + " goes past " + std::to_string(kMaxScriptTime / kSecond) +
                  " seconds, the latest a script can name");
    if (relative) time += previous;
    if (time < previous) parser.fail("time " + timeWord + " is before the previous line's time");
    previous = time;

    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    auto needs = [&](std::size_t n, const char* usage) {
      if (args.size() != n) parser.fail(std::string("usage: <time> ") + usage);
    };
    auto key = [&](const std::string& word) {
      std::optional<KeyCode> code = keyByName(word);
      if (!code && !sameName(word, "Pause")) parser.fail("unknown key \"" + word + "\"");
      return code;
    };
    auto keyEvent = [&](Nanos at, std::optional<KeyCode> code, bool pressed) {
      ScriptEvent event;
      event.kind = ScriptEvent::Kind::Key;
      event.time = at;
      event.line = lineNumber;
      event.pressed = pressed;
      if (code) {
        event.makeCode = code->makeCode;
        event.extended = code->extended;
      } else {
        event.pause = true;  // the Pause key sends its whole sequence at once
        if (!pressed) return;
      }
      events.push_back(event);
    };

    ScriptEvent event;
    event.time = time;
    event.line = lineNumber;
    if (command == "release" && args.size() == 1 && sameName(args[0], "all")) {
      event.kind = ScriptEvent::Kind::ReleaseAll;  // the window lost focus
      events.push_back(event);
    } else if (command == "press" && args.size() == 2) {
      // A press with the character the desktop's layout gave it.
      std::optional<KeyCode> code = key(args[0]);
      const char c = args[1][0];
      if (!code || args[1].size() != 1 || c <= ' ' || c >= 127) {
        parser.fail("usage: <time> press KEY [CHARACTER], one visible character (ASCII)");
      }
      keyEvent(time, code, true);
      events.back().character = c;
    } else if (command == "press" || command == "release") {
      needs(1, (command + " KEY").c_str());
      keyEvent(time, key(args[0]), command == "press");
    } else if (command == "tap") {
      needs(1, "tap KEY");
      std::optional<KeyCode> code = key(args[0]);
      keyEvent(time, code, true);
      keyEvent(time + kTapLength, code, false);
    } else if (command == "type") {
      // The text is what follows the command, blanks inside included.
      std::string rest = body.substr(static_cast<std::size_t>(afterCommand));
      if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
      if (rest.empty()) parser.fail("usage: <time> type TEXT");
      Nanos t = time;
      for (char c : rest) {
        auto typed = keyOfCharacter(c);
        if (!typed) parser.fail(std::string("type: no key types \"") + c + "\"");
        KeyCode shift{42, false};
        if (typed->second) keyEvent(t, shift, true);
        keyEvent(t, typed->first, true);
        keyEvent(t + kTapLength, typed->first, false);
        if (typed->second) keyEvent(t + kTapLength, shift, false);
        t += kTypeInterval;
      }
    } else if (command == "mouse") {
      needs(2, "mouse X Y");
      event.kind = ScriptEvent::Kind::Mouse;
      event.x = parser.integer(args[0], 0, 319, "X");
      event.y = parser.integer(args[1], 0, 199, "Y");
      events.push_back(event);
    } else if (command == "button") {
      needs(2, "button left|right down|up");
      event.kind = ScriptEvent::Kind::Button;
      if (args[0] == "left") event.button = 0;
      else if (args[0] == "right") event.button = 1;
      else parser.fail("button: \"" + args[0] + "\" is not left or right");
      if (args[1] == "down") event.down = true;
      else if (args[1] == "up") event.down = false;
      else parser.fail("button: \"" + args[1] + "\" is not down or up");
      events.push_back(event);
    } else if (command == "capture") {
      needs(1, "capture FILE.png");
      event.kind = ScriptEvent::Kind::Capture;
      event.file = args[0];
      events.push_back(event);
    } else if (command == "end") {
      needs(0, "end");
      event.kind = ScriptEvent::Kind::End;
      events.push_back(event);
    } else if (command == "close") {
      needs(0, "close");
      event.kind = ScriptEvent::Kind::Close;
      events.push_back(event);
    } else {
      parser.fail("unknown command \"" + command +
                  "\" (press, release, tap, type, mouse, button, capture, close, end)");
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
  return events;
}

}  // namespace pc
