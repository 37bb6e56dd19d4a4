#pragma once
// Plays an input script into the PC at the refreshes: keys, pointer,
// captures, and `end`, which powers the PC off.
#include <string>
#include <vector>

#include "platform/host/script.h"
#include "platform/settings.h"

namespace pc {

class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  ScriptPlayer(std::vector<ScriptEvent> events, std::string screenshotDir);
  // Applies every event due by now; throws PowerOff at `end`.
  void refresh();

 private:
  std::vector<ScriptEvent> events_;
  std::size_t next_ = 0;
  std::string screenshotDir_;
};

// The script that the settings name (a file, or the text itself); no events
// when there is none. Throws HostError (status 2) for a bad script.
std::vector<ScriptEvent> loadScript(const Settings& settings);

}  // namespace pc
