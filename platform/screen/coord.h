#pragma once
// Whole-pixel coordinates and colours taken from 16-bit integers or
// single-precision reals; reals round to nearest, halves to even.
#include <cstdint>

namespace pc {

// Rounds half to even; values outside int range saturate; NaN is 0. Inline:
// every real coordinate of every drawing call comes through here. Adding
// and taking away 2^23 leaves exactly the nearest whole number, halves to
// even, in the default rounding mode (as nearbyint would, without its call).
inline int roundHalfEven(float value) {
  if (value != value) return 0;
  constexpr float kTwo23 = 8388608.0f;
  float r = value;
  if (value >= 0.0f) {
    if (value < kTwo23) r = (value + kTwo23) - kTwo23;
  } else if (value > -kTwo23) {
    r = (value - kTwo23) + kTwo23;
  }
  if (r >= 2147483648.0f) return 2147483647;
  if (r <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(r);
}

struct Coord {
  int v;
  Coord(int i) : v(i) {}
  Coord(float f) : v(roundHalfEven(f)) {}
  Coord(double) = delete;  // write float literals: 0.5f
};

using Colour = Coord;

}  // namespace pc
