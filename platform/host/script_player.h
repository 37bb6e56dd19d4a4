#pragma once
// Plays an input script into the PC at the refreshes: keys, pointer,
// captures, and `end`, which powers the PC off.
#include <optional>
#include <string>

#include "platform/host/script.h"
#include "platform/settings.h"

namespace pc {

class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  ScriptPlayer(ScriptReader script, std::string screenshotDir);
  // Applies every event due by now; throws PowerOff at `end`, and at the
  // refresh after the last event of a recording without one.
  void refresh();

 private:
  void advance();  // takes the next event
  ScriptReader script_;
  std::optional<ScriptEvent> next_;
  bool started_ = false;
  std::string screenshotDir_;
};

// The script that the settings name (a file, or the text itself); no events
// when there is none. The file is a regular file of at most kMaxScriptBytes,
// checked before it is read. Throws HostError (status 2) for a bad script.
ScriptReader loadScript(const Settings& settings);

}  // namespace pc
