// The windowed PC: one SDL2 window for the whole run.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/sound/audio.h"
#include "platform/host/host.h"
#include "platform/host/input.h"
#include "platform/host/recorder.h"
#include "platform/host/run.h"
#include "platform/host/screen_image.h"
#include "platform/host/script_player.h"
#include "platform/host/sdl_keymap.h"
#include "platform/host/video_writer.h"
#include "platform/host/signals.h"
#include "platform/input/keyboard.h"
#include "platform/machine.h"
#include "platform/input/pointer.h"
#include "platform/process.h"
#include "platform/screen/video.h"

namespace pc {
namespace {

constexpr const char* kTitle = "Nebula Run";

class SdlHost : public Host {
 public:
  SdlHost(const Settings& settings, ScriptPlayer player)
      : player_(std::move(player)), screenshotDir_(settings.screenshotDir), videoScale_(settings.videoScale) {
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
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) fail("cannot draw in the window");
    softwareDrawing_ = drawsInSoftware();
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
          hostPointerButton(0, false);
          hostPointerButton(1, false);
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
    hostPointerPosition(static_cast<int>(std::clamp(px, 0L, 319L)), static_cast<int>(std::clamp(py, 0L, 199L)));
  }

  // Shift+F12: a video of the run from now, until the key again or the end.
  void toggleVideo() {
    if (video_) finishVideo();
    else video_ = startNumberedVideo(screenshotDir_, videoScale_);
  }

 public:
  // A video asked for on the command line runs from power on.
  void renderVideo(const std::string& path, int scale) {
    video_ = std::make_unique<VideoRecorder>(path, scale);
    video_->refresh();  // the first frame: the screen at power on
  }
  void finishVideo() {
    if (video_) video_->finish(true);
    video_.reset();
  }

 private:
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

  // Something visible differs from the last presentation: the picture's
  // bytes, the palette, the mode, the text cells, or the window's size.
  bool changedSincePresent(const ScreenState& screen, int outputWidth, int outputHeight) const {
    if (dirty_ || screen.mode != lastMode_ || outputWidth != lastOutputWidth_ || outputHeight != lastOutputHeight_) {
      return true;
    }
    if (screen.mode == 0) return screen.textCells != lastText_;
    if (screen.mode == 13) return screen.framebuffer != lastFrame_ || screen.palette != lastPalette_;
    return false;  // the other modes show black
  }

  // The screen's pixels, 32 bits each, one row after another.
  void screenPixels(const ScreenState& screen, int width, std::vector<std::uint32_t>& out) {
    out.resize(static_cast<std::size_t>(width) * kScreenHeight);
    if (screen.mode == 13) {
      // The usual case, straight through the palette.
      std::array<std::uint32_t, 256> colours{};
      for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb6& e = screen.palette[i];
        auto eight = [](std::uint8_t v) { return static_cast<std::uint32_t>((v & 63) * 255 / 63); };
        colours[i] = 0xff000000u | eight(e[0]) << 16 | eight(e[1]) << 8 | eight(e[2]);
      }
      for (std::size_t i = 0; i < kFramebufferSize; ++i) out[i] = colours[screen.framebuffer[i]];
      return;
    }
    Image image = renderScreen(screen);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint8_t* rgb = &image.rgb[i * 3];
      out[i] = 0xff000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    }
  }

  // The screen in the picture texture, its pixels repeated kx times across
  // and ky times down; false when there is no texture to draw.
  bool fillPicture(const ScreenState& screen, int width, int kx, int ky) {
    int tw = width * kx, th = kScreenHeight * ky;
    if (!picture_ || tw != pictureWidth_ || th != pictureHeight_) {
      if (picture_) SDL_DestroyTexture(picture_);
      picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
      pictureWidth_ = picture_ ? tw : 0;
      pictureHeight_ = picture_ ? th : 0;
      if (!picture_) return false;
    }
    screenPixels(screen, width, pixels_);
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_, nullptr, &locked, &pitch) != 0) return false;
    auto* bytes = static_cast<std::uint8_t*>(locked);
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* first = reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(y * ky) * pitch);
      const std::uint32_t* source = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width;
      for (int x = 0; x < width; ++x) std::fill_n(first + x * kx, kx, source[x]);
      for (int r = 1; r < ky; ++r) {
        std::memcpy(bytes + static_cast<std::ptrdiff_t>(y * ky + r) * pitch, first,
                    static_cast<std::size_t>(tw) * sizeof(std::uint32_t));
      }
    }
    SDL_UnlockTexture(picture_);
    return true;
  }

  // Draws the picture into the viewport. Crisp pixels: the largest
  // whole-number pre-scale of each axis that fits, pixels repeated; then
  // one smooth scale up to the viewport blends only the last fraction of a
  // pixel. A GPU pre-scales into a target texture; where the desktop draws
  // with software (no GPU), that second pass costs more than repeating the
  // pixels here.
  bool drawPicture(const ScreenState& screen, const SDL_Rect& v) {
    int width = screen.mode == 0 ? 640 : kScreenWidth;
    int kx = std::max(1, v.w / width);
    int ky = std::max(1, v.h / kScreenHeight);
    int sw = width * kx, sh = kScreenHeight * ky;
    bool exact = sw == v.w && sh == v.h;
    bool onCpu = softwareDrawing_;
    if (!fillPicture(screen, width, onCpu ? kx : 1, onCpu ? ky : 1)) return false;
    SDL_SetTextureScaleMode(picture_, onCpu && !exact ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (!onCpu && !exact) {
      if (!scaled_ || sw != scaledWidth_ || sh != scaledHeight_) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
        if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        scaledWidth_ = sw;
        scaledHeight_ = sh;
      }
      if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        clearBars(v);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &v);
        return true;
      }
      softwareDrawing_ = true;  // no target textures here: pre-scale from now on
      return drawPicture(screen, v);
    }
    clearBars(v);
    SDL_RenderCopy(renderer_, picture_, nullptr, &v);
    return true;
  }

  // Bars beside or above the picture are cleared; a full viewport needs none.
  void clearBars(const SDL_Rect& v) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    if (v.x == 0 && v.y == 0 && v.w == ow && v.h == oh) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }

  // Whether the renderer draws without a GPU: SDL's own software renderer,
  // no target textures, or GL done in software (Mesa's llvmpipe, as under Xvfb).
  bool drawsInSoftware() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0) return true;
    if ((info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_TARGETTEXTURE)) return true;
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    void* address = SDL_GL_GetProcAddress("glGetString");
    if (!address) return false;
    GetString getString = nullptr;
    std::memcpy(&getString, &address, sizeof getString);
    const auto* name = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
    if (!name) return false;
    std::string renderer(name);
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("Software") != std::string::npos;
  }

  // Presents only when something visible changed (software GL costs a lot
  // per presentation), and once a second anyway, in case the desktop lost
  // what it showed.
  void present(bool force = false) {
    const ScreenState& screen = screenState();
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    bool due = refreshCount() - lastPresentRefresh_ >= static_cast<std::uint64_t>(kRefreshRate);
    if (!force && !due && !changedSincePresent(screen, ow, oh)) return;
    // Faster than tuned (--speed), refreshes come more often than a display
    // shows pictures; a change skipped here is still one at the next refresh.
    Uint64 now = SDL_GetTicks64();
    if (!force && now - lastPresentTicks_ < kMinPresentMs) return;
    lastPresentTicks_ = now;
    dirty_ = false;
    lastPresentRefresh_ = refreshCount();
    lastOutputWidth_ = ow;
    lastOutputHeight_ = oh;
    lastMode_ = screen.mode;
    lastFrame_ = screen.framebuffer;
    lastPalette_ = screen.palette;
    lastText_ = screen.textCells;
    if (drawPicture(screen, viewport())) SDL_RenderPresent(renderer_);
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;
  SDL_Texture* scaled_ = nullptr;
  int pictureWidth_ = 0, pictureHeight_ = 0, scaledWidth_ = 0, scaledHeight_ = 0;
  bool softwareDrawing_ = false;
  std::vector<std::uint32_t> pixels_;
  bool fullscreen_ = false;
  bool confined_ = false;
  bool focused_ = true;
  bool freedByUser_ = false;
  std::uint64_t lastReads_ = 0;
  std::uint64_t lastReadRefresh_ = 0;
  bool breakDown_ = false;
  bool dirty_ = true;
  bool windowJustClosed_ = false;
  bool scriptEnded_ = false;
  bool hostKeysDown_[SDL_NUM_SCANCODES] = {};
  int lastMode_ = -1;
  int lastOutputWidth_ = 0, lastOutputHeight_ = 0;
  std::uint64_t lastPresentRefresh_ = 0;
  Uint64 lastPresentTicks_ = 0;
  std::array<std::uint8_t, kFramebufferSize> lastFrame_{};
  std::array<Rgb6, 256> lastPalette_{};
  std::array<std::uint8_t, 80 * 25> lastText_{};
  ScriptPlayer player_;
  std::string screenshotDir_;
  int videoScale_ = 4;
  std::unique_ptr<VideoRecorder> video_;
};

}  // namespace

int runWindowed(const Settings& settings, const std::string& firstProgramId, const std::string& arguments) {
  // A script may drive the window too (demonstrations, tests under Xvfb).
  std::vector<ScriptEvent> events = loadScript(settings);
  Settings windowed = recordingSettings(settings);
  Recording recording(windowed);
  powerOn(windowed);
  setPointerPresent(true);
  SdlHost host(windowed, ScriptPlayer(std::move(events), windowed.screenshotDir));
  if (windowed.locks >= 0) syncLockStates((windowed.locks & 1) != 0, (windowed.locks & 2) != 0);
  else host.syncLocks();
  AttachedHost attached(&host);
  openAudioOutput();
  recording.start("a run in the window");
  if (!windowed.videoPath.empty()) host.renderVideo(windowed.videoPath, windowed.videoScale);
  int status = runFirstProgram(firstProgramId, arguments);
  recording.finish();
  host.finishVideo();
  closeAudioOutput();
  host.linger();
  return status;
}

}  // namespace pc
