#pragma once
// Time of day (from virtual time) and the pseudo-random sequence.
#include <cstdint>
#include <string>

namespace pc {

std::string timeOfDayText();  // "HH:MM:SS", rounded to the nearest second
float clockSeconds();         // seconds since midnight, single precision
float randomUnit();           // uniform in [0, 1) in steps of 2^-24, at most 1 - 3 * 2^-24
void reseedRandom(float seed);

void resetRandom();  // the fixed seed of every program start
std::uint64_t randomState();  // where the sequence is, for a replay's check

}  // namespace pc
