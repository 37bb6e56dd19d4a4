// The PC's drawing operations against SDL2's own software surfaces doing the
// same work on an 8-bit 320x200 surface. Ours are measured as the programs
// use them: each call also runs its check point and charges virtual time.
// The run ends with a table of ours / SDL per case (below 1: ours is faster).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/screen/video.h"

namespace {

constexpr int kW = pc::kScreenWidth;
constexpr int kH = pc::kScreenHeight;

void freshPc() {
  pc::Settings s;
  s.headless = true;
  s.turbo = true;
  s.audio = false;
  s.startTimeOfDay = 12 * 3600.0;
  pc::powerOn(s);
  pc::setScreenMode(13);
}

struct Surfaces {
  SDL_Surface* screen = nullptr;
  Surfaces() {
    screen = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
    if (!screen) throw std::runtime_error(SDL_GetError());
  }
  ~Surfaces() { SDL_FreeSurface(screen); }
  Surfaces(const Surfaces&) = delete;
  Surfaces& operator=(const Surfaces&) = delete;

  // A sprite surface sharing the screen's palette, so the blit is a copy.
  SDL_Surface* sprite(int w, int h) const {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
    if (!s) throw std::runtime_error(SDL_GetError());
    SDL_SetSurfacePalette(s, screen->format->palette);
    auto* p = static_cast<std::uint8_t*>(s->pixels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p[y * s->pitch + x] = static_cast<std::uint8_t>(1 + (x + y) % 15);
    return s;
  }
};

pc::SpriteBuffer spriteBuffer(int w, int h) {
  pc::SpriteBuffer b;
  b.bytes[0] = static_cast<std::uint8_t>((w * 8) & 0xFF);
  b.bytes[1] = static_cast<std::uint8_t>((w * 8) >> 8);
  b.bytes[2] = static_cast<std::uint8_t>(h & 0xFF);
  b.bytes[3] = static_cast<std::uint8_t>(h >> 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.bytes[static_cast<std::size_t>(4 + y * w + x)] = static_cast<std::uint8_t>(1 + (x + y) % 15);
  b.loaded = static_cast<std::size_t>(4 + w * h);
  return b;
}

// ---- Boxes ----
struct Box {
  const char* name;
  int x1, y1, x2, y2;
};
// The enemy's erase box, the playfield the game clears on a re-entry, a box
// half off the screen, and the whole screen.
const Box kBoxes[] = {{"enemy10x8", 100, 50, 109, 57},
                      {"playfield", 0, 0, 270, 170},
                      {"clipped", 300, 190, 330, 210},
                      {"screen", 0, 0, 319, 199}};

void fillBoxPc(benchmark::State& state, Box box) {
  freshPc();
  int colour = 0;
  for (auto _ : state) {
    pc::fillBox(box.x1, box.y1, box.x2, box.y2, colour);
    colour = (colour + 1) & 255;
  }
  benchmark::DoNotOptimize(pc::screenState().framebuffer.data());
}

void fillBoxSdl(benchmark::State& state, Box box) {
  Surfaces s;
  // SDL_FillRect clips to the surface as fillBox clamps to the screen.
  SDL_Rect r{std::min(box.x1, box.x2), std::min(box.y1, box.y2), std::abs(box.x2 - box.x1) + 1,
             std::abs(box.y2 - box.y1) + 1};
  Uint32 colour = 0;
  for (auto _ : state) {
    SDL_FillRect(s.screen, &r, colour);
    colour = (colour + 1) & 255;
  }
  benchmark::DoNotOptimize(s.screen->pixels);
}

// ---- Sprites ----
struct Put {
  const char* name;
  int w, h, x, y;
};
// The enemy, the largest sprite a buffer holds, one a pixel beyond the top
// left corner (the ship's and the enemies' edge case).
const Put kPuts[] = {{"enemy10x8", 10, 8, 120, 60}, {"sprite50x50", 50, 50, 100, 70}, {"edge10x8", 10, 8, -1, -1}};

void putSpritePc(benchmark::State& state, Put put) {
  freshPc();
  const pc::SpriteBuffer sprite = spriteBuffer(put.w, put.h);
  for (auto _ : state) pc::putSprite(put.x, put.y, sprite, pc::PutAction::Overwrite);
  benchmark::DoNotOptimize(pc::screenState().framebuffer.data());
}

void putSpriteSdl(benchmark::State& state, Put put) {
  Surfaces s;
  SDL_Surface* sprite = s.sprite(put.w, put.h);
  for (auto _ : state) {
    SDL_Rect to{put.x, put.y, put.w, put.h};  // the blit writes back the clipped rectangle
    SDL_BlitSurface(sprite, nullptr, s.screen, &to);
  }
  benchmark::DoNotOptimize(s.screen->pixels);
  SDL_FreeSurface(sprite);
}

// ---- Pixels ----
// 1,000 pixels per iteration, walking the screen like a stroke of the logo
// (mostly the same pixel again, now and then the next one) and, every 16th,
// one off the screen.
constexpr int kPixelsPerIteration = 1000;
struct PixelWalk {
  std::vector<int> xs, ys;
  PixelWalk() {
    for (int i = 0; i < kPixelsPerIteration; ++i) {
      const bool off = i % 16 == 15;
      xs.push_back(off ? -1 - i % 3 : 20 + (i / 7) % 250);
      ys.push_back(off ? 5 : 50 + (i / 11) % 60);
    }
  }
};

void setPixelPc(benchmark::State& state) {
  freshPc();
  const PixelWalk walk;
  for (auto _ : state)
    for (int i = 0; i < kPixelsPerIteration; ++i) pc::setPixel(walk.xs[i], walk.ys[i], 1);
  benchmark::DoNotOptimize(pc::screenState().framebuffer.data());
  state.SetItemsProcessed(state.iterations() * kPixelsPerIteration);
}

// The floor under setPixel: the same walk stored into a plain 320x200 array
// with the same bounds check, and no clock. What setPixel costs above it is
// the virtual time it charges and the check point it runs.
void setPixelBare(benchmark::State& state) {
  static std::uint8_t screen[kW * kH];
  const PixelWalk walk;
  for (auto _ : state) {
    for (int i = 0; i < kPixelsPerIteration; ++i) {
      const int x = walk.xs[i], y = walk.ys[i];
      if (static_cast<unsigned>(x) < static_cast<unsigned>(kW) && static_cast<unsigned>(y) < static_cast<unsigned>(kH))
        screen[y * kW + x] = 1;
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(screen);
  state.SetItemsProcessed(state.iterations() * kPixelsPerIteration);
}

inline void putPixel(SDL_Surface* s, int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
  static_cast<std::uint8_t*>(s->pixels)[y * s->pitch + x] = colour;
}

void setPixelSdl(benchmark::State& state) {
  Surfaces s;
  const PixelWalk walk;
  for (auto _ : state) {
    if (SDL_MUSTLOCK(s.screen)) SDL_LockSurface(s.screen);
    for (int i = 0; i < kPixelsPerIteration; ++i) putPixel(s.screen, walk.xs[i], walk.ys[i], 1);
    if (SDL_MUSTLOCK(s.screen)) SDL_UnlockSurface(s.screen);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(s.screen->pixels);
  state.SetItemsProcessed(state.iterations() * kPixelsPerIteration);
}

// ---- Lines ----
struct Line {
  const char* name;
  int x1, y1, x2, y2;
};
// The panel borders, the gauge's vertical lines, a diagonal, a line with
// one end off the screen, and one with both ends far off.
const Line kLines[] = {{"horizontal", 0, 170, 300, 170},
                       {"vertical", 270, 0, 270, 170},
                       {"diagonal", 10, 10, 200, 150},
                       {"half-off", -100, 20, 150, 120},
                       {"far-off", -5000, -3000, 5000, 3200}};

void drawLinePc(benchmark::State& state, Line line) {
  freshPc();
  int colour = 1;
  for (auto _ : state) {
    pc::drawLine(line.x1, line.y1, line.x2, line.y2, colour);
    colour = (colour + 1) & 255;
  }
  benchmark::DoNotOptimize(pc::screenState().framebuffer.data());
}

// The plain Bresenham walk every SDL program writes, each pixel clipped.
void lineSdl(SDL_Surface* s, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    putPixel(s, x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void drawLineSdl(benchmark::State& state, Line line) {
  Surfaces s;
  std::uint8_t colour = 1;
  for (auto _ : state) {
    lineSdl(s.screen, line.x1, line.y1, line.x2, line.y2, colour);
    colour = static_cast<std::uint8_t>(colour + 1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(s.screen->pixels);
}

// Collects each pair's times and prints ours / SDL at the end (the median
// when --benchmark_repetitions asks for several runs).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      const std::string side = name.substr(slash + 1);
      if (side != "pc" && side != "sdl" && side != "bare") continue;
      times_[name.substr(0, slash)][side].push_back(run.GetAdjustedRealTime());
      if (std::find(order_.begin(), order_.end(), name.substr(0, slash)) == order_.end())
        order_.push_back(name.substr(0, slash));
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %14s %14s %10s\n", "operation", "ours", "SDL", "ours/SDL");
    for (const std::string& op : order_) {
      auto& t = times_[op];
      if (!t.count("pc") || !t.count("sdl")) continue;
      const double ours = median(t["pc"]), sdl = median(t["sdl"]);
      std::printf("%-28s %11.1f ns %11.1f ns %10.2f%s\n", op.c_str(), ours, sdl, ours / sdl,
                  ours > sdl ? "  slower" : "");
      if (t.count("bare")) {
        const double bare = median(t["bare"]);
        std::printf("%-28s %11.1f ns %11.1f ns %10.2f\n", "  the store alone, no clock", bare, sdl, bare / sdl);
      }
    }
  }

 private:
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }

  std::map<std::string, std::map<std::string, std::vector<double>>> times_;
  std::vector<std::string> order_;
};

void registerAll() {
  for (const Box& b : kBoxes) {
    benchmark::RegisterBenchmark((std::string("fillBox/") + b.name + "/pc").c_str(), fillBoxPc, b);
    benchmark::RegisterBenchmark((std::string("fillBox/") + b.name + "/sdl").c_str(), fillBoxSdl, b);
  }
  for (const Put& p : kPuts) {
    benchmark::RegisterBenchmark((std::string("putSprite/") + p.name + "/pc").c_str(), putSpritePc, p);
    benchmark::RegisterBenchmark((std::string("putSprite/") + p.name + "/sdl").c_str(), putSpriteSdl, p);
  }
  benchmark::RegisterBenchmark("setPixel/1000px/pc", setPixelPc);
  benchmark::RegisterBenchmark("setPixel/1000px/sdl", setPixelSdl);
  benchmark::RegisterBenchmark("setPixel/1000px/bare", setPixelBare);
  for (const Line& l : kLines) {
    benchmark::RegisterBenchmark((std::string("drawLine/") + l.name + "/pc").c_str(), drawLinePc, l);
    benchmark::RegisterBenchmark((std::string("drawLine/") + l.name + "/sdl").c_str(), drawLineSdl, l);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
