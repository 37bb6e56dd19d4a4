// The real CPU cost of showing the screen in a 1280x960 window: every
// iteration is one presentation, straight into the window presenter (no
// skipping of unchanged pictures, no throttle), on the software path (the
// window's surface) and on the default one (what `--renderer auto` picks
// here). Two pictures:
//   full:  every pixel changes (two different full pictures by turns);
//   play:  the screens of real play, one per virtual refresh, recorded from
//          the game run headless with a scripted mouse, shown in order.
// CPU is the whole process's (renderers may draw on threads of their own).
// SDL picks its video driver from SDL_VIDEODRIVER: "dummy" (the default
// here) needs no display and leaves out the copy to the desktop; under
// Xvfb, SDL_VIDEODRIVER=x11 includes it (the X server's own time is not
// counted). The headless refresh is measured beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/programs.h"
#include "platform/host/headless.h"
#include "platform/host/host.h"
#include "platform/host/run.h"
#include "platform/host/script_player.h"
#include "platform/host/window_present.h"
#include "platform/board/machine.h"
#include "platform/input/pointer.h"
#include "platform/dos/process.h"
#include "platform/screen/video.h"
#include "platform/settings.h"
#include "platform/vtime.h"

namespace {

constexpr int kPlayFrames = 420;  // six seconds of refreshes

std::vector<pc::ScreenState> fullChange;
std::vector<pc::ScreenState> playFrames;

// Records the screen at every refresh once play has begun.
class Recorder : public pc::Host {
 public:
  explicit Recorder(pc::ScriptPlayer player) : player_(std::move(player)) {}
  void refresh() override {
    player_.refresh();
    if (pc::virtualNow() >= 9 * pc::kSecond && playFrames.size() < kPlayFrames) playFrames.push_back(pc::screenState());
  }

 private:
  pc::ScriptPlayer player_;
};

void recordPlay() {
  std::ostringstream script;
  script << "0 press Esc\n5 release Esc\n6 button left down\n";
  for (int i = 0; i < 40; ++i) script << 6 + i * 0.25 << " mouse " << 20 + (i * 13) % 200 << " " << 10 + (i * 29) % 150 << "\n";
  script << 9 + kPlayFrames / 70.0 + 1 << " end\n";
  pc::Settings settings;
  settings.headless = true;
  settings.turbo = true;
  settings.audio = false;
  settings.startTimeOfDay = 10 * 3600.0;
  settings.scriptText = script.str();
  pc::ScriptReader events = pc::loadScript(settings);
  pc::powerOn(settings);
  pc::setPointerPresent(true);
  Recorder recorder(pc::ScriptPlayer(std::move(events), "."));
  pc::AttachedHost attached(&recorder);
  pc::runFirstProgram("menu", "");
}

void makeFullChange() {
  for (int k = 0; k < 2; ++k) {
    pc::ScreenState s;
    s.mode = 13;
    s.palette = pc::defaultPalette();
    for (std::size_t i = 0; i < pc::kFramebufferSize; ++i)
      s.framebuffer[i] = static_cast<std::uint8_t>((i % 320 / 8 + i / 320 / 8) % 128 + 1 + k * 128);
    fullChange.push_back(s);
  }
}

void present(benchmark::State& state, pc::RendererChoice choice, const std::vector<pc::ScreenState>* frames) {
  if (frames->empty()) {
    state.SkipWithError("no frames recorded (no game directory?)");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("present bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960,
                                        SDL_WINDOW_SHOWN);
  if (!window) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    pc::WindowPresenter presenter(window, choice);
    if (choice == pc::RendererChoice::Gpu && presenter.onSurface()) {
      state.SkipWithError("no accelerated renderer with this video driver");
      for (auto _ : state) {}
      SDL_DestroyWindow(window);
      return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {}
    presenter.present((*frames)[0]);
    std::size_t i = 1;
    for (auto _ : state) {
      if (!presenter.present((*frames)[i])) {
        state.SkipWithError("the presentation failed");
        break;
      }
      if (++i == frames->size()) i = 0;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
    state.SetLabel(presenter.description());
  }
  SDL_DestroyWindow(window);
}

// One headless virtual refresh, for comparison.
benchmark::State* running = nullptr;
void refreshes() {
  pc::setScreenMode(13);
  int frame = 0;
  for (auto _ : *running) {
    pc::fillBox(frame % 300, 50, frame % 300 + 19, 69, frame % 256);
    ++frame;
    pc::waitRefresh();
  }
  pc::endProgram();
}
void headless(benchmark::State& state) {
  pc::Settings settings;
  settings.turbo = true;
  settings.audio = false;
  settings.headless = true;
  settings.scriptText = "# no input\n";
  running = &state;
  pc::runHeadless(settings, "presentbench", "");
  running = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  apps::registerProjectPrograms();
  pc::registerProgram("presentbench", refreshes);
  if (chdir(PC_GAME_DIR) != 0) {
    std::perror("bench_present_cost: the game directory");
    return 1;
  }
  recordPlay();
  makeFullChange();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "bench_present_cost: no video (%s)\n", SDL_GetError());
    return 1;
  }
  struct Case {
    const char* name;
    pc::RendererChoice choice;
    const std::vector<pc::ScreenState>* frames;
  };
  for (const Case& c : {Case{"present1280x960/software/full", pc::RendererChoice::Software, &fullChange},
                        Case{"present1280x960/software/play", pc::RendererChoice::Software, &playFrames},
                        Case{"present1280x960/default/full", pc::RendererChoice::Auto, &fullChange},
                        Case{"present1280x960/default/play", pc::RendererChoice::Auto, &playFrames},
                        Case{"present1280x960/gpu/full", pc::RendererChoice::Gpu, &fullChange},
                        Case{"present1280x960/gpu/play", pc::RendererChoice::Gpu, &playFrames}}) {
    benchmark::RegisterBenchmark(c.name, present, c.choice, c.frames)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("present/headless_refresh", headless)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER"));
  benchmark::AddCustomContext("play_frames", std::to_string(playFrames.size()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  return 0;
}
