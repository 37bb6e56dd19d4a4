#pragma once
// The input script of headless runs:
//   # comment
//   <time> <command> [arguments]
// time: virtual seconds since power on, or "+s" after the previous line.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/replay_header.h"
#include "platform/vtime.h"

namespace pc {

struct ScriptEvent {
  enum class Kind { Key, Mouse, Button, Capture, End, Close, ReleaseAll };
  Kind kind = Kind::End;
  Nanos time = 0;
  // Key
  std::uint8_t makeCode = 0;
  bool extended = false;
  bool pause = false;  // the Pause key (E1 sequence), a press only
  bool pressed = false;
  char character = 0;
  // Mouse, Button
  int x = 0;
  int y = 0;
  int button = 0;
  bool down = false;
  // Capture
  std::string file;
  int line = 0;
};

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct KeyCode {
  std::uint8_t makeCode;
  bool extended;
};
// A key by its script name ("F1", "Q", "Up", "RightCtrl", "Scan1A" for make
// code 1Ah, "ScanE05B" for E0 5B), any case.
std::optional<KeyCode> keyByName(const std::string& name);
// The script name of a key: its name in the list, else its Scan form.
std::string keyName(KeyCode key);

// A script's events in time order (a tap's release and a `type` text's
// keys are spread out), made as they are asked for: a script runs in a
// small multiple of its size, however many keys its lines type.
class ScriptReader {
 public:
  ScriptReader() = default;  // no script: no events
  // Reads every line once (linear in the text), so that a bad one throws
  // ScriptError now: "<name>:<line>: ...".
  ScriptReader(std::string text, std::string name);
  // The next event, nullopt after the last.
  std::optional<ScriptEvent> next();
  // Whether the script has an `end` line.
  bool hasEnd() const { return hasEnd_; }
  const std::string& name() const { return name_; }
  // A recording without `end` (its run was killed) ends after its last
  // event, saying so.
  void endAfterLast(bool on) { endAfterLast_ = on; }
  bool endsAfterLast() const { return endAfterLast_; }

 private:
  // A line whose events are not all out yet: the next one's time, and
  // where it stands (a tap's release; the character of a `type` text).
  struct Pending {
    Nanos time = 0;
    std::uint32_t line = 0;
    std::uint32_t pos = 0;  // the line's start; a `type` text's character
    std::uint32_t end = 0;  // the line's end; the text's end
    std::uint8_t kind = 0;
    std::uint8_t step = 0;
    std::uint8_t makeCode = 0;
    std::uint8_t flags = 0;  // kExtended, kPause
    bool after(const Pending& other) const;
  };
  static constexpr std::uint8_t kExtended = 1, kPause = 2;
  // Taps held down at once cost this much each, beside the script's text.
  static_assert(sizeof(Pending) <= 24);
  bool readLine();
  void push(const Pending& pending);

  std::string text_;
  std::string name_;
  bool hasEnd_ = false;
  bool endAfterLast_ = false;
  std::size_t at_ = 0;  // the next line not read
  int lineNumber_ = 0;
  Nanos lastTime_ = 0;  // the time of the last line read
  std::vector<Pending> heap_;  // earliest first, by time and line
};

// A whole script's events at once (tests, fuzzing).
std::vector<ScriptEvent> parseScript(const std::string& text, const std::string& name);

}  // namespace pc
