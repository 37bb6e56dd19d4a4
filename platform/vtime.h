#pragma once
// Virtual time: every check point and every operation's work is charged to a
// virtual clock; a 70 Hz virtual refresh presents the screen and polls input,
// and sleeps when virtual time runs ahead of real time.
#include <cstdint>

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

}  // namespace pc

namespace pc {
// Records the virtual time at which a named stage of a program begins, for
// the pacing report; free of cost and invisible to the programs.
void markStage(const char* name);
}  // namespace pc
