// Time of day from virtual time, and the pseudo-random sequence.
#include "platform/clock.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/cost_model.h"
#include "platform/vtime.h"

namespace pc {
namespace {

constexpr double kDay = 86400.0;

double timeOfDay() {
  double t = std::fmod(virtualTimeOfDay(), kDay);
  if (t < 0) t += kDay;
  return t;
}

// PCG32 (XSH-RR output of a 64-bit LCG): small, fast, the same on every machine.
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;  // odd
constexpr std::uint64_t kFixedSeed = 0x853C49E6748FEA9BULL;

std::uint64_t splitMix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t rngState = kFixedSeed;

std::uint32_t nextRandom() {
  const std::uint64_t old = rngState;
  rngState = old * kMultiplier + kIncrement;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
  const auto rot = static_cast<unsigned>(old >> 59);
  return std::rotr(xorshifted, static_cast<int>(rot));
}

constexpr std::uint32_t kRandomTop = (1u << 24) - 1;

}  // namespace

std::string timeOfDayText() {
  checkPoint();
  charge(cost::kCall + cost::kInterrupt);
  // Hundredths as a DOS clock gives them (whole, not rounded); a tiny
  // allowance keeps 7.50 from reading as 7.4999...
  auto hundredths = static_cast<std::int64_t>(std::floor(timeOfDay() * 100.0 + 1e-6));
  std::int64_t seconds = hundredths / 100 + (hundredths % 100 >= 50 ? 1 : 0);
  seconds %= 86400;  // 23:59:59.50 is 00:00:00
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

float clockSeconds() {
  checkPoint();
  charge(cost::kCall + cost::kInterrupt);
  return static_cast<float>(timeOfDay());
}

float randomUnit() {
  checkPoint();
  charge(cost::kCall);
  // The top 24 bits: exact in a float. The two largest (1 - 2^-24 and
  // 1 - 2^-23) are drawn again: scaled by 10 and added to 21 in single
  // precision they round up to 31, past the range the game relies on.
  std::uint32_t top = nextRandom() >> 8;
  while (top >= kRandomTop - 1) top = nextRandom() >> 8;
  return static_cast<float>(top) * 0x1p-24f;
}

void reseedRandom(float seed) {
  checkPoint();
  charge(cost::kCall);
  // Every bit of the seed's representation reaches the state, so seeds one
  // ulp apart start different sequences.
  std::uint32_t bits = 0;
  std::memcpy(&bits, &seed, sizeof bits);
  rngState = splitMix(kFixedSeed ^ (static_cast<std::uint64_t>(bits) << 32 | bits));
}

void resetRandom() { rngState = kFixedSeed; }

std::uint64_t randomState() { return rngState; }

}  // namespace pc
