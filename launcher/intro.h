#pragma once
// The stages of `starter` that tests drive one by one.
#include <array>

namespace launcher {

struct BreakKey {
  int number;
  int flagByte;
  int scanCode;
};
// Ctrl+Break and Ctrl+C in the lock-state combinations that `starter` swallows.
inline constexpr std::array<BreakKey, 9> kBreakKeys = {{
    {15, 228, 70}, {16, 132, 70}, {17, 164, 70}, {18, 196, 70}, {19, 4, 70},
    {22, 68, 70}, {23, 36, 46}, {24, 68, 46}, {25, 100, 46},
}};
void installBreakKeys();

struct TypedLetter {
  char letter;
  int column;
};
inline constexpr int kTypingRow = 16;
inline constexpr int kPrintsPerLetter = 100;
inline constexpr std::array<TypedLetter, 15> kTypedLetters = {{
    {'P', 12}, {'R', 13}, {'O', 14}, {'U', 15}, {'D', 16}, {'L', 17}, {'Y', 18},
    {'P', 20}, {'R', 21}, {'E', 22}, {'S', 23}, {'E', 24}, {'N', 25}, {'T', 26}, {'S', 27},
}};
// Types PROUDLY PRESENTS in colour 1, each letter printed 100 times over.
void typeProudlyPresents();

inline constexpr const char* kFarewell = "Thanks for playing Nebula Run!";

}  // namespace launcher
