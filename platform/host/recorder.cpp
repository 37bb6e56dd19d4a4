#include "platform/host/recorder.h"

#include <cmath>
#include <ctime>
#include <iostream>

#include "platform/host/output_file.h"
#include "platform/host/replay_check.h"
#include "platform/host/host_error.h"
#include "platform/host/script.h"
#include "platform/input/keyboard.h"
#include "platform/sound/audio.h"
#include "platform/sound/synth.h"
#include "platform/vtime.h"
#include "platform/notes.h"

namespace pc {
namespace detail {
OutputFile* recordingFile = nullptr;
}
namespace {

// What the programs last saw of the pointer: moves and clicks that change
// nothing are not written. The programs read the pointer only between
// refreshes, so of the moves within one refresh the last is written.
struct Seen {
  int x = 0, y = 0;
  bool buttons[2] = {false, false};
};
Seen seen;
struct PendingMove {
  bool active = false;
  int x = 0, y = 0;
  Nanos at = 0;
};
PendingMove move;

// Seconds with nine decimals, exact in nanoseconds: the reader turns them
// back into the same nanosecond.
std::string secondsText(Nanos t) {
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(t / kSecond),
                static_cast<long long>(t % kSecond));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

void line(const std::string& text, Nanos at) {
  // One write a line: a PC ended from outside still leaves what it did.
  const std::string whole = secondsText(at) + " " + text + "\n";
  detail::recordingFile->write(whole.data(), whole.size());
}

// The refresh taking the input began at this time; a replay gives the event
// to the same refresh.
Nanos stamp() { return refreshTime(refreshCount()); }

void flushMove() {
  if (!move.active) return;
  move.active = false;
  seen.x = move.x;
  seen.y = move.y;
  line("mouse " + std::to_string(move.x) + " " + std::to_string(move.y), move.at);
}

void event(const std::string& text) {
  flushMove();  // before this event, in its order
  line(text, stamp());
}

}  // namespace

void recordKey(std::uint8_t makeCode, bool extended, bool pressed, char character) {
  std::string text = std::string(pressed ? "press " : "release ") + keyName({makeCode, extended});
  if (pressed && character != 0 && character != usLayoutCharacter(makeCode, extended)) {
    text += ' ';
    text += character;
  }
  event(text);
}

void recordPauseKey() { event("press Pause"); }

void recordPointer(int x, int y) {
  const Nanos at = stamp();
  if (move.active && move.at != at) flushMove();
  if (x == seen.x && y == seen.y) {
    move.active = false;  // back where the programs saw it last
    return;
  }
  move = {true, x, y, at};
}

void recordButton(int button, bool down) {
  if (button < 0 || button > 1 || seen.buttons[button] == down) return;
  seen.buttons[button] = down;
  event(std::string("button ") + (button == 0 ? "left " : "right ") + (down ? "down" : "up"));
}

void recordReleaseAll() { event("release all"); }

void recordClose() {
  if (recording()) event("close");
}

void recordCapture(const std::string& file) {
  if (recording()) event("capture " + file);
}

void recordComment(const std::string& text) {
  if (!recording()) return;
  const std::string whole = text + "\n";
  detail::recordingFile->write(whole.data(), whole.size());
}

Settings recordingSettings(const Settings& settings) {
  Settings s = settings;
  if (s.recordPath.empty() || s.startTimeOfDay) return s;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  time_t secs = now.tv_sec;
  localtime_r(&secs, &local);
  double wall = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  // Through the text, so that replaying it gives the very same number.
  s.startTimeOfDay = parseTimeOfDay(formatTimeOfDay(wall + static_cast<double>(now.tv_nsec / 10'000'000) / 100.0));
  return s;
}

Recording::Recording(const Settings& settings) : path_(settings.recordPath) {
  if (path_.empty()) return;
  file_ = runOutput(path_);
  if (file_) return;
  // Outside a run: the script it plays is still never written over.
  auto identity = identityOf(path_);
  if (!settings.script.empty() && identity && identity == identityOf(settings.script)) {
    throw HostError("the recording " + path_ + " would overwrite the script it plays " + settings.script, 2);
  }
  file_ = std::make_shared<OutputFile>(path_, "the recording");
}

Recording::~Recording() { finish(); }

void Recording::start(const char* where) {
  startReplayCheck();
  if (!file_) return;
  std::string header = std::string("# Input of ") + where + ", recorded by the PC; replay it with --replay " + path_ +
                       "\n# in a game directory as it was when the run began.\n";
  // The settings as the run has them now it is on; the rows write them.
  Settings run = pc::settings();
  run.startTimeOfDay = virtualTimeOfDay();
  // By its file name where a replay looks for it (the fingerprint's line).
  run.soundfont = soundfontNameOf(sound::findSoundfont().value_or(run.soundfont));
  run.audio = audioOutputAvailable();
  const int state = keyboardStateByte();
  run.locks = ((state & 32) ? 1 : 0) | ((state & 64) ? 2 : 0);
  header += replayHeaderLines(run);
  for (const std::string& print : fingerprintLines()) header += print + "\n";
  file_->write(header.data(), header.size());
  seen = Seen{};
  move = PendingMove{};
  detail::recordingFile = file_.get();
}

bool Recording::finish() {
  if (!file_) return true;
  if (!detail::recordingFile) {
    // Never started (the run did not begin): nothing is put in place.
    file_->abandon();
    file_.reset();
    return true;
  }
  flushMove();
  line("end", virtualNow());
  detail::recordingFile = nullptr;
  const bool ok = file_->commit();
  file_.reset();
  return ok;
}

}  // namespace pc
