#pragma once
// Virtual time: every check point and every operation's work is charged to a
// virtual clock; a 70 Hz virtual refresh presents the screen and polls input,
// and sleeps when virtual time runs ahead of real time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

using Nanos = std::int64_t;

// Adds virtual time (already in virtual nanoseconds at speed 1).
void charge(Nanos cost);
// A check point: serves key traps, the break request and the pause hold.
void checkPoint();
// `count` statements of program code: charged, then a check point.
void statement(int count = 1);
// Blocks for one refresh of the virtual display (key waits, the pause hold).
void waitRefresh();

Nanos virtualNow();            // since power on
double virtualTimeOfDay();     // seconds since midnight, start time + virtual time
bool inVerticalRetrace();      // for port 3DAh
std::uint64_t refreshCount();  // refreshes since power on

inline constexpr int kRefreshRate = 70;
inline constexpr Nanos kSecond = 1'000'000'000;
// Virtual time at which refresh number `index` happens (rounded up, so that
// refresh k has begun exactly when now * 70 / 1 s >= k).
constexpr Nanos refreshTime(std::uint64_t index) {
  return (static_cast<Nanos>(index) * kSecond + kRefreshRate - 1) / kRefreshRate;
}

// Power on: virtual time 0, pacing against the real clock from now.
// startTimeOfDay < 0 takes the wall clock's time of day.
void resetVirtualTime(double speed, bool turbo, double startTimeOfDay);
bool turboMode();

}  // namespace pc

namespace pc {
// Records the virtual time at which a named stage of a program begins, for
// the pacing report; free of cost and invisible to the programs.
void markStage(const char* name);

struct StageMark {
  std::string name;
  Nanos time;
};
// Every stage marked since power on, in order. The record keeps the first
// kMaxStageMarks (about an hour of frames) so a long session stays small;
// later marks are counted but not kept.
inline constexpr std::size_t kMaxStageMarks = 500'000;
const std::vector<StageMark>& stageMarks();
std::uint64_t droppedStageMarks();
}  // namespace pc
