#include "web/host/web_host.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/board/machine.h"
#include "platform/dos/process.h"
#include "platform/host/audio_output.h"
#include "platform/host/host.h"
#include "platform/host/input.h"
#include "platform/host/output_file.h"
#include "platform/host/recorder.h"
#include "platform/host/replay_check.h"
#include "platform/host/screen_image.h"
#include "platform/host/script_player.h"
#include "platform/host/sdl_keymap.h"
#include "platform/input/pointer.h"
#include "platform/screen/video.h"
#include "platform/sound/audio.h"
#include "platform/vtime.h"
#include "web/host/web_audio.h"
#include "web/host/web_gamepad.h"
#include "web/host/web_page.h"

namespace web {
namespace {

// Real time falls this far behind before the pace is given up and resumed
// from now (the desktop's rule, platform/vtime.cpp).
constexpr double kMaxLagMs = 250.0;
// In turbo the page still gets its turn this often, to draw and to stay alive.
constexpr double kTurboSliceMs = 30.0;

class WebHost : public pc::Host {
 public:
  WebHost(pc::ScriptPlayer player, bool scripted, bool turbo, PageGamepads gamepads)
      : player_(std::move(player)), scripted_(scripted), turbo_(turbo), gamepads_(gamepads) {
    realStart_ = emscripten_get_now();
    lastTurn_ = realStart_;
  }

  void refresh() override {
    if (!scripted_) takePageInput();
    player_.refresh();
    present();
    pace();
  }

  // The page's input, taken at a refresh as the window takes its events.
  void key(int scancode, bool pressed, int keycode, bool shift, bool caps) {
    if (scancode == SDL_SCANCODE_PAUSE) {
      if (pressed) pc::hostPauseKey();
      return;
    }
    std::optional<pc::PcKey> pcKey = pc::pcKeyOfScancode(static_cast<SDL_Scancode>(scancode));
    if (!pcKey) return;
    const char character = pressed ? pc::characterOfKeycode(keycode, shift, caps) : 0;
    pc::hostKey(pcKey->makeCode, pcKey->extended, pressed, character);
  }

 private:
  void takePageInput() {
    pageTakeInput();
    gamepads_.refresh();
  }

  void present() {
    const pc::ScreenState& screen = pc::screenState();
    pc::Image image = pc::renderScreen(screen);
    if (image.width == shownWidth_ && image.height == shownHeight_ && image.rgb == shown_) return;
    shown_ = image.rgb;
    shownWidth_ = image.width;
    shownHeight_ = image.height;
    rgba_.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    for (std::size_t i = 0, j = 0; i < shown_.size(); i += 3, j += 4) {
      rgba_[j] = shown_[i];
      rgba_[j + 1] = shown_[i + 1];
      rgba_[j + 2] = shown_[i + 2];
      rgba_[j + 3] = 255;
    }
    pageShowPicture(rgba_.data(), image.width, image.height);
  }

  // The desktop's pacing against the browser's clock: sleep until real time
  // has caught up with virtual time, give up a lag past a quarter second; a
  // hidden page holds the PC and resumes it from where it was.
  void pace() {
    if (pageHidden()) {
      while (pageHidden()) emscripten_sleep(100);
      resync();
      return;
    }
    const double virtualMs = static_cast<double>(pc::virtualNow()) / 1e6;
    double now = emscripten_get_now();
    if (turbo_) {
      if (now - lastTurn_ >= kTurboSliceMs) giveTurn(0);
      return;
    }
    const double target = realStart_ + virtualMs;
    if (now - target > kMaxLagMs) {
      realStart_ = now - virtualMs;
      giveTurn(0);
      return;
    }
    if (target > now) {
      giveTurn(static_cast<unsigned>(std::ceil(target - now)));
    } else if (now - lastTurn_ >= kTurboSliceMs) {
      giveTurn(0);  // behind, but the page must still draw and take input
    }
  }

  void giveTurn(unsigned ms) {
    emscripten_sleep(ms);
    lastTurn_ = emscripten_get_now();
  }

  void resync() {
    realStart_ = emscripten_get_now() - static_cast<double>(pc::virtualNow()) / 1e6;
    lastTurn_ = emscripten_get_now();
  }

  pc::ScriptPlayer player_;
  bool scripted_;
  bool turbo_;
  PageGamepads gamepads_;
  double realStart_ = 0;
  double lastTurn_ = 0;
  std::vector<std::uint8_t> shown_;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  std::vector<std::uint8_t> rgba_;
};

WebHost* running = nullptr;

}  // namespace

int runInPage(const pc::Settings& settings, const std::string& firstProgramId) {
  pc::ScriptReader script = pc::loadScript(settings);
  const bool scripted = !settings.script.empty() || !settings.scriptText.empty() || !settings.replayPath.empty();
  pc::Settings page = pc::recordingSettings(settings);
  // The PC never sleeps itself in the page: the host paces at its refresh.
  page.headless = true;
  page.turbo = true;
  pc::RunOutputs outputs(page);
  pc::Recording recording(page);
  pc::powerOnWithHost(page);
  // The clock runs as in turbo, the run's settings keep the player's choice
  // (a recording's header says it).
  pc::mutableSettings().turbo = settings.turbo;
  if (page.locks >= 0) pc::syncLockStates((page.locks & 1) != 0, (page.locks & 2) != 0);
  pc::setPointerPresent(true);
  WebHost host(pc::ScriptPlayer(std::move(script), page.screenshotDir), scripted, settings.turbo,
               PageGamepads(page.gamepadSpeed, page.gamepadDeadZone));
  running = &host;
  pc::AttachedHost attached(&host);
  pc::openAudioOutput();  // the WAV file asked for, else nothing
  PageAudioSink pageAudio;
  if (!scripted && page.audio && page.wavPath.empty()) pc::setAudioSink(&pageAudio);
  recording.start("a run in the page");
  int status = pc::replayVerdict(pc::runFirstProgram(firstProgramId, ""));
  bool written = recording.finish();
  pc::setAudioSink(nullptr);
  pc::closeAudioOutput();
  written = outputs.finish() && written;
  running = nullptr;
  return status == 0 && !written ? 1 : status;
}

}  // namespace web

extern "C" {
// Called by the page's glue while the host takes its input (pageTakeInput).
EMSCRIPTEN_KEEPALIVE void web_key(int scancode, int pressed, int keycode, int shift, int caps) {
  if (web::running) web::running->key(scancode, pressed != 0, keycode, shift != 0, caps != 0);
}
EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y) {
  if (web::running) pc::hostPointerPosition(x, y);
}
EMSCRIPTEN_KEEPALIVE void web_button(int button, int down) {
  if (web::running) pc::hostPointerButton(button, down != 0);
}
EMSCRIPTEN_KEEPALIVE void web_release_all() {
  if (web::running) {
    pc::hostReleaseAllKeys();
    pc::hostPointerButton(0, false);
    pc::hostPointerButton(1, false);
  }
}
}

extern "C" {
// The PC's refresh count, for the page's figures and tests.
EMSCRIPTEN_KEEPALIVE double web_refresh_count() { return static_cast<double>(pc::refreshCount()); }
}
