// The page's shortest float text against the library's to_chars: the trace
// of a run must read the same in both builds.
#include "platform/float_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

std::string byToChars(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string bySearch(float value) {
  std::string out;
  pc::detail::appendShortestBySearch(out, value);
  return out;
}

TEST(FloatText, SearchWritesWhatToCharsWrites) {
  const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 1e-4f, 1e-5f, 123456.0f, 1234567.0f, 1e7f, 1e10f,
                         16777216.0f, 3.4028235e38f, 1e-45f, 1.17549435e-38f, 0.3f, 2.5f, 100.0f, 1000.0f,
                         320.0f, 199.99998f, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  for (float value : edges) EXPECT_EQ(bySearch(value), byToChars(value)) << byToChars(value);
  // A spread over every exponent and mantissa: a prime stride through the
  // bit patterns, NaNs left out.
  int compared = 0;
  for (std::uint64_t bits = 1; bits < (1ull << 32); bits += 21521) {
    const auto pattern = static_cast<std::uint32_t>(bits);
    float value = 0.0f;
    std::memcpy(&value, &pattern, sizeof value);
    if (value != value) continue;
    ASSERT_EQ(bySearch(value), byToChars(value)) << "bits " << std::hex << pattern;
    ++compared;
  }
  EXPECT_GT(compared, 150000);
}

TEST(FloatText, AppendsAfterWhatIsThere) {
  std::string line = "x=";
  pc::appendShortest(line, 0.5f);
  EXPECT_EQ(line, "x=0.5");
}

}  // namespace
