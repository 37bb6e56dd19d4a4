#pragma once
// Recording: what the host's input did to the PC, written as an input script
// (docs/script.md), each event at the virtual time of the refresh at which
// the PC took it, so that the run replays exactly. Header lines give the
// start time and the settings that change a run.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/settings.h"

namespace pc {

class OutputFile;
namespace detail {
extern OutputFile* recordingFile;
}
inline bool recording() { return detail::recordingFile != nullptr; }

// Called by the host input functions while recording.
void recordKey(std::uint8_t makeCode, bool extended, bool pressed, char character);
void recordPauseKey();
void recordPointer(int x, int y);
void recordButton(int button, bool down);
void recordReleaseAll();
void recordClose();
void recordCapture(const std::string& file);
// A line of the replay's check (replay_check.h), as it is.
void recordComment(const std::string& text);

// The settings a run powers on with: a recording run without a start time
// takes the wall clock's, to the hundredth, so that the header can give it.
Settings recordingSettings(const Settings& settings);

// A run's recording, when the settings ask for one: the run's reserved
// output (RunOutputs) or, outside a run, a file of its own. Opening it
// before power on throws HostError (status 2) when the file cannot be
// written. Each line is written whole at once: a run killed from outside
// leaves every event up to the kill, a full disk every line before it.
class Recording {
 public:
  explicit Recording(const Settings& settings);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  // The header, once the PC is on and its audio output open; from here on
  // input is recorded.
  void start(const char* where);
  // `end` at the time the PC powers off, and the file put in place; false
  // when it could not be written in full (said on standard error).
  bool finish();

 private:
  std::shared_ptr<OutputFile> file_;
  std::string path_;
};

}  // namespace pc
