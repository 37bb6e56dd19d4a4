#pragma once
// Shows the PC's screen in an SDL window. On a GPU an accelerated renderer
// does the scaling. Without one (software GL such as llvmpipe, SDL's own
// software renderer, no renderer at all) the picture is scaled here,
// nearest neighbour through the palette at the exact output size, and
// written straight into the window's surface: only the rectangles that
// changed since the last presentation are converted and sent.
#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/video.h"

namespace pc {

enum class RendererChoice { Auto, Gpu, Software };

// The window's size as the desktop shows it, where that can be asked (X11);
// false elsewhere.
bool realWindowSize(SDL_Window* window, int& width, int& height);

class WindowPresenter {
 public:
  WindowPresenter(SDL_Window* window, RendererChoice choice);
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // False when the window can be drawn in neither way.
  bool usable() const { return usable_; }
  // True when the picture goes into the window's surface (no GPU).
  bool onSurface() const { return renderer_ == nullptr; }
  // "window surface" or the renderer's name, for messages and benches.
  std::string description() const;

  // The size in pixels that the picture is drawn at. On the surface, the
  // window's real size (read again after every invalidate) wins over what
  // SDL believes.
  void outputSize(int& width, int& height) const;
  void setOutputSize(int width, int height) { forcedWidth_ = width, forcedHeight_ = height; }
  void clearOutputSize() { forcedWidth_ = forcedHeight_ = 0; }
  // The window's size in window coordinates (the real one where it is known).
  void windowSize(int& width, int& height) const;
  // The 4:3 area of the output that the picture fills, letterboxed.
  SDL_Rect viewport() const;

  // The window's content may be gone or its size changed: the next
  // presentation draws everything.
  void invalidate() { everything_ = true; }
  // Something visible differs from the last presentation.
  bool changed(const ScreenState& screen) const;
  // Shows the screen now; false when the window cannot be drawn in.
  bool present(const ScreenState& screen);

 private:
  bool presentOnSurface(const ScreenState& screen);
  bool presentWithRenderer(const ScreenState& screen);
  void remember(const ScreenState& screen);
  bool drawsInSoftware() const;
  bool fillTexture(const ScreenState& screen, int width, int kx, int ky);
  void clearBars(const SDL_Rect& v);

  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;
  SDL_Texture* scaled_ = nullptr;
  int pictureWidth_ = 0, pictureHeight_ = 0, scaledWidth_ = 0, scaledHeight_ = 0;
  bool preScaleOnCpu_ = false;  // renderer path: repeat pixels here, no second pass
  std::vector<std::uint32_t> pixels_;

  bool usable_ = true;
  int forcedWidth_ = 0, forcedHeight_ = 0;
  bool everything_ = true;
  // What the last presentation showed.
  int lastMode_ = -1;
  int lastOutputWidth_ = 0, lastOutputHeight_ = 0;
  std::array<std::uint8_t, kFramebufferSize> lastFrame_{};
  std::array<Rgb6, 256> lastPalette_{};
  std::array<std::uint8_t, 80 * 25> lastText_{};

  // Surface path.
  SDL_Surface* lastSurface_ = nullptr;
  std::vector<std::uint8_t> shown_;  // the bytes last converted, width x 200
  std::vector<std::uint8_t> text_;   // mode 0 drawn as bytes, 640 x 200
  std::array<std::uint32_t, 256> colours_{};
  std::vector<int> columnStart_, rowStart_;
  std::vector<SDL_Rect> rects_;
  int shownWidth_ = 0;
};

}  // namespace pc
