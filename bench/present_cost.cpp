// The real CPU cost of one presentation of the screen in a 1280x960 window:
// one virtual refresh of the windowed PC (events polled, the picture
// converted, scaled and presented), with the screen changed before each so
// nothing is skipped as unchanged. SDL picks its video driver from
// SDL_VIDEODRIVER: "dummy" (the default here) or "offscreen" need no
// display; under Xvfb, SDL_VIDEODRIVER=x11 includes the copy to the server.
// The headless refresh is measured beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/host/headless.h"
#include "platform/host/run.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/screen/video.h"
#include "platform/vtime.h"

namespace {

benchmark::State* running = nullptr;

// Each refresh shows a different picture: a moving box over a pattern.
void refreshes() {
  pc::setScreenMode(13);
  for (int y = 0; y < pc::kScreenHeight; y += 8)
    for (int x = 0; x < pc::kScreenWidth; x += 8) pc::fillBox(x, y, x + 7, y + 7, (x / 8 + y / 8) % 256);
  int frame = 0;
  for (auto _ : *running) {
    pc::fillBox(frame % 300, 50, frame % 300 + 19, 69, frame % 256);
    ++frame;
    pc::waitRefresh();
  }
  pc::endProgram();
}

void present(benchmark::State& state, bool windowed) {
  pc::Settings settings;
  settings.turbo = true;
  settings.audio = false;
  settings.scale = 4;  // 1280 x 960
  settings.startTimeOfDay = 10 * 3600.0;
  running = &state;
  try {
    if (windowed) {
      pc::runWindowed(settings, "presentbench", "");
    } else {
      settings.headless = true;
      settings.scriptText = "# no input\n";
      pc::runHeadless(settings, "presentbench", "");
    }
  } catch (const pc::HostError& error) {
    state.SkipWithError(error.what());
  }
  running = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  pc::registerProgram("presentbench", refreshes);
  benchmark::RegisterBenchmark("present/window1280x960", present, true)
      ->Unit(benchmark::kMicrosecond)
      ->MeasureProcessCPUTime()  // renderers may draw on threads of their own
      ->UseRealTime();
  benchmark::RegisterBenchmark("present/headless", present, false)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER"));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
