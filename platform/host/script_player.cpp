#include "platform/host/script_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "platform/host/input.h"
#include "platform/host/recorder.h"
#include "platform/host/replay_check.h"
#include "platform/host/run.h"
#include "platform/host/screen_image.h"
#include "platform/host/signals.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "platform/notes.h"

namespace pc {
namespace {

std::string capturePath(const std::string& dir, const std::string& file) {
  if (file.empty() || file[0] == '/' || dir.empty() || dir == ".") return file;
  return dir + (dir.back() == '/' ? "" : "/") + file;
}

// A script is a regular file of at most kMaxScriptBytes: a directory,
// device or FIFO is refused at once, never read or waited on.
constexpr std::size_t kMaxScriptBytes = 64u << 20;

std::string readScriptFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw HostError("cannot read the script " + path + ": " + std::strerror(errno), 2);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw HostError("the script " + path + " is not a regular file", 2);
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxScriptBytes) {
    ::close(fd);
    throw HostError("the script " + path + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB", 2);
  }
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw HostError("cannot read the script " + path + ": " + std::strerror(error), 2);
    }
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxScriptBytes) {
      ::close(fd);
      throw HostError("the script " + path + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB", 2);
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

ScriptPlayer::ScriptPlayer(std::vector<ScriptEvent> events, std::string screenshotDir)
    : events_(std::move(events)), screenshotDir_(std::move(screenshotDir)) {}

void ScriptPlayer::refresh() {
  Nanos now = virtualNow();
  while (next_ < events_.size() && events_[next_].time <= now) {
    const ScriptEvent& event = events_[next_++];
    switch (event.kind) {
      case ScriptEvent::Kind::Key:
        if (event.pause) hostPauseKey();
        else hostKey(event.makeCode, event.extended, event.pressed, event.character);
        break;
      case ScriptEvent::Kind::Mouse:
        hostPointerPosition(event.x, event.y);
        break;
      case ScriptEvent::Kind::Button:
        hostPointerButton(event.button, event.down);
        break;
      case ScriptEvent::Kind::ReleaseAll:
        hostReleaseAllKeys();
        break;
      case ScriptEvent::Kind::Close:
        requestClose();  // as the window's close button; a second one ends the PC
        break;
      case ScriptEvent::Kind::Capture: {
        recordCapture(event.file);
        std::string error;
        if (!writePng(capturePath(screenshotDir_, event.file), renderScreen(screenState()), error)) {
          hostNote("script line " + std::to_string(event.line) + ": " + error);
        }
        break;
      }
      case ScriptEvent::Kind::End:
        throw PowerOff{0};
    }
  }
  checkReplayAtRefresh();  // after this refresh's input, the host's and the script's
}

std::vector<ScriptEvent> loadScript(const Settings& settings) {
  std::string text = settings.scriptText;
  std::string name = "script";
  if (!settings.script.empty()) {
    text = readScriptFile(settings.script);
    name = settings.script;
  }
  try {
    return parseScript(text, name);
  } catch (const ScriptError& error) {
    throw HostError(error.what(), 2);
  }
}

}  // namespace pc
