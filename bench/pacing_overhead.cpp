// Real cost of the PC's virtual clock: a statement (charge and check point)
// runs millions of times a second, a refresh 70 times a virtual second.
#include <benchmark/benchmark.h>

#include "platform/board/machine.h"
#include "platform/settings.h"
#include "platform/vtime.h"
#include "tests/support/temp_pc.h"

namespace {

pc::Settings turbo() { return pc_test::headlessSettings(); }

void BM_Statement(benchmark::State& state) {
  pc::powerOn(turbo());
  for (auto _ : state) pc::statement(2);
  state.counters["virtual s"] = static_cast<double>(pc::virtualNow()) / 1e9;
}
BENCHMARK(BM_Statement);

void BM_StatementAtSpeed3(benchmark::State& state) {
  pc::Settings s = turbo();
  s.speed = 3.0;
  pc::powerOn(s);
  for (auto _ : state) pc::statement(2);
}
BENCHMARK(BM_StatementAtSpeed3);

// One refresh without a host: signals, typematic, audio, no sleep.
void BM_Refresh(benchmark::State& state) {
  pc::powerOn(turbo());
  for (auto _ : state) pc::waitRefresh();
}
BENCHMARK(BM_Refresh);

}  // namespace

BENCHMARK_MAIN();
