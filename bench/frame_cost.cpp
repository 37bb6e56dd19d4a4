// The real CPU cost of one whole frame of the game: frame start and frame
// body with the starfield on, four enemies, shots and a scripted mouse,
// everything the PC does inside (refreshes, audio rendering) but sleeping,
// which turbo leaves out. Run from anywhere; the data come from the game
// directory (read only). Counters: virtual time per frame; and, from the
// runs at real pace (no turbo: the PC sleeps to the virtual clock as a game
// does), the share of one core the game takes, its CPU over wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host/audio_output.h"
#include "apps/programs.h"
#include "game/play_state.h"
#include "game/stages.h"
#include "platform/sound/audio.h"
#include "platform/board/machine.h"
#include "platform/input/pointer.h"
#include "platform/dos/process.h"
#include "platform/settings.h"
#include "platform/sound/card.h"
#include "platform/vtime.h"

namespace {

benchmark::State* running = nullptr;
bool realPace = false;
std::string settingsName;
// The figure lines printed at the end.
std::vector<std::string> figures;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The mouse sweeps the playfield, the button goes down and up.
void scriptedMouse(std::uint64_t frame) {
  const int x = static_cast<int>(20 + frame * 3 % 200);
  const int y = static_cast<int>(10 + frame * 7 % 150);
  pc::setPointerPosition(x, y);
  pc::setPointerButton(0, frame % 40 < 25);
}

void frames() {
  game::PlayState& s = game::state;
  s = game::PlayState{};
  game::findSoundSettings();
  game::readOptions();
  game::setStartingValues();
  game::loadSprites();
  game::prepareScreen();
  game::setShipType();
  game::showLaunchScreen();  // the tune starts here when music is on
  pc::clearScreen();
  game::setDifficulty();
  game::armFunctionKeys();
  s.shipX = 100.0f;
  s.shipY = 10.0f;
  benchmark::State& state = *running;
  std::uint64_t frame = 0;
  const pc::Nanos virtualStart = pc::virtualNow();
  const double cpuStart = cpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scriptedMouse(frame++);
    game::frameStart();
    game::frameBody();
    if (s.damage > 100.0f) s.damage = 1.0f;  // no game over
  }
  const double cpu = cpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double virtualPerFrame = static_cast<double>(pc::virtualNow() - virtualStart) / 1e9 / static_cast<double>(frame);
  state.counters["virtual_ms_per_frame"] = virtualPerFrame * 1e3;
  state.counters["kills"] = s.kills;
  if (realPace) {
    state.counters["core_share"] = cpu / wall;
    state.counters["wall_s"] = wall;
    char line[160];
    std::snprintf(line, sizeof line, "figure: frame_cost %s at real pace: %.2f%% of a core (%.3f CPU s over %.1f s wall, %llu frames)",
                  settingsName.c_str(), 100 * cpu / wall, cpu, wall, static_cast<unsigned long long>(frame));
    figures.push_back(line);
  }
  pc::endProgram();
}

void frameCost(benchmark::State& state, bool music, bool paced) {
  pc::Settings settings;
  settings.headless = true;
  settings.turbo = !paced;
  realPace = paced;
  settingsName = music ? "music" : "silent";
  settings.audio = music;
  settings.startTimeOfDay = 10 * 3600.0;
  pc::powerOn(settings);
  pc::setPointerPresent(true);
  pc::openAudioOutput();  // a null sink: the synthesizer still renders every sample
  if (music && !pc::sound::loadResidentDrivers(pc::sound::DriverSound::generalMidi)) {
    state.SkipWithError("the music drivers cannot start (no General MIDI soundfont?)");
    return;
  }
  running = &state;
  pc::runFirstProgram("framebench", "");
  running = nullptr;
  pc::closeAudioOutput();
  pc::powerOff();
}

}  // namespace

int main(int argc, char** argv) {
  apps::registerProjectPrograms();
  pc::registerProgram("framebench", frames);
  if (chdir(PC_GAME_DIR) != 0) {
    std::perror("bench_frame_cost: the game directory");
    return 1;
  }
  benchmark::RegisterBenchmark("frame/silent", frameCost, false, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("frame/music", frameCost, true, false)->Unit(benchmark::kMicrosecond);
  // About 10 s of play each (a frame is about 9 ms of virtual time).
  benchmark::RegisterBenchmark("frame/silent/real_pace", frameCost, false, true)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(1100);
  benchmark::RegisterBenchmark("frame/music/real_pace", frameCost, true, true)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(1100);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& line : figures) std::puts(line.c_str());
  return 0;
}
