#pragma once
// Virtual time: every check point and every operation's work is charged to a
// virtual clock; a 70 Hz virtual refresh presents the screen and polls input,
// and sleeps when virtual time runs ahead of real time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cost_model.h"

namespace pc {

// What a check point serves when it has work: the keyboard's traps, break
// and pause hold (the board installs serveKeyTraps).
void setCheckPointService(void (*service)());

namespace detail {
void serveCheckPoint();
// The part of the clock that every operation touches, where callers reach it
// without a call: `plain` while an add is all a charge needs (speed 1, not
// inside a refresh).
struct FastClock {
  Nanos now = 0;
  Nanos nextRefresh = 0;
  bool plain = true;
  // What a charge may reach by an add alone: nextRefresh while plain and no
  // check point has work to do, else the lowest time, so that one compare
  // decides.
  Nanos limit = 0;
};
extern FastClock fastClock;
// Both return the clock's time afterwards, which the inline callers store
// back: the clock's value then stays known to the caller's code from one
// call to the next, and the next add needs no load.
Nanos chargeSlowly(Nanos cost);
Nanos checkPointThenChargeSlowly(Nanos cost);
// Set whenever a check point has something to do (a pending trap, a break,
// a pause). Only setKeyAttention changes it, which also moves the limit.
extern std::atomic<bool> keyAttention;
void setKeyAttention(bool on);
}  // namespace detail

// Adds virtual time (already in virtual nanoseconds at speed 1).
inline void charge(Nanos cost) {
  detail::FastClock& clock = detail::fastClock;
  Nanos next = clock.now + cost;
  if (__builtin_expect(next >= clock.limit, 0)) next = detail::chargeSlowly(cost);
  clock.now = next;
}
// A check point: serves key traps, the break request and the pause hold.
inline void checkPoint() {
  if (__builtin_expect(detail::keyAttention.load(std::memory_order_relaxed), 0)) detail::serveCheckPoint();
}
// checkPoint() then charge(cost), for the operations called by the hundred
// thousand: the limit is the lowest time while a check point has work, so
// the charge's one compare decides for both.
inline void checkPointThenCharge(Nanos cost) {
  detail::FastClock& clock = detail::fastClock;
  Nanos next = clock.now + cost;
  if (__builtin_expect(next >= clock.limit, 0)) next = detail::checkPointThenChargeSlowly(cost);
  clock.now = next;
}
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

// What a refresh serves: after counting itself it calls each installed
// service in this order, then paces. The clock knows none of them; the
// machine installs the typematic and the audio at power on, the host its
// own when it attaches, the signal catcher its own. An empty slot is skipped.
enum class RefreshService { Signals, Host, Typematic, Audio };
inline constexpr int kRefreshServices = 4;
using RefreshHandler = void (*)(Nanos now);
// Stays installed across power on; nullptr empties the slot. Returns what
// the slot held.
RefreshHandler setRefreshService(RefreshService slot, RefreshHandler handler);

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
