// Virtual time and the 70 Hz virtual refresh.
#include "platform/vtime.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/cost_model.h"

namespace pc {
namespace {

// Real time falls this far behind before the pace is given up and resumed
// from now, so a stall (a debugger, a slow disk) is not followed by a race.
constexpr Nanos kMaxLag = kSecond / 4;

struct Clock {
  double fraction = 0.0;  // sub-nanosecond remainder at speeds other than 1
  double speed = 1.0;
  bool turbo = true;
  std::uint64_t refreshes = 0;
  Nanos realStart = 0;  // CLOCK_MONOTONIC at virtual time 0
  double startTimeOfDay = 12 * 3600.0;
  bool inRefresh = false;
  std::vector<StageMark> stages;
  std::uint64_t droppedStages = 0;
};
Clock clock_;
detail::FastClock& fast = detail::fastClock;
// Outside Clock: power on keeps them. Constant-initialised, so parts may
// install theirs while the program's statics are set up.
RefreshHandler services[kRefreshServices] = {};

// Must run after a change of speed, inRefresh, keyAttention or nextRefresh, since limit is worked
// out from them. When the clock is not plain or keyAttention is set, limit is the lowest Nanos
// value, which no time lies below.
void updatePlain() {
  fast.plain = clock_.speed == 1.0 && !clock_.inRefresh;
  fast.limit = fast.plain && !detail::keyAttention.load(std::memory_order_relaxed)
                   ? fast.nextRefresh
                   : std::numeric_limits<Nanos>::min();
}

Nanos monotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kSecond + ts.tv_nsec;
}

double wallTimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sleeps until real time has caught up with virtual time; never spins.
void pace() {
  if (clock_.turbo) return;
  Nanos target = clock_.realStart + fast.now;
  Nanos real = monotonicNow();
  // Being 100 ms behind returns further down without sleeping, so later refreshes catch up; at 300
  // ms the start moves forward until the target equals real time, and the lag is forgotten.
  if (real - target > kMaxLag) {
    clock_.realStart = real - fast.now;
    return;
  }
  if (real >= target) return;
  timespec until{};
  until.tv_sec = static_cast<time_t>(target / kSecond);
  until.tv_nsec = static_cast<long>(target % kSecond);
  // The deadline is absolute, so a sleep cut short by a signal is taken up again without growing
  // longer.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// While this lives, time charged by a service moves the clock but starts no nested refresh. Its
// end also copies the new nextRefresh into fast.limit.
struct RefreshScope {
  RefreshScope() {
    clock_.inRefresh = true;
    updatePlain();
  }
  ~RefreshScope() {
    clock_.inRefresh = false;
    updatePlain();
  }
};

void refresh() {
  RefreshScope scope;
  // Worked out from the time, not counted up: one long charge over several periods runs the
  // services once and the count jumps. Seconds and remainder are multiplied apart to keep the
  // products small: 1.5 s gives 70 + 35 = 105.
  clock_.refreshes = static_cast<std::uint64_t>(fast.now / kSecond * kRefreshRate +
                                                fast.now % kSecond * kRefreshRate / kSecond);
  fast.nextRefresh = refreshTime(clock_.refreshes + 1);
  for (RefreshHandler service : services)
    if (service) service(fast.now);
  pace();
}

}  // namespace

namespace {
void (*checkPointService)() = nullptr;
}

void setCheckPointService(void (*service)()) { checkPointService = service; }

namespace detail {
FastClock fastClock{0, refreshTime(1), true, refreshTime(1)};
std::atomic<bool> keyAttention{false};

void serveCheckPoint() {
  if (checkPointService) checkPointService();
}

// At speeds other than 1 the part below a nanosecond carries over: at speed 2, two costs of 5 add
// 2 (keeping 0.5) and then 3.
Nanos chargeSlowly(Nanos cost) {
  if (clock_.speed == 1.0) {
    fast.now += cost;
  } else {
    double scaled = static_cast<double>(cost) / clock_.speed + clock_.fraction;
    double whole = std::floor(scaled);
    clock_.fraction = scaled - whole;
    fast.now += static_cast<Nanos>(whole);
  }
  if (fast.now >= fast.nextRefresh && !clock_.inRefresh) refresh();
  return fast.now;
}

void setKeyAttention(bool on) {
  keyAttention.store(on, std::memory_order_relaxed);
  updatePlain();
}

Nanos checkPointThenChargeSlowly(Nanos cost) {
  checkPoint();
  charge(cost);
  return fast.now;
}
}  // namespace detail

void statement(int count) {
  charge(cost::kStatement * count);
  checkPoint();
}

// Returns at once inside a refresh, where waiting would run the services recursively.
void waitRefresh() {
  if (clock_.inRefresh) return;
  fast.now = fast.nextRefresh;
  clock_.fraction = 0.0;
  refresh();
}

Nanos virtualNow() { return fast.now; }

double virtualTimeOfDay() {
  double t = clock_.startTimeOfDay + static_cast<double>(fast.now) / 1e9;
  return std::fmod(t, 86400.0);
}

// True in the last twentieth of the period: at 70 Hz, from about 13.6 ms of its 14.3 ms.
bool inVerticalRetrace() {
  Nanos start = refreshTime(clock_.refreshes);
  Nanos period = fast.nextRefresh - start;
  return (fast.now - start) * 20 >= period * 19;
}

std::uint64_t refreshCount() { return clock_.refreshes; }

// The handlers and keyAttention lie outside Clock and stay; stage marks are cleared. updatePlain
// comes after the speed it reads, and brings keyAttention back into the fresh limit.
void resetVirtualTime(double speed, bool turbo, double startTimeOfDay) {
  clock_ = Clock{};
  fast = detail::FastClock{0, refreshTime(1), true, refreshTime(1)};
  clock_.speed = speed > 0.0 ? speed : 1.0;
  updatePlain();
  clock_.turbo = turbo;
  clock_.startTimeOfDay = startTimeOfDay >= 0.0 ? startTimeOfDay : wallTimeOfDay();
  clock_.realStart = monotonicNow();
}

bool turboMode() { return clock_.turbo; }

// Gives back the handler it displaces, so the caller can reinstall it later.
RefreshHandler setRefreshService(RefreshService slot, RefreshHandler handler) {
  RefreshHandler& held = services[static_cast<int>(slot)];
  RefreshHandler before = held;
  held = handler;
  return before;
}

// Once the list is full the earliest marks stay, and later ones are only counted.
void markStage(const char* name) {
  if (clock_.stages.size() < kMaxStageMarks) clock_.stages.push_back({name, fast.now});
  else ++clock_.droppedStages;
}

std::uint64_t droppedStageMarks() { return clock_.droppedStages; }

const std::vector<StageMark>& stageMarks() { return clock_.stages; }

}  // namespace pc
