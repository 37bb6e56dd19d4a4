// First cut of virtual time: counts charges, no refresh yet.
#include "platform/vtime.h"

#include "platform/keyboard.h"

namespace pc {
namespace {
Nanos now = 0;
}

void charge(Nanos cost) { now += cost; }
void checkPoint() { serveKeyTraps(); }
void statement(int count) {
  charge(2200 * count);
  checkPoint();
}
void waitRefresh() { charge(1000000000 / 70); }
Nanos virtualNow() { return now; }
double virtualTimeOfDay() { return 12 * 3600.0 + static_cast<double>(now) / 1e9; }
bool inVerticalRetrace() { return false; }
std::uint64_t refreshCount() { return static_cast<std::uint64_t>(now / (1000000000 / 70)); }
void markStage(const char*) {}

}  // namespace pc
