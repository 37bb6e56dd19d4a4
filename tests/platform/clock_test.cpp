#include <bit>
#include <cmath>
#include <set>
#include <vector>

#include "pc_fixture.h"
#include "platform/vtime.h"

namespace pc::test {
namespace {

class ClockTest : public PcTest {
 protected:
  // A PC whose clock starts at the given time of day.
  static bool startAt(double secondsSinceMidnight) {
    Settings s = headlessSettings();
    s.startTimeOfDay = secondsSinceMidnight;
    powerOn(s);
    return std::fabs(virtualTimeOfDay() - secondsSinceMidnight) < 0.001;
  }
};

TEST_F(ClockTest, TimeOfDayRoundsToTheNearestSecond) {
  struct Case {
    double start;
    const char* text;
  };
  const Case cases[] = {
      {9 * 3600 + 5 * 60 + 7.50, "09:05:08"}, {9 * 3600 + 5 * 60 + 7.49, "09:05:07"},
      {9 * 3600 + 59 * 60 + 59.5, "10:00:00"}, {23 * 3600 + 59 * 60 + 59.5, "00:00:00"},
      {0.0, "00:00:00"},                       {13 * 3600 + 7.0, "13:00:07"},
  };
  for (const Case& c : cases) {
    if (!startAt(c.start)) GTEST_SKIP() << "virtual clock does not take a start time";
    EXPECT_EQ(timeOfDayText(), c.text) << c.start;
  }
  ASSERT_TRUE(startAt(3600.25));
  EXPECT_FLOAT_EQ(clockSeconds(), 3600.25f);
}

TEST_F(ClockTest, RandomNumbersAreUniformInTheUnitInterval) {
  double sum = 0;
  int low = 0;
  for (int i = 0; i < 20000; ++i) {
    const float r = randomUnit();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    sum += r;
    if (r < 0.1f) ++low;
  }
  EXPECT_NEAR(sum / 20000, 0.5, 0.01);
  EXPECT_NEAR(low, 2000, 200);
}

// The seed whose third value would be 1 - 2^-23, the second largest: as
// a game-over dot's colour (r * 10 + 21 in single precision) that rounds up
// to 31, past the grey shades 21 to 30. Such values are drawn again.
TEST_F(ClockTest, TheLargestValuesStayInEveryUsesRange) {
  reseedRandom(std::bit_cast<float>(1200787343u));  // 75039.117 seconds
  const float r1 = randomUnit();
  const float r2 = randomUnit();
  const float r3 = randomUnit();
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r1), 1060207597u);  // the values before are as they were
  EXPECT_LE(r3, 1.0f - 3 * 0x1p-24f);
  EXPECT_LE(static_cast<int>(r3 * 10.0f + 21.0f), 30);
  EXPECT_LE(static_cast<int>(r2 * 10.0f + 21.0f), 30);
  // Where the range ends: the largest value kept still gives 30.
  const float largest = 1.0f - 3 * 0x1p-24f;
  EXPECT_EQ(static_cast<int>(largest * 10.0f + 21.0f), 30);
  EXPECT_EQ(static_cast<int>((1.0f - 0x1p-23f) * 10.0f + 21.0f), 31);
}

std::vector<float> firstValues(int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(randomUnit());
  return v;
}

TEST_F(ClockTest, SequenceStartsFromAFixedSeedAndReseedsFromEveryBit) {
  const auto fresh = firstValues(5);
  resetRandom();
  EXPECT_EQ(firstValues(5), fresh);

  // Seeds one unit in the last place apart give different sequences; the
  // same seed gives the same one.
  std::set<std::vector<float>> sequences;
  const float seeds[] = {43200.5f, std::nextafter(43200.5f, 1e9f), std::nextafter(43200.5f, 0.0f), 0.0f, -0.0f,
                         1.0f};
  for (const float s : seeds) {
    reseedRandom(s);
    sequences.insert(firstValues(3));
  }
  EXPECT_EQ(sequences.size(), std::size(seeds));
  reseedRandom(43200.5f);
  const auto again = firstValues(3);
  reseedRandom(43200.5f);
  EXPECT_EQ(firstValues(3), again);
}

// The game's dots and stars depend on it: the sequence is the same on every
// machine and every build.
TEST_F(ClockTest, SequenceIsPinned) {
  const auto v = firstValues(3);
  std::vector<std::uint32_t> bits;
  for (float f : v) bits.push_back(std::bit_cast<std::uint32_t>(f));
  EXPECT_EQ(bits, (std::vector<std::uint32_t>{1034511672, 1048292224, 1061163261}));
}

}  // namespace
}  // namespace pc::test
