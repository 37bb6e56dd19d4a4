// Underruns of the audio device in a real-pace run of the menu tune while a
// second process keeps a core busy. The device's queue is short (~80 ms), so
// this shows whether the 70 Hz refresh feeds it in time.
// PC_BENCH_SECONDS sets the length (default 60). Without an audio device,
// SDL_AUDIODRIVER=dummy stands in for one.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/host/audio_output.h"
#include "music/music.h"
#include "platform/sound/audio.h"
#include "platform/board/machine.h"
#include "platform/sound/card.h"
#include "platform/host/sinks.h"
#include "platform/vtime.h"

namespace {

double benchSeconds() {
  const char* text = std::getenv("PC_BENCH_SECONDS");
  const double s = text ? std::atof(text) : 60.0;
  return s > 0 ? s : 60.0;
}

pid_t startBusyProcess() {
  const pid_t pid = fork();
  if (pid == 0) {
    volatile unsigned long spin = 0;
    for (;;) spin = spin + 1;
  }
  return pid;
}

void BM_AudioUnderrunsUnderLoad(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(PC_GAME_DIR);
  pc::Settings settings;
  settings.startTimeOfDay = 12 * 3600.0;
  pc::powerOn(settings);
  auto device = pc::openDeviceSink();
  const auto sound = state.range(0) == 2 ? pc::sound::DriverSound::opl3 : pc::sound::DriverSound::generalMidi;
  if (!device || !pc::sound::loadResidentDrivers(sound)) {
    std::filesystem::current_path(home);
    state.SkipWithError("no audio device, no soundfont or no FM bank");
    return;
  }
  pc::setAudioSink(device.get());
  music::resetModuleState();
  music::detectDrivers(music::sbmidiInt, music::sbsimInt);
  std::string name = "MENUMUSA.MID";
  music::loadMidiFile(name);
  const pid_t busy = startBusyProcess();
  const double seconds = benchSeconds();
  for (auto _ : state) {
    music::playMusic();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
      pc::charge(1000000000 / 70);  // one refresh: renders, feeds the device, sleeps to real time
      music::keepMusicPlaying();
    }
  }
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
  state.counters["underruns"] = static_cast<double>(pc::audioUnderruns());
  state.counters["seconds"] = seconds;
  music::stopMusic();
  pc::setAudioSink(nullptr);
  pc::sound::unloadResidentDrivers();
  std::filesystem::current_path(home);
}

// driver:1 the first driver (FluidSynth), driver:2 the FM driver on the chip.
BENCHMARK(BM_AudioUnderrunsUnderLoad)->ArgName("driver")->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
