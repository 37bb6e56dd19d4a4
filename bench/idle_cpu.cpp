// CPU use of a PC running at real pace: a program that only counts loop
// passes runs headless for 20 virtual (= real) seconds; the PC must sleep
// through it, using at most 5% of one core. Usage: bench_idle_cpu [seconds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/cpu_seconds.h"
#include "platform/host/headless.h"
#include "platform/dos/process.h"
#include "platform/settings.h"
#include "platform/vtime.h"

namespace {

// A pass-counting pause loop, as the programs' waits are: add, test.
volatile float passes = 0.0f;
void countPasses() {
  for (;;) {
    passes = passes + 1.0f;
    pc::statement(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double duration = argc > 1 ? std::atof(argv[1]) : 20.0;
  if (duration <= 0) duration = 20.0;
  pc::registerProgram("passes", countPasses);
  pc::Settings s;
  s.headless = true;
  s.turbo = false;
  s.audio = false;
  s.startTimeOfDay = 12 * 3600.0;
  s.scriptText = std::to_string(duration) + " end\n";

  double cpuBefore = processCpuSeconds();
  auto wallBefore = std::chrono::steady_clock::now();
  pc::runHeadless(s, "passes");
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  double cpu = processCpuSeconds() - cpuBefore;
  double share = cpu / wall;
  std::printf("real-pace pass loop: %.2f s wall, %.3f s CPU: %.2f%% of one core (limit 5%%)\n", wall, cpu,
              share * 100);
  std::printf("virtual time %.2f s\n", static_cast<double>(pc::virtualNow()) / 1e9);
  return share <= 0.05 ? 0 : 1;
}
