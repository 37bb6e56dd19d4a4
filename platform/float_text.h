#pragma once
// A float as its shortest text that reads back to the same float, as
// std::to_chars(first, last, value) writes it: fixed or scientific,
// whichever is shorter (fixed on a tie). C++ libraries without the
// floating-point to_chars (emscripten's, for the page) get the same text
// by search over printf's precisions.
#include <string>

namespace pc {

void appendShortest(std::string& out, float value);

namespace detail {
// The search, callable where to_chars exists too (the tests compare them).
void appendShortestBySearch(std::string& out, float value);
}  // namespace detail

}  // namespace pc
