// What the pace of rendering does to the synthesizer's cost: the drivers'
// own synthesizer (same soundfont, same settings) renders the shipped tune
// in pieces at a few paces, sleeping to real time between them as the PC
// does at each refresh, or without a pause as an offline renderer does.
// The same notes are rendered every time; only the pieces and the sleeps
// differ. Prints CPU seconds per second of audio for each pace (medians of
// the rounds, taken in turn so that the machine's moods fall on all alike).
// Usage: bench_synth_pace [seconds of audio per run = 20] [rounds = 3]
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/cpu_seconds.h"
#include "platform/sound/audio.h"
#include "platform/sound/synth.h"
#include "platform/vtime.h"

namespace {

void sleepUntil(timespec& t, long nanos) {
  t.tv_nsec += nanos;
  while (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// CPU seconds per second of audio; `hz` 0 renders without a pause.
double renderAtPace(const std::string& font, const std::vector<std::uint8_t>& tune, int hz, double seconds) {
  pc::sound::Synth synth;
  if (!synth.open(font) || !synth.load(tune) || !synth.play()) {
    std::fprintf(stderr, "bench_synth_pace: the synthesizer cannot play the tune\n");
    std::exit(1);
  }
  const std::int64_t total = static_cast<std::int64_t>(seconds * pc::kAudioRate);
  const int piece = hz == 0 ? 4096 : pc::kAudioRate / hz;
  std::vector<float> mix(2 * static_cast<std::size_t>(piece));
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  const double start = processCpuSeconds();
  for (std::int64_t done = 0; done < total; done += piece) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    synth.render(mix.data(), static_cast<int>(std::min<std::int64_t>(piece, total - done)));
    if (hz != 0) sleepUntil(t, 1000000000L / hz);
  }
  return (processCpuSeconds() - start) / seconds;
}

std::string paceName(int hz) {
  if (hz == 0) return "without a pause";
  return std::to_string(hz) + (hz == 1 ? " piece a second" : " pieces a second");
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 20.0;
  const int rounds = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 3;
  const std::optional<std::string> font = pc::sound::findSoundfont();
  if (!font) {
    std::printf("SKIP: no General MIDI soundfont\n");
    return 0;
  }
  const std::string path = std::string(PC_GAME_DIR) + "/MENUMUSA.MID";
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> tune((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (tune.empty()) {
    std::fprintf(stderr, "bench_synth_pace: cannot read %s\n", path.c_str());
    return 1;
  }
  // The PC's refresh, where the game renders its audio; 10 and 1: larger
  // pieces; 0: all at once, as `fluidsynth -F` does.
  const int paces[] = {0, pc::kRefreshRate, 10, 1};
  std::map<int, std::vector<double>> cost;
  for (int round = 0; round < rounds; ++round)
    for (int hz : paces) {
      cost[hz].push_back(renderAtPace(*font, tune, hz, seconds));
      std::printf("round %d, %s: %.4f CPU s per audio s\n", round + 1, paceName(hz).c_str(), cost[hz].back());
      std::fflush(stdout);
    }
  std::printf("soundfont %s, %.0f s of the tune per run, medians of %d rounds:\n", font->c_str(), seconds, rounds);
  const double offline = median(cost[0]);
  for (int hz : paces)
    std::printf("  %-22s %.4f CPU s per audio s (%.2f of the pause-free figure)\n", paceName(hz).c_str(),
                median(cost[hz]), median(cost[hz]) / offline);
  return 0;
}
