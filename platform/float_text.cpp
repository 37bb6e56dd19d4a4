#include "platform/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pc {

void appendShortest(std::string& out, float value) {
#if defined(__cpp_lib_to_chars)
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
#else
  detail::appendShortestBySearch(out, value);
#endif
}

namespace detail {

void appendShortestBySearch(std::string& out, float value) {
  if (std::signbit(value)) out += '-';
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += "inf";
    return;
  }
  const float magnitude = std::fabs(value);
  if (magnitude == 0.0f) {
    out += '0';
    return;
  }
  // The fewest significant digits that read back: printf's %e rounds
  // correctly, so the first precision that reads back gives the digits
  // nearest the value, as the shortest form has them.
  char text[64];
  for (int precision = 0; precision < 9; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision, static_cast<double>(magnitude));
    if (std::strtof(text, nullptr) == magnitude) break;
  }
  std::string digits;
  const char* at = text;
  for (; *at != 'e'; ++at)
    if (*at != '.') digits += *at;
  const int exponent = std::atoi(at + 1);
  const int count = static_cast<int>(digits.size());

  std::string scientific = digits.substr(0, 1);
  if (count > 1) scientific += "." + digits.substr(1);
  scientific += exponent < 0 ? "e-" : "e+";
  const int shown = exponent < 0 ? -exponent : exponent;
  if (shown < 10) scientific += '0';
  scientific += std::to_string(shown);

  std::string fixed;
  if (exponent < 0) {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (count <= exponent + 1) {
    // A whole number in fixed form is written exactly, not in the short
    // digits padded with zeros (33671688, not 33671690).
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(magnitude));
    fixed = text;
  } else {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  out += fixed.size() <= scientific.size() ? fixed : scientific;
}

}  // namespace detail
}  // namespace pc
