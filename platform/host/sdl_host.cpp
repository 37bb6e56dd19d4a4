// The windowed PC: one SDL2 window for the whole run.
#include <SDL2/SDL.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/host/audio_output.h"
#include "platform/sound/audio.h"
#include "platform/host/gamepad.h"
#include "platform/host/host.h"
#include "platform/host/input.h"
#include "platform/host/output_file.h"
#include "platform/host/recorder.h"
#include "platform/host/replay_check.h"
#include "platform/host/run.h"
#include "platform/host/screen_image.h"
#include "platform/host/script_player.h"
#include "platform/host/sdl_keymap.h"
#include "platform/host/video_module.h"
#include "platform/host/signals.h"
#include "platform/host/window_present.h"
#include "platform/input/keyboard.h"
#include "platform/board/machine.h"
#include "platform/input/pointer.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "platform/notes.h"

#if PC_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace pc {
namespace {

constexpr const char* kTitle = "Nebula Run";
constexpr const char* kNoDisplay =
    "no display found (DISPLAY and WAYLAND_DISPLAY are unset or do not answer); --headless --script FILE runs "
    "without one";

class SdlHost : public Host {
 public:
  SdlHost(const Settings& settings, ScriptPlayer player)
      : player_(std::move(player)),
        pictureDir_(!settings.screenshotDir.empty() ? settings.screenshotDir : settings.pictureDir),
        videoDir_(!settings.screenshotDir.empty() ? settings.screenshotDir : settings.videoDir),
        videoScale_(settings.videoScale) {
    // The PC handles SIGINT and SIGTERM itself, like the close button.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's class is the desktop entry's StartupWMClass, whatever
    // the program file is called (unless the player's environment says else).
    for (const char* name : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"}) SDL_setenv(name, "nebula-run", 0);
    // Without a display SDL falls back to drivers that show nothing: a
    // window nobody sees would run until killed. They serve only when
    // asked for by name (SDL_VIDEODRIVER, as a console's kmsdrm is too).
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool chosen = asked && *asked;
    auto set = [](const char* name) {
      const char* value = SDL_getenv(name);
      return value && *value;
    };
    if (!chosen && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) throw HostError(kNoDisplay, 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      throw HostError(std::string("cannot open a window (") + SDL_GetError() + "); try --headless", 1);
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool unseen = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (!chosen && unseen) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      throw HostError(kNoDisplay, 1);
    }
    int scale = settings.scale;
    if (scale <= 0) scale = fittingScale();
    else if (!unseen) scale = scaleThatFits(scale);  // a window nobody sees has no desktop to fit
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale,
                               flags);
    if (!window_) fail("cannot open a window");
    SDL_SetWindowMinimumSize(window_, 320, 240);
    presenter_ = std::make_unique<WindowPresenter>(window_, rendererChoice(settings.renderer));
    if (!presenter_->usable()) fail("cannot draw in the window");
    SDL_ShowCursor(SDL_DISABLE);  // hidden while it is over the window
    findConnection();
    fullscreen_ = settings.fullscreen;
    windowedWidth_ = 320 * scale;
    windowedHeight_ = 240 * scale;
    gamepads_ = std::make_unique<Gamepads>(settings.gamepadSpeed, settings.gamepadDeadZone);
  }

  ~SdlHost() override {
    gamepads_.reset();
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  // The desktop's Num Lock and Caps Lock become the PC's.
  void syncLocks() {
    SDL_Keymod mod = SDL_GetModState();
    syncLockStates((mod & KMOD_NUM) != 0, (mod & KMOD_CAPS) != 0);
  }

  void refresh() override {
    pumpEvents();
    gamepads_->refresh();
    if (video_) video_->refresh();
    try {
      player_.refresh();
    } catch (const PowerOff&) {
      scriptEnded_ = true;
      throw;
    }
    updateConfinement();
    present();
  }

  // The PC has ended. A farewell printed in the text mode would vanish with
  // the window at once: it stays in view for about three seconds of real
  // time, or until a key, a click or the close button. Not after a script's
  // end, a second close or a signal: those ask for the end now.
  void linger() {
    if (scriptEnded_ || closeRequestCount() >= 2 || signalCaught() || !showsText(screenState())) return;
    confine(false);  // the game may have ended just now, with the pointer held
    present(true);
    const Uint64 until = SDL_GetTicks64() + kLingerMs;
    for (Uint64 now = SDL_GetTicks64(); now < until && !signalCaught(); now = SDL_GetTicks64()) {
      SDL_Event event;
      // Short waits, so that a signal is seen soon.
      if (!SDL_WaitEventTimeout(&event, static_cast<int>(std::min<Uint64>(until - now, 100)))) continue;
      switch (event.type) {
        case SDL_QUIT:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_CONTROLLERBUTTONDOWN:
          return;
        case SDL_KEYDOWN:
          if (!event.key.repeat) return;
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) return;
          present(true);
          break;
        default:
          break;
      }
    }
  }

 private:
  static constexpr Uint64 kLingerMs = 3000;
  static constexpr Uint64 kMinPresentMs = 10;

  // The X connection, where there is one: a refresh with nothing on it and
  // nothing in Xlib's queue (where a reply's wait puts the events that came
  // before it) needs no pump; SDL's asks the socket several times, each a
  // recvmsg finding nothing.
  void findConnection() {
#if PC_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      display_ = info.info.x11.display;
      connection_ = ConnectionNumber(info.info.x11.display);
    }
#endif
  }

  bool pumpDue() {
    const Uint64 now = SDL_GetTicks64();
    // Elsewhere than X11 or with a gamepad open (its events come by other
    // ways): always. SDL's own housekeeping, a pad plugged in among it:
    // every 100 ms.
    const bool padOpen = gamepads_ && gamepads_->count() > 0;
    if (connection_ < 0 || padOpen || now - lastPumpTicks_ >= 100) return true;
#if PC_HAVE_X11
    if (XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0) return true;
#endif
    pollfd connection{connection_, POLLIN, 0};
    return poll(&connection, 1, 0) != 0;
  }

  void pumpEvents() {
    if (!pumpDue()) return;
    SDL_PumpEvents();
    lastPumpTicks_ = SDL_GetTicks64();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(event);
  }

  static bool showsText(const ScreenState& screen) {
    if (screen.mode != 0) return false;
    return std::any_of(screen.textCells.begin(), screen.textCells.end(),
                       [](std::uint8_t c) { return c != 0 && c != ' '; });
  }

  [[noreturn]] void fail(const char* what) {
    std::string message = std::string(what) + " (" + SDL_GetError() + "); try --headless";
    throw HostError(message, 1);
  }

  static int fittingScale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 3;
    int scale = std::min(usable.w * 4 / 5 / 320, usable.h * 4 / 5 / 240);
    return std::max(1, scale);
  }

  // A scale asked for that is larger than the desktop's usable area is
  // lowered to the largest that fits: a title bar off the screen cannot be
  // grabbed.
  static int scaleThatFits(int scale) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return scale;
    const int largest = std::max(1, std::min(usable.w / 320, usable.h / 240));
    if (scale <= largest) return scale;
    hostNote("--scale " + std::to_string(scale) + " (" + std::to_string(320 * scale) + "x" +
             std::to_string(240 * scale) + ") is larger than the desktop's usable " + std::to_string(usable.w) + "x" +
             std::to_string(usable.h) + "; the window opens at scale " + std::to_string(largest) + " (" +
             std::to_string(320 * largest) + "x" + std::to_string(240 * largest) + ")");
    return largest;
  }

  static RendererChoice rendererChoice(const std::string& name) {
    if (name == "gpu") return RendererChoice::Gpu;
    if (name == "software") return RendererChoice::Software;
    return RendererChoice::Auto;
  }

  void handle(const SDL_Event& event) {
    if (gamepads_->handle(event)) return;
    switch (event.type) {
      case SDL_QUIT:
        // Closing the last window sends a quit right after its close event:
        // one close, not two (two would power the PC off at once).
        if (!windowJustClosed_) requestClose();
        windowJustClosed_ = false;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          hostReleaseAllKeys();
          hostPointerButton(0, false);
          hostPointerButton(1, false);
          focused_ = false;
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused_ = true;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          requestClose();
          windowJustClosed_ = true;
        }
        presenter_->invalidate();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key(event.key);
        break;
      case SDL_MOUSEMOTION:
        movePointer(event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        movePointer(event.button.x, event.button.y);
        if (event.button.button == SDL_BUTTON_LEFT) hostPointerButton(0, down);
        if (event.button.button == SDL_BUTTON_RIGHT) hostPointerButton(1, down);
        if (down) freedByUser_ = false;  // a click takes the pointer back
        break;
      }
      default:
        break;
    }
  }

  void key(const SDL_KeyboardEvent& e) {
    bool pressed = e.type == SDL_KEYDOWN;
    SDL_Scancode code = e.keysym.scancode;
    Uint16 mod = e.keysym.mod;
    if (pressed && hostKeysDown_[code]) return;  // a host key's auto-repeat
    if (pressed && hostKeyCommand(code, mod)) {
      hostKeysDown_[code] = true;
      return;
    }
    if (!pressed && hostKeysDown_[code]) {
      hostKeysDown_[code] = false;
      return;
    }
    if (e.repeat) return;  // the PC's keyboard repeats in virtual time
    if (code == SDL_SCANCODE_PAUSE) {
      // Ctrl+Pause is the Break key (E0 46); Pause alone its own sequence.
      if (mod & KMOD_CTRL) {
        hostKey(70, true, pressed);
        breakDown_ = pressed;
      } else if (breakDown_) {
        hostKey(70, true, false);
        breakDown_ = false;
      } else if (pressed) {
        hostPauseKey();
      }
      return;
    }
    std::optional<PcKey> pcKey = pcKeyOfScancode(code);
    if (!pcKey) return;
    char character = pressed ? characterOfKeycode(e.keysym.sym, (mod & KMOD_SHIFT) != 0,
                                                  (mod & KMOD_CAPS) != 0)
                             : 0;
    hostKey(pcKey->makeCode, pcKey->extended, pressed, character);
  }

  // Keys of the window itself, never passed to the PC.
  bool hostKeyCommand(SDL_Scancode code, Uint16 mod) {
    if (code == SDL_SCANCODE_F12 && (mod & KMOD_SHIFT)) {
      toggleVideo();
      return true;
    }
    if (code == SDL_SCANCODE_F12) {
      screenshot();
      return true;
    }
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
      toggleFullscreen();
      return true;
    }
    if (code == SDL_SCANCODE_G && (mod & KMOD_RCTRL)) {
      freedByUser_ = true;
      return true;
    }
    return false;
  }

  // Desktop full screen, letterboxed from the size the window really has
  // afterwards (the presenter reads it again). Back in the window, the
  // earlier size is asked for again: without a window manager SDL would
  // otherwise keep believing the full-screen size.
  void toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (fullscreen_) SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullscreen_ && windowedWidth_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    presenter_->invalidate();
  }

  // The pointer stays inside the window while a program reads it (reads in
  // the last half second), unless the player freed it with Right Ctrl+G.
  void updateConfinement() {
    std::uint64_t reads = pointerReadCount();
    if (reads != lastReads_) {
      lastReads_ = reads;
      lastReadRefresh_ = refreshCount();
    }
    bool reading = lastReads_ != 0 && refreshCount() - lastReadRefresh_ < kRefreshRate / 2;
    confine(reading && focused_ && !freedByUser_);
  }

  void confine(bool on) {
    if (confined_ == on) return;
    confined_ = on;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_SetWindowGrab(window_, on ? SDL_TRUE : SDL_FALSE);
  }

  void movePointer(int windowX, int windowY) {
    // Window coordinates to renderer pixels (they differ on high-DPI screens).
    int ww = 1, wh = 1, rw = 1, rh = 1;
    presenter_->windowSize(ww, wh);
    presenter_->outputSize(rw, rh);
    long x = static_cast<long>(windowX) * rw / std::max(ww, 1);
    long y = static_cast<long>(windowY) * rh / std::max(wh, 1);
    SDL_Rect v = presenter_->viewport();
    long px = (x - v.x) * kScreenWidth / std::max(v.w, 1);
    long py = (y - v.y) * kScreenHeight / std::max(v.h, 1);
    hostPointerPosition(static_cast<int>(std::clamp(px, 0L, 319L)), static_cast<int>(std::clamp(py, 0L, 199L)));
  }

  // Shift+F12: a video of the run from now, until the key again or the end.
  void toggleVideo() {
    if (video_) finishVideo();
    else video_ = openNumberedVideo(videoDir_, videoScale_);
  }

 public:
  // A video asked for on the command line runs from power on.
  void renderVideo(const std::string& path, int scale) {
    video_ = openVideo(path, scale);
    video_->refresh();  // the first frame: the screen at power on
  }
  bool finishVideo() {
    const bool ok = !video_ || video_->finish(true);
    video_.reset();
    return ok;
  }

 private:
  void screenshot() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::absolute(pictureDir_.empty() ? "." : pictureDir_, ec).lexically_normal();
    if (!pictureDir_.empty()) fs::create_directories(dir, ec);  // the pictures folder's own, made on first use
    std::unique_ptr<OutputFile> file = OutputFile::reserveNumbered(dir.string(), "screenshot", "png", "the screenshot");
    if (file && writePng(*file, renderScreen(screenState()))) hostNote("screenshot " + file->path());
  }

  // Presents only when something visible changed (software GL costs a lot
  // per presentation), and once a second anyway, in case the desktop lost
  // what it showed.
  void present(bool force = false) {
    const ScreenState& screen = screenState();
    bool due = refreshCount() - lastPresentRefresh_ >= static_cast<std::uint64_t>(kRefreshRate);
    if (!force && !due && !presenter_->changed(screen)) return;
    // Faster than tuned (--speed), refreshes come more often than a display
    // shows pictures; a change skipped here is still one at the next refresh.
    Uint64 now = SDL_GetTicks64();
    if (!force && now - lastPresentTicks_ < kMinPresentMs) return;
    lastPresentTicks_ = now;
    lastPresentRefresh_ = refreshCount();
    if (force || due) presenter_->invalidate();
    presenter_->present(screen);
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowPresenter> presenter_;
  std::unique_ptr<Gamepads> gamepads_;
  void* display_ = nullptr;  // X11's Display
  int connection_ = -1;      // its socket
  Uint64 lastPumpTicks_ = 0;
  bool fullscreen_ = false;
  int windowedWidth_ = 0, windowedHeight_ = 0;
  bool confined_ = false;
  bool focused_ = true;
  bool freedByUser_ = false;
  std::uint64_t lastReads_ = 0;
  std::uint64_t lastReadRefresh_ = 0;
  bool breakDown_ = false;
  bool windowJustClosed_ = false;
  bool scriptEnded_ = false;
  bool hostKeysDown_[SDL_NUM_SCANCODES] = {};
  std::uint64_t lastPresentRefresh_ = 0;
  Uint64 lastPresentTicks_ = 0;
  ScriptPlayer player_;
  std::string pictureDir_, videoDir_;
  int videoScale_ = 4;
  std::unique_ptr<VideoOutput> video_;
};

}  // namespace

int runWindowed(const Settings& settings, const std::string& firstProgramId, const std::string& arguments) {
  // A script may drive the window too (demonstrations, tests under Xvfb).
  ScriptReader script = loadScript(settings);
  Settings windowed = recordingSettings(settings);
  RunOutputs outputs(windowed);
  Recording recording(windowed);
  powerOnWithHost(windowed);
  setPointerPresent(true);
  SdlHost host(windowed, ScriptPlayer(std::move(script), windowed.screenshotDir));
  if (windowed.locks >= 0) syncLockStates((windowed.locks & 1) != 0, (windowed.locks & 2) != 0);
  else host.syncLocks();
  AttachedHost attached(&host);
  openAudioOutput();
  recording.start("a run in the window");
  if (!windowed.videoPath.empty()) host.renderVideo(windowed.videoPath, windowed.videoScale);
  int status = replayVerdict(runFirstProgram(firstProgramId, arguments));
  bool written = recording.finish();
  written = host.finishVideo() && written;
  closeAudioOutput();
  written = outputs.finish() && written;
  host.linger();
  // An output asked for and not written in full is a failed run.
  return status == 0 && !written ? 1 : status;
}

}  // namespace pc
