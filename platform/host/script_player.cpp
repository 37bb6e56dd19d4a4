#include "platform/host/script_player.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "platform/host/input.h"
#include "platform/host/recorder.h"
#include "platform/host/run.h"
#include "platform/host/screen_image.h"
#include "platform/host/signals.h"
#include "platform/input/keyboard.h"
#include "platform/input/pointer.h"
#include "platform/process.h"
#include "platform/screen/video.h"

namespace pc {
namespace {

std::string capturePath(const std::string& dir, const std::string& file) {
  if (file.empty() || file[0] == '/' || dir.empty() || dir == ".") return file;
  return dir + (dir.back() == '/' ? "" : "/") + file;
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
          std::cerr << "pc: script line " << event.line << ": " << error << "\n";
        }
        break;
      }
      case ScriptEvent::Kind::End:
        throw PowerOff{0};
    }
  }
}

std::vector<ScriptEvent> loadScript(const Settings& settings) {
  std::string text = settings.scriptText;
  std::string name = "script";
  if (!settings.script.empty()) {
    std::ifstream in(settings.script, std::ios::binary);
    if (!in) throw HostError("cannot read the script " + settings.script, 2);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    name = settings.script;
  }
  try {
    return parseScript(text, name);
  } catch (const ScriptError& error) {
    throw HostError(error.what(), 2);
  }
}

}  // namespace pc
