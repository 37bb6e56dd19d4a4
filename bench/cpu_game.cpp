// CPU seconds per wall second of a 30-second real-pace headless run of the
// whole flow: `starter` (intro skipped with Esc), the batch file with the
// music driver, GET READY and play with a scripted mouse sweeping the
// playfield and firing, the music rendered all the while. The target is at
// most 5% of one core. Runs in a temporary copy of the game directory, once
// with each MIDI driver (driver:1 FluidSynth, driver:2 the FM chip).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "apps/programs.h"
#include "bench/cpu_seconds.h"
#include "platform/host/headless.h"
#include "platform/dos/process.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSeconds = 30;

double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string playScript() {
  std::ostringstream s;
  s << "0 press Esc\n7 release Esc\n";
  for (int i = 0; i < (kSeconds - 7) * 4; ++i) {
    const double t = 7.0 + i * 0.25;
    s << t << " mouse " << 20 + (i * 13) % 200 << " " << 10 + (i * 29) % 150 << "\n";
    if (i % 8 == 0) s << t << " button left down\n";
    if (i % 8 == 5) s << t << " button left up\n";
  }
  s << kSeconds << " end\n";
  return s.str();
}

// options.dat's fifth value, the MIDI driver: 1 FluidSynth, 2 the FM chip.
void chooseDriver(const fs::path& options, int driver) {
  std::ifstream in(options, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  for (int line = 0; line < 9; ++line) at = text.find('\n', at) + 1;
  text[at] = static_cast<char>('0' + driver);
  std::ofstream(options, std::ios::binary | std::ios::trunc) << text;
}

void realPaceGame(benchmark::State& state) {
  const fs::path previous = fs::current_path();
  std::string pattern = (fs::temp_directory_path() / "pc-cpu-game-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const fs::path dir = pattern;
  for (const auto& entry : fs::directory_iterator(PC_GAME_DIR))
    if (entry.is_regular_file() && entry.path().extension() != ".exe" && entry.path().filename() != "starter" &&
        entry.path().filename() != "menu.jod")
      fs::copy_file(entry.path(), dir / entry.path().filename());
  fs::current_path(dir);
  chooseDriver(dir / "options.dat", static_cast<int>(state.range(0)));
  for (const auto& [file, id] : {std::pair{"starter", "starter"}, {"menu.jod", "menu"}, {"sbmidchk.exe", "sbmidchk"},
                                 {"sbmidi.exe", "sbmidi"}, {"sb122old.exe", "sb122old"}})
    pc::writeProgramFile(file, id);

  pc::Settings settings;
  settings.headless = true;
  settings.audio = true;  // rendered into a null sink at real pace
  settings.scriptText = playScript();
  for (auto _ : state) {
    const double cpu0 = processCpuSeconds(), wall0 = wallSeconds();
    const int status = pc::runHeadless(settings, "starter");
    const double cpu = processCpuSeconds() - cpu0, wall = wallSeconds() - wall0;
    state.SetIterationTime(wall);
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["cpu_seconds"] = cpu;
    if (status != 0) state.SkipWithError("the run did not end by its script");
  }
  fs::current_path(previous);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  apps::registerProjectPrograms();
  benchmark::RegisterBenchmark("game/real_pace_30s", realPaceGame)
      ->ArgName("driver")
      ->Arg(1)
      ->Arg(2)
      ->UseManualTime()
      ->Unit(benchmark::kSecond)
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
