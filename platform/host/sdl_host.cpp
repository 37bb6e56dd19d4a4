// The windowed PC: one SDL2 window for the whole run.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/audio.h"
#include "platform/host/host.h"
#include "platform/host/input.h"
#include "platform/host/run.h"
#include "platform/host/screen_image.h"
#include "platform/host/script_player.h"
#include "platform/host/sdl_keymap.h"
#include "platform/host/signals.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pointer.h"
#include "platform/process.h"
#include "platform/video.h"

namespace pc {
namespace {

constexpr const char* kTitle = "Nebula Run";

class SdlHost : public Host {
 public:
  SdlHost(const Settings& settings, ScriptPlayer player)
      : player_(std::move(player)), screenshotDir_(settings.screenshotDir) {
    // The PC handles SIGINT and SIGTERM itself, like the close button.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      throw HostError(std::string("cannot open a window (") + SDL_GetError() + "); try --headless", 1);
    }
    int scale = settings.scale;
    if (scale <= 0) scale = fittingScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale,
                               flags);
    if (!window_) fail("cannot open a window");
    SDL_SetWindowMinimumSize(window_, 320, 240);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) fail("cannot draw in the window");
    SDL_ShowCursor(SDL_DISABLE);  // hidden while it is over the window
    fullscreen_ = settings.fullscreen;
  }

  ~SdlHost() override {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  // The desktop's Num Lock and Caps Lock become the PC's.
  void syncLocks() {
    SDL_Keymod mod = SDL_GetModState();
    syncLockStates((mod & KMOD_NUM) != 0, (mod & KMOD_CAPS) != 0);
  }

  void refresh() override {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    player_.refresh();
    updateConfinement();
    present();
  }

 private:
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

  // The 4:3 area of the window the picture fills, letterboxed.
  SDL_Rect viewport() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Rect r{0, 0, w, h};
    if (w * 3 > h * 4) r.w = h * 4 / 3;
    else r.h = w * 3 / 4;
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
  }

  void handle(const SDL_Event& event) {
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
          setPointerButton(0, false);
          setPointerButton(1, false);
          focused_ = false;
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused_ = true;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          requestClose();
          windowJustClosed_ = true;
        }
        dirty_ = true;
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
        if (event.button.button == SDL_BUTTON_LEFT) setPointerButton(0, down);
        if (event.button.button == SDL_BUTTON_RIGHT) setPointerButton(1, down);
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
        pauseKeyEvent();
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
    if (code == SDL_SCANCODE_F12) {
      screenshot();
      return true;
    }
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
      fullscreen_ = !fullscreen_;
      SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      dirty_ = true;
      return true;
    }
    if (code == SDL_SCANCODE_G && (mod & KMOD_RCTRL)) {
      freedByUser_ = true;
      return true;
    }
    return false;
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
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &rw, &rh);
    long x = static_cast<long>(windowX) * rw / std::max(ww, 1);
    long y = static_cast<long>(windowY) * rh / std::max(wh, 1);
    SDL_Rect v = viewport();
    long px = (x - v.x) * kScreenWidth / std::max(v.w, 1);
    long py = (y - v.y) * kScreenHeight / std::max(v.h, 1);
    setPointerPosition(static_cast<int>(std::clamp(px, 0L, 319L)), static_cast<int>(std::clamp(py, 0L, 199L)));
  }

  void screenshot() {
    namespace fs = std::filesystem;
    std::string dir = screenshotDir_.empty() ? "." : screenshotDir_;
    for (int n = 1; n < 10000; ++n) {
      char name[40];
      std::snprintf(name, sizeof name, "screenshot-%04d.png", n);
      fs::path path = fs::path(dir) / name;
      std::error_code ec;
      if (fs::exists(path, ec)) continue;
      std::string error;
      if (!writePng(path.string(), renderScreen(screenState()), error)) std::cerr << "pc: " << error << "\n";
      else std::cerr << "pc: screenshot " << path.string() << "\n";
      return;
    }
  }

  void present() {
    const ScreenState& screen = screenState();
    bool same = !dirty_ && screen.mode == lastMode_ &&
                (screen.mode == 0 ? screen.textCells == lastText_
                                  : screen.framebuffer == lastFrame_ && screen.palette == lastPalette_);
    if (same) return;
    dirty_ = false;
    lastMode_ = screen.mode;
    lastFrame_ = screen.framebuffer;
    lastPalette_ = screen.palette;
    lastText_ = screen.textCells;

    Image image = renderScreen(screen);
    if (!picture_ || image.width != pictureWidth_) {
      if (picture_) SDL_DestroyTexture(picture_);
      picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, image.width,
                                   image.height);
      if (!picture_) return;
      SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
      pictureWidth_ = image.width;
    }
    SDL_UpdateTexture(picture_, nullptr, image.rgb.data(), image.width * 3);

    // Crisp pixels: the largest whole-number pre-scale of each axis that
    // fits the 4:3 viewport, with nearest neighbour; then one smooth scale
    // up to the viewport blends only the last fraction of a pixel.
    SDL_Rect v = viewport();
    int sw = image.width * std::max(1, v.w / image.width);
    int sh = image.height * std::max(1, v.h / image.height);
    if (!scaled_ || sw != scaledWidth_ || sh != scaledHeight_) {
      if (scaled_) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, sw, sh);
      if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      scaledWidth_ = sw;
      scaledHeight_ = sh;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, scaled_, nullptr, &v);
    } else {
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, picture_, nullptr, &v);
    }
    SDL_RenderPresent(renderer_);
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;
  SDL_Texture* scaled_ = nullptr;
  int pictureWidth_ = 0, scaledWidth_ = 0, scaledHeight_ = 0;
  bool fullscreen_ = false;
  bool confined_ = false;
  bool focused_ = true;
  bool freedByUser_ = false;
  std::uint64_t lastReads_ = 0;
  std::uint64_t lastReadRefresh_ = 0;
  bool breakDown_ = false;
  bool dirty_ = true;
  bool windowJustClosed_ = false;
  bool hostKeysDown_[SDL_NUM_SCANCODES] = {};
  int lastMode_ = -1;
  std::array<std::uint8_t, kFramebufferSize> lastFrame_{};
  std::array<Rgb6, 256> lastPalette_{};
  std::array<std::uint8_t, 80 * 25> lastText_{};
  ScriptPlayer player_;
  std::string screenshotDir_;
};

struct Attached {
  explicit Attached(Host* host) { attachHost(host); }
  ~Attached() {
    closeAudioOutput();
    attachHost(nullptr);
    powerOff();
  }
};

}  // namespace

int runWindowed(const Settings& settings, const std::string& firstProgramId, const std::string& arguments) {
  // A script may drive the window too (demonstrations, tests under Xvfb).
  std::vector<ScriptEvent> events = loadScript(settings);
  powerOn(settings);
  setPointerPresent(true);
  SdlHost host(settings, ScriptPlayer(std::move(events), settings.screenshotDir));
  host.syncLocks();
  Attached attached(&host);
  openAudioOutput();
  return runFirstProgram(firstProgramId, arguments);
}

}  // namespace pc
