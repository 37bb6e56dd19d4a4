#include "platform/host/window_present.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iostream>

#include "formats/palette_step.h"
#include "platform/host/screen_image.h"
#include "platform/notes.h"

#if PC_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace pc {
namespace {

// First and last byte where two rows differ; false when they are equal.
bool differingSpan(const std::uint8_t* a, const std::uint8_t* b, int n, int& first, int& last) {
  if (std::memcmp(a, b, static_cast<std::size_t>(n)) == 0) return false;
  int i = 0;
  while (i + 8 <= n) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
    i += 8;
  }
  while (a[i] == b[i]) ++i;
  int j = n - 1;
  while (j >= 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + j - 7, 8);
    std::memcpy(&y, b + j - 7, 8);
    if (x != y) break;
    j -= 8;
  }
  while (a[j] == b[j]) --j;
  first = i;
  last = j;
  return true;
}

bool setTo(const char* name, std::initializer_list<const char*> values) {
  const char* value = SDL_getenv(name);
  if (!value) return false;
  return std::any_of(values.begin(), values.end(), [&](const char* v) { return strcasecmp(value, v) == 0; });
}

// A device that GL could draw on: a DRM node or NVIDIA's own.
bool anyGpuDevice() {
  std::error_code ec;
  if (std::filesystem::exists("/dev/nvidiactl", ec)) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

// An X server that offers no direct rendering (Xvfb, a remote display):
// GL there draws in software. One round trip for the extension list.
bool xServerWithoutDirectRendering(SDL_Window* window) {
#if PC_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  int count = 0;
  char** names = XListExtensions(info.info.x11.display, &count);
  if (!names) return false;
  bool direct = false;
  for (int i = 0; i < count; ++i) {
    if (!std::strcmp(names[i], "DRI3") || !std::strcmp(names[i], "DRI2") || !std::strcmp(names[i], "NV-GLX")) {
      direct = true;
    }
  }
  XFreeExtensionList(names);
  return !direct;
#else
  (void)window;
  return false;
#endif
}

// What the system says before any GL is loaded: a renderer made only to
// read its name would map the GL driver (llvmpipe: some 70 MB and a thread
// a core) for nothing.
bool glKnownToDrawInSoftware(SDL_Window* window) {
  const char* forced = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && !setTo("LIBGL_ALWAYS_SOFTWARE", {"0", "false", "no"})) return true;
  if (setTo("GALLIUM_DRIVER", {"llvmpipe", "softpipe", "swr"})) return true;
  if (!anyGpuDevice()) return true;
  return xServerWithoutDirectRendering(window);
}

}  // namespace

bool realWindowSize(SDL_Window* window, int& width, int& height) {
#if PC_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) && attributes.width > 0 &&
        attributes.height > 0) {
      width = attributes.width;
      height = attributes.height;
      return true;
    }
  }
#endif
  (void)window;
  width = height = 0;
  return false;
}

WindowPresenter::WindowPresenter(SDL_Window* window, RendererChoice choice) : window_(window) {
  if (choice == RendererChoice::Auto && glKnownToDrawInSoftware(window_)) choice = RendererChoice::Software;
  if (choice != RendererChoice::Software) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    static bool told = false;  // once a run, not at every window
    if (!renderer_ && choice == RendererChoice::Gpu && !told) {
      told = true;
      hostNote(std::string("no accelerated renderer (") + SDL_GetError() + "); drawing in software");
    }
    // Auto: a renderer that draws in software anyway (llvmpipe, no target
    // textures) costs far more than writing the surface here.
    if (renderer_ && choice == RendererChoice::Auto && drawsInSoftware()) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (!renderer_) {
    // The desktop's own framebuffer (shared memory under X11), not a
    // texture that SDL would put in front of it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window_)) {
      // No surface for this window: SDL's software renderer is what is left.
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (renderer_) preScaleOnCpu_ = true;
      usable_ = renderer_ != nullptr;
    }
  } else {
    preScaleOnCpu_ = drawsInSoftware();
  }
}

WindowPresenter::~WindowPresenter() {
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

std::string WindowPresenter::description() const {
  if (!renderer_) return "window surface";
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "renderer";
  return std::string("renderer ") + info.name;
}

void WindowPresenter::outputSize(int& width, int& height) const {
  width = height = 0;
  if (!renderer_ && forcedWidth_ > 0 && forcedHeight_ > 0) {
    width = forcedWidth_;
    height = forcedHeight_;
  } else if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  } else {
    SDL_GetWindowSizeInPixels(window_, &width, &height);
  }
}

void WindowPresenter::windowSize(int& width, int& height) const {
  if (!renderer_ && forcedWidth_ > 0 && forcedHeight_ > 0) {
    width = forcedWidth_;  // read from X11, where window coordinates are pixels
    height = forcedHeight_;
    return;
  }
  SDL_GetWindowSize(window_, &width, &height);
}

SDL_Rect WindowPresenter::viewport() const {
  int w = 0, h = 0;
  outputSize(w, h);
  SDL_Rect r{0, 0, w, h};
  if (w * 3 > h * 4) r.w = h * 4 / 3;
  else r.h = w * 3 / 4;
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

bool WindowPresenter::changed(const ScreenState& screen) const {
  int w = 0, h = 0;
  outputSize(w, h);
  if (everything_ || screen.mode != lastMode_ || w != lastOutputWidth_ || h != lastOutputHeight_) return true;
  if (screen.mode == 0) return screen.textCells != lastText_;
  if (screen.mode == 13) return screen.framebuffer != lastFrame_ || screen.palette != lastPalette_;
  return false;  // the other modes show black
}

void WindowPresenter::remember(const ScreenState& screen) {
  outputSize(lastOutputWidth_, lastOutputHeight_);
  lastMode_ = screen.mode;
  lastFrame_ = screen.framebuffer;
  lastPalette_ = screen.palette;
  lastText_ = screen.textCells;
}

bool WindowPresenter::present(const ScreenState& screen) {
  if (everything_ && !renderer_) {
    // SDL takes a full-screen request for done; without a window manager
    // nothing changes. What the desktop really shows is what counts.
    int w = 0, h = 0;
    if (realWindowSize(window_, w, h)) setOutputSize(w, h);
  }
  bool shown = renderer_ ? presentWithRenderer(screen) : presentOnSurface(screen);
  if (shown) remember(screen);
  return shown;
}

// ---- The window's surface.

bool WindowPresenter::presentOnSurface(const ScreenState& screen) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  int ow = 0, oh = 0;
  outputSize(ow, oh);
  ow = std::min(ow, surface->w);
  oh = std::min(oh, surface->h);
  if (ow <= 0 || oh <= 0) return false;
  const SDL_Rect v = viewport();
  const bool direct = surface->format->BytesPerPixel == 4;

  // The picture as bytes and a colour for each.
  const int width = screen.mode == 0 ? kTextImageWidth : kScreenWidth;
  const std::uint8_t* bytes = nullptr;
  std::array<std::uint32_t, 256> colours{};
  if (screen.mode == 13) {
    bytes = screen.framebuffer.data();
    for (std::size_t i = 0; i < 256; ++i) {
      const Rgb6& e = screen.palette[i];
      colours[i] = SDL_MapRGB(surface->format, formats::eightBits(e[0]), formats::eightBits(e[1]), formats::eightBits(e[2]));
    }
  } else {
    text_.assign(static_cast<std::size_t>(width) * kScreenHeight, 0);
    if (screen.mode == 0) drawTextCells(screen, text_);
    bytes = text_.data();
    colours.fill(SDL_MapRGB(surface->format, 0, 0, 0));
    if (screen.mode == 0) colours[1] = SDL_MapRGB(surface->format, kTextGrey, kTextGrey, kTextGrey);
  }

  const bool all = everything_ || surface != lastSurface_ || width != shownWidth_ || colours != colours_ ||
                   ow != lastOutputWidth_ || oh != lastOutputHeight_ || !direct;
  if (all) {
    // Whole pixels: source pixel i covers outputs [start(i), start(i + 1)).
    columnStart_.resize(static_cast<std::size_t>(width) + 1);
    rowStart_.resize(kScreenHeight + 1);
    for (int i = 0; i <= width; ++i) columnStart_[static_cast<std::size_t>(i)] = v.x + i * v.w / width;
    for (int i = 0; i <= kScreenHeight; ++i) rowStart_[static_cast<std::size_t>(i)] = v.y + i * v.h / kScreenHeight;
  }

  // The source rectangles to convert: runs of changed rows, each as wide as
  // its changes.
  rects_.clear();
  if (all) {
    rects_.push_back(SDL_Rect{0, 0, width, kScreenHeight});
  } else {
    int runTop = -1, runFirst = 0, runLast = 0;
    for (int y = 0; y <= kScreenHeight; ++y) {
      int first = 0, last = 0;
      const bool differs = y < kScreenHeight &&
                           differingSpan(bytes + y * width, shown_.data() + y * width, width, first, last);
      if (differs && runTop < 0) {
        runTop = y;
        runFirst = first;
        runLast = last;
      } else if (differs) {
        runFirst = std::min(runFirst, first);
        runLast = std::max(runLast, last);
      } else if (runTop >= 0) {
        rects_.push_back(SDL_Rect{runFirst, runTop, runLast - runFirst + 1, y - runTop});
        runTop = -1;
      }
    }
    if (rects_.empty()) return true;
  }

  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  if (all) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (direct) {
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const int pitch = surface->pitch;
    for (SDL_Rect& r : rects_) {
      const int x0 = r.x, x1 = r.x + r.w;  // source columns [x0, x1)
      const int left = std::max(columnStart_[static_cast<std::size_t>(x0)], 0);
      const int right = std::min(columnStart_[static_cast<std::size_t>(x1)], ow);
      for (int y = r.y; y < r.y + r.h; ++y) {
        const int top = std::max(rowStart_[static_cast<std::size_t>(y)], 0);
        const int bottom = std::min(rowStart_[static_cast<std::size_t>(y) + 1], oh);
        if (top >= bottom || left >= right) continue;
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(top) * pitch) + left;
        const std::uint8_t* source = bytes + y * width;
        std::uint32_t* p = row;
        for (int x = x0; x < x1; ++x) {
          const std::uint32_t c = colours[source[x]];
          const int n = columnStart_[static_cast<std::size_t>(x) + 1] - columnStart_[static_cast<std::size_t>(x)];
          switch (n) {  // the usual repeats unrolled
            case 4: p[3] = c; [[fallthrough]];
            case 3: p[2] = c; [[fallthrough]];
            case 2: p[1] = c; [[fallthrough]];
            case 1: p[0] = c; [[fallthrough]];
            case 0: break;
            default: std::fill_n(p, n, c);
          }
          p += n;
        }
        const auto rowBytes = static_cast<std::size_t>(right - left) * 4;
        for (int k = top + 1; k < bottom; ++k) {
          std::memcpy(base + static_cast<std::ptrdiff_t>(k) * pitch + static_cast<std::ptrdiff_t>(left) * 4, row,
                      rowBytes);
        }
      }
      // From source rectangle to the output's.
      const int top = std::max(rowStart_[static_cast<std::size_t>(r.y)], 0);
      const int bottom = std::min(rowStart_[static_cast<std::size_t>(r.y + r.h)], oh);
      r = SDL_Rect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    }
  } else {
    // Not 32 bits a pixel: through a surface of ours and SDL's blit.
    Image image = renderScreen(screen);
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormatFrom(image.rgb.data(), image.width, image.height, 24,
                                                          image.width * 3, SDL_PIXELFORMAT_RGB24);
    SDL_Rect target = v;
    if (rgb) SDL_BlitScaled(rgb, nullptr, surface, &target);
    if (rgb) SDL_FreeSurface(rgb);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

  int result = 0;
  if (all) {
    result = SDL_UpdateWindowSurface(window_);
  } else {
    rects_.erase(std::remove_if(rects_.begin(), rects_.end(), [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }),
                 rects_.end());
    if (!rects_.empty()) result = SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  shown_.assign(bytes, bytes + static_cast<std::ptrdiff_t>(width) * kScreenHeight);
  shownWidth_ = width;
  colours_ = colours;
  lastSurface_ = surface;
  everything_ = false;
  return result == 0;
}

// ---- An accelerated renderer.

// Whether the renderer draws without a GPU: SDL's own software renderer,
// no target textures, or GL done in software (Mesa's llvmpipe, as under Xvfb).
bool WindowPresenter::drawsInSoftware() const {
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

// The screen in the picture texture, its pixels repeated kx times across
// and ky times down; false when there is no texture to draw.
bool WindowPresenter::fillTexture(const ScreenState& screen, int width, int kx, int ky) {
  const int tw = width * kx, th = kScreenHeight * ky;
  if (!picture_ || tw != pictureWidth_ || th != pictureHeight_) {
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
    pictureWidth_ = picture_ ? tw : 0;
    pictureHeight_ = picture_ ? th : 0;
    if (!picture_) return false;
    SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);  // opaque: no blending pass
  }
  pixels_.resize(static_cast<std::size_t>(width) * kScreenHeight);
  if (screen.mode == 13) {
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const Rgb6& e = screen.palette[i];
      colours[i] = 0xff000000u | std::uint32_t{formats::eightBits(e[0])} << 16 | std::uint32_t{formats::eightBits(e[1])} << 8 |
                   formats::eightBits(e[2]);
    }
    for (std::size_t i = 0; i < kFramebufferSize; ++i) pixels_[i] = colours[screen.framebuffer[i]];
  } else {
    Image image = renderScreen(screen);
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      const std::uint8_t* rgb = &image.rgb[i * 3];
      pixels_[i] = 0xff000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    }
  }
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, nullptr, &locked, &pitch) != 0) return false;
  auto* out = static_cast<std::uint8_t*>(locked);
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* first = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y * ky) * pitch);
    const std::uint32_t* source = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width;
    for (int x = 0; x < width; ++x) std::fill_n(first + x * kx, kx, source[x]);
    for (int r = 1; r < ky; ++r) {
      std::memcpy(out + static_cast<std::ptrdiff_t>(y * ky + r) * pitch, first,
                  static_cast<std::size_t>(tw) * sizeof(std::uint32_t));
    }
  }
  SDL_UnlockTexture(picture_);
  return true;
}

// Bars beside or above the picture are cleared; a full viewport needs none.
void WindowPresenter::clearBars(const SDL_Rect& v) {
  int ow = 0, oh = 0;
  outputSize(ow, oh);
  if (v.x == 0 && v.y == 0 && v.w == ow && v.h == oh) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
}

// Crisp pixels: the largest whole-number pre-scale of each axis that fits,
// pixels repeated; then one smooth scale up to the viewport blends only the
// last fraction of a pixel. The GPU pre-scales into a target texture.
bool WindowPresenter::presentWithRenderer(const ScreenState& screen) {
  const SDL_Rect v = viewport();
  const int width = screen.mode == 0 ? kTextImageWidth : kScreenWidth;
  const int kx = std::max(1, v.w / width);
  const int ky = std::max(1, v.h / kScreenHeight);
  const int sw = width * kx, sh = kScreenHeight * ky;
  const bool exact = sw == v.w && sh == v.h;
  const bool onCpu = preScaleOnCpu_;
  if (!fillTexture(screen, width, onCpu ? kx : 1, onCpu ? ky : 1)) return false;
  SDL_SetTextureScaleMode(picture_, onCpu && !exact ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  if (!onCpu && !exact) {
    if (!scaled_ || sw != scaledWidth_ || sh != scaledHeight_) {
      if (scaled_) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
      if (scaled_) {
        SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(scaled_, SDL_BLENDMODE_NONE);
      }
      scaledWidth_ = sw;
      scaledHeight_ = sh;
    }
    if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      clearBars(v);
      SDL_RenderCopy(renderer_, scaled_, nullptr, &v);
      SDL_RenderPresent(renderer_);
      everything_ = false;
      return true;
    }
    preScaleOnCpu_ = true;  // no target textures here: pre-scale from now on
    return presentWithRenderer(screen);
  }
  clearBars(v);
  SDL_RenderCopy(renderer_, picture_, nullptr, &v);
  SDL_RenderPresent(renderer_);
  everything_ = false;
  return true;
}

}  // namespace pc
