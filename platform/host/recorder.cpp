#include "platform/host/recorder.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "platform/host/replay_check.h"
#include "platform/host/run.h"
#include "platform/host/script.h"
#include "platform/input/keyboard.h"
#include "platform/sound/audio.h"
#include "platform/sound/synth.h"
#include "platform/vtime.h"
#include "platform/notes.h"

namespace pc {
namespace detail {
std::FILE* recordingFile = nullptr;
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
  std::FILE* f = detail::recordingFile;
  std::fprintf(f, "%s %s\n", secondsText(at).c_str(), text.c_str());
  std::fflush(f);  // a PC ended from outside still leaves what it did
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

std::string timeOfDayText(double seconds) {
  long long cs = std::llround(seconds * 100.0) % (86400LL * 100);
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", cs / 360000, cs / 6000 % 60, cs / 100 % 60,
                cs % 100);
  return text;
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
  std::fprintf(detail::recordingFile, "%s\n", text.c_str());
  std::fflush(detail::recordingFile);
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
  s.startTimeOfDay = parseTimeOfDay(timeOfDayText(wall + static_cast<double>(now.tv_nsec / 10'000'000) / 100.0));
  return s;
}

Recording::Recording(const Settings& settings) : path_(settings.recordPath) {
  if (path_.empty()) return;
  std::error_code ec;
  if (!settings.script.empty() && std::filesystem::equivalent(settings.script, path_, ec)) {
    throw HostError("--record " + path_ + " would overwrite the script that the run plays", 2);
  }
  file_ = std::fopen(path_.c_str(), "w");
  if (!file_) throw HostError("cannot write the recording " + path_, 2);
}

Recording::~Recording() { finish(); }

void Recording::start(const char* where) {
  startReplayCheck();
  if (!file_) return;
  const Settings& s = pc::settings();
  std::fprintf(file_, "# Input of %s, recorded by the PC; replay it with --replay %s\n", where,
               path_.c_str());
  std::fprintf(file_, "# in a game directory as it was when the run began.\n");
  std::fprintf(file_, "#! start-time %s\n", timeOfDayText(virtualTimeOfDay()).c_str());
  std::fprintf(file_, "#! speed %.17g\n", s.speed);
  if (s.turbo) std::fprintf(file_, "#! turbo 1\n");
  std::fprintf(file_, "#! blaster %s\n", s.blaster.value_or(kDefaultBlaster).c_str());
  // By its file name where a replay looks for it (the fingerprint's line).
  std::string font = soundfontNameOf(sound::findSoundfont().value_or(s.soundfont));
  if (!font.empty()) std::fprintf(file_, "#! soundfont %s\n", font.c_str());
  std::fprintf(file_, "#! volume %ld\n", std::lround(s.volume * 100.0f));
  if (!audioOutputAvailable()) std::fprintf(file_, "#! no-audio 1\n");
  const int state = keyboardStateByte();
  const char* locks[] = {"none", "num", "caps", "num,caps"};
  std::fprintf(file_, "#! locks %s\n", locks[((state & 32) ? 1 : 0) | ((state & 64) ? 2 : 0)]);
  for (const std::string& print : fingerprintLines()) std::fprintf(file_, "%s\n", print.c_str());
  std::fflush(file_);
  seen = Seen{};
  move = PendingMove{};
  detail::recordingFile = file_;
}

void Recording::finish() {
  if (!file_) return;
  if (detail::recordingFile) {
    flushMove();
    line("end", virtualNow());
  }
  detail::recordingFile = nullptr;
  bool failed = std::ferror(file_) != 0;
  failed = std::fclose(file_) != 0 || failed;
  file_ = nullptr;
  if (failed) hostNote("the recording " + path_ + " could not be written in full");
}

}  // namespace pc
