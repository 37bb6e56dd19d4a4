#pragma once
// Whole-pixel coordinates and colours taken from 16-bit integers or
// single-precision reals; reals round to nearest, halves to even.
#include <cstdint>

namespace pc {

// Rounds half to even; values outside int range saturate.
int roundHalfEven(float value);

struct Coord {
  int v;
  Coord(int i) : v(i) {}
  Coord(float f) : v(roundHalfEven(f)) {}
  Coord(double) = delete;  // write float literals: 0.5f
};

using Colour = Coord;

}  // namespace pc
