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

// Parses a whole script; the events come out in time order (a tap's release
// and a `type` text's keys are spread out). `name` names the script in
// errors: "<name>:<line>: ...".
std::vector<ScriptEvent> parseScript(const std::string& text, const std::string& name);

}  // namespace pc
