#include "platform/host/script_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/host/input.h"
#include "platform/host/recorder.h"
#include "platform/host/replay_check.h"
#include "platform/host/host_error.h"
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
// device or FIFO is refused at once, never read or waited on; its size is
// known before the first byte is read.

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
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw HostError("cannot read the script " + path + ": " + std::strerror(error), 2);
    }
    // A file that grows while it is read stops at its bound all the same.
    if (text.size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
      ::close(fd);
      throw HostError("the script " + path + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB", 2);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

ScriptPlayer::ScriptPlayer(ScriptReader script, std::string screenshotDir)
    : script_(std::move(script)), screenshotDir_(std::move(screenshotDir)) {}

void ScriptPlayer::refresh() {
  if (!started_) {
    started_ = true;
    advance();
  }
  if (!next_ && script_.endsAfterLast() && !replayAwaitsChecks()) {
    // The last event had its refresh; the run that was recorded went no
    // further as far as anyone knows.
    hostNote("the recording " + script_.name() +
             " has no end line (its run was ended from outside); the replay ends after its last event and check line");
    replayReachedEnd();
    throw PowerOff{0};
  }
  Nanos now = virtualNow();
  while (next_ && next_->time <= now) {
    const ScriptEvent event = std::move(*next_);
    advance();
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
        replayReachedEnd();
        throw PowerOff{0};
    }
  }
  // After this refresh's input, the host's and the script's.
  checkReplayAtRefresh(recording() ? recordComment : nullptr);
}

void ScriptPlayer::advance() {
  next_ = script_.next();
  if (next_ && next_->kind == ScriptEvent::Kind::End) replayEndsAt(next_->time);
}

ScriptReader loadScript(const Settings& settings) {
  std::string text = settings.scriptText;
  std::string name = "script";
  if (!settings.script.empty() && settings.replayText && settings.script == settings.replayPath) {
    text = *settings.replayText;  // read once, with the settings
    name = settings.script;
  } else if (!settings.script.empty()) {
    text = readScriptFile(settings.script);
    name = settings.script;
  }
  try {
    ScriptReader reader(std::move(text), name);
    reader.endAfterLast(!settings.replayPath.empty() && settings.script == settings.replayPath && !reader.hasEnd());
    return reader;
  } catch (const ScriptError& error) {
    throw HostError(error.what(), 2);
  }
}

}  // namespace pc
