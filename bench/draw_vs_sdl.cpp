// The PC's drawing operations against SDL2's own calls doing the same work
// on an 8-bit 320x200 surface: SDL_FillRect, SDL_BlitSurface, and
// SDL_RenderDrawPoint(s)/SDL_RenderDrawLine on SDL's software renderer.
// Ours are measured as the programs use them: each call also runs its check
// point and charges virtual time. Under setPixel a bare loop with no clock
// is shown as its floor. The run ends with a table of ours / theirs per case
// (below 1: ours is faster).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/board/machine.h"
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
  SDL_Renderer* renderer = nullptr;  // SDL's software renderer drawing into the screen
  Surfaces() {
    screen = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
    if (!screen) throw std::runtime_error(SDL_GetError());
    // A grey ramp, so the renderer's colour c is palette entry c.
    SDL_Color grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = {static_cast<Uint8>(i), static_cast<Uint8>(i), static_cast<Uint8>(i), 255};
    SDL_SetPaletteColors(screen->format->palette, grey, 0, 256);
    renderer = SDL_CreateSoftwareRenderer(screen);
    if (!renderer) throw std::runtime_error(SDL_GetError());
  }
  ~Surfaces() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(screen);
  }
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
  std::vector<SDL_Point> points;
  PixelWalk() {
    for (int i = 0; i < kPixelsPerIteration; ++i) {
      const bool off = i % 16 == 15;
      xs.push_back(off ? -1 - i % 3 : 20 + (i / 7) % 250);
      ys.push_back(off ? 5 : 50 + (i / 11) % 60);
      points.push_back({xs.back(), ys.back()});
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

// A floor, not SDL: the same walk stored into a plain 320x200 array with the
// same bounds check, and no clock. What setPixel costs above it is the
// virtual time it charges and the check point it runs.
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

// SDL's own call for one pixel: SDL_RenderDrawPoint on a software renderer
// drawing into the 8-bit surface, flushed once per 1,000 so the pixels are
// in the surface when the iteration ends.
void setPixelSdl(benchmark::State& state) {
  Surfaces s;
  const PixelWalk walk;
  SDL_SetRenderDrawColor(s.renderer, 1, 1, 1, 255);
  for (auto _ : state) {
    for (int i = 0; i < kPixelsPerIteration; ++i) SDL_RenderDrawPoint(s.renderer, walk.xs[i], walk.ys[i]);
    SDL_RenderFlush(s.renderer);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(s.screen->pixels);
  state.SetItemsProcessed(state.iterations() * kPixelsPerIteration);
}

// SDL at its best for the same walk: all 1,000 in one SDL_RenderDrawPoints.
void setPixelSdlBatch(benchmark::State& state) {
  Surfaces s;
  const PixelWalk walk;
  SDL_SetRenderDrawColor(s.renderer, 1, 1, 1, 255);
  for (auto _ : state) {
    SDL_RenderDrawPoints(s.renderer, walk.points.data(), kPixelsPerIteration);
    SDL_RenderFlush(s.renderer);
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
// one end off the screen, and one with both ends far off (both sides clip
// it to the screen before walking).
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

// SDL_RenderDrawLine on the software renderer, a new colour each time as
// ours, flushed each time so the line is drawn inside the iteration.
void drawLineSdl(benchmark::State& state, Line line) {
  Surfaces s;
  Uint8 colour = 1;
  for (auto _ : state) {
    SDL_SetRenderDrawColor(s.renderer, colour, colour, colour, 255);
    SDL_RenderDrawLine(s.renderer, line.x1, line.y1, line.x2, line.y2);
    SDL_RenderFlush(s.renderer);
    colour = static_cast<Uint8>(colour + 1);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(s.screen->pixels);
}

// The operations in the order they were registered: the table's rows.
std::vector<std::string> operations;

// The other sides of a pair, as the table names them.
const std::pair<const char*, const char*> kSides[] = {
    {"sdl", "SDL"},
    {"sdl_batch", "SDL, all in one call"},
    {"bare", "a floor: bare loop, no clock (not SDL)"}};

// Collects each pair's times and prints ours against each other side at the
// end: medians of the repetitions, which run interleaved in random order.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      const std::string op = name.substr(0, slash), side = name.substr(slash + 1);
      times_[op][side].push_back(run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::size_t reps = 0;
    std::printf("\n| operation | against | ours | theirs | ours/theirs |\n|---|---|---|---|---|\n");
    for (const std::string& op : operations) {
      auto& t = times_[op];
      if (!t.count("pc")) continue;
      const double ours = median(t["pc"]);
      reps = std::max(reps, t["pc"].size());
      for (const auto& [side, label] : kSides) {
        if (!t.count(side)) continue;
        const double theirs = median(t[side]);
        std::printf("| %s | %s | %s | %s | %.2f |\n", op.c_str(), label, nanos(ours).c_str(), nanos(theirs).c_str(),
                    ours / theirs);
      }
    }
    std::printf("(medians of %zu repetitions each, interleaved in random order; below 1: ours is faster)\n", reps);
  }

 private:
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  static std::string nanos(double ns) {
    char text[32];
    if (ns >= 1000)
      std::snprintf(text, sizeof text, "%.2f us", ns / 1000);
    else
      std::snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
  }

  std::map<std::string, std::map<std::string, std::vector<double>>> times_;
};

void registerAll() {
  for (const Box& b : kBoxes) {
    operations.push_back(std::string("fillBox/") + b.name);
    benchmark::RegisterBenchmark((std::string("fillBox/") + b.name + "/pc").c_str(), fillBoxPc, b);
    benchmark::RegisterBenchmark((std::string("fillBox/") + b.name + "/sdl").c_str(), fillBoxSdl, b);
  }
  for (const Put& p : kPuts) {
    operations.push_back(std::string("putSprite/") + p.name);
    benchmark::RegisterBenchmark((std::string("putSprite/") + p.name + "/pc").c_str(), putSpritePc, p);
    benchmark::RegisterBenchmark((std::string("putSprite/") + p.name + "/sdl").c_str(), putSpriteSdl, p);
  }
  operations.push_back("setPixel/1000px");
  benchmark::RegisterBenchmark("setPixel/1000px/pc", setPixelPc);
  benchmark::RegisterBenchmark("setPixel/1000px/sdl", setPixelSdl);
  benchmark::RegisterBenchmark("setPixel/1000px/sdl_batch", setPixelSdlBatch);
  benchmark::RegisterBenchmark("setPixel/1000px/bare", setPixelBare);
  for (const Line& l : kLines) {
    operations.push_back(std::string("drawLine/") + l.name);
    benchmark::RegisterBenchmark((std::string("drawLine/") + l.name + "/pc").c_str(), drawLinePc, l);
    benchmark::RegisterBenchmark((std::string("drawLine/") + l.name + "/sdl").c_str(), drawLineSdl, l);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  // Each side's repetitions interleaved in random order with every other
  // benchmark's, so drift of the machine does not land in a ratio. Flags
  // given on the command line come later and win.
  std::vector<char*> args{argv[0]};
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string repetitions = "--benchmark_repetitions=9";
  args.push_back(interleave.data());
  args.push_back(repetitions.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  argc = count;
  argv = args.data();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
