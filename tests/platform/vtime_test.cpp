// Virtual time: the 70 Hz refresh, the time of day, retrace, speed, and the
// keyboard's typematic repeat in virtual time.
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/host/host.h"
#include "platform/host/input.h"
#include "platform/input/keyboard.h"
#include "platform/vtime.h"
#include "tests/support/runtime_fixture.h"

namespace {

using runtime_test::TempDirTest;

// Notes the virtual time of each refresh it is called for, so a test can compare those times with
// the boundaries from refreshTime.
class CountingHost : public pc::Host {
 public:
  void refresh() override { times.push_back(pc::virtualNow()); }
  std::vector<pc::Nanos> times;
};

class VirtualTimeTest : public TempDirTest {
 protected:
  // The attached host is a local of the test body and is gone by now, so the pointer to it is
  // dropped before anything else runs.
  void TearDown() override {
    pc::attachHost(nullptr);
    TempDirTest::TearDown();
  }
};

TEST_F(VirtualTimeTest, RefreshesComeSeventyTimesAVirtualSecond) {
  CountingHost host;
  pc::attachHost(&host);
  // A thousand steps of a millisecond end exactly on the full second, so the 70th boundary may lie
  // no later than that.
  for (int i = 0; i < 1000; ++i) pc::charge(pc::kSecond / 1000);
  EXPECT_EQ(pc::refreshCount(), 70u);
  ASSERT_EQ(host.times.size(), 70u);
  // Each refresh happens on the first charge at or past its boundary.
  for (std::size_t k = 0; k < host.times.size(); ++k) {
    // Boundaries count from 1 and the vector from 0. The first lies near 14.29 ms, so the charge
    // that ends at 15 ms serves it, less than one step late.
    EXPECT_GE(host.times[k], pc::refreshTime(k + 1));
    EXPECT_LT(host.times[k], pc::refreshTime(k + 1) + pc::kSecond / 1000);
  }
}

// The fingerprints depend on the order: a caught signal's break comes before
// the host's frame, the frame before the key repeats, the audio last.
TEST_F(VirtualTimeTest, ARefreshServesItsSlotsInOrderAndSkipsAnEmptyOne) {
  using pc::RefreshService;
  // Static so that the recorders can reach it without a capture; cleared because it outlives a
  // single run of the test.
  static std::vector<std::pair<int, pc::Nanos>> calls;
  calls.clear();
  const RefreshService slots[] = {RefreshService::Signals, RefreshService::Host, RefreshService::Typematic,
                                  RefreshService::Audio};
  const pc::RefreshHandler recorders[] = {
      [](pc::Nanos now) { calls.emplace_back(0, now); }, [](pc::Nanos now) { calls.emplace_back(1, now); },
      [](pc::Nanos now) { calls.emplace_back(2, now); }, [](pc::Nanos now) { calls.emplace_back(3, now); }};
  pc::RefreshHandler saved[pc::kRefreshServices];
  // Both arrays need kRefreshServices entries in the same order. The handlers replaced here are
  // kept and put back below.
  for (int i = 0; i < pc::kRefreshServices; ++i) saved[i] = pc::setRefreshService(slots[i], recorders[i]);
  pc::waitRefresh();
  pc::setRefreshService(RefreshService::Host, nullptr);
  pc::waitRefresh();
  for (int i = 0; i < pc::kRefreshServices; ++i) pc::setRefreshService(slots[i], saved[i]);
  const pc::Nanos first = pc::refreshTime(1), second = pc::refreshTime(2);
  // The vectors compare in order, so a swapped pair fails as surely as a missing call. The times
  // are the boundaries themselves, as waitRefresh stops right on them.
  const std::vector<std::pair<int, pc::Nanos>> expected = {{0, first},  {1, first},  {2, first}, {3, first},
                                                           {0, second}, {2, second}, {3, second}};
  EXPECT_EQ(calls, expected);
}

TEST_F(VirtualTimeTest, WaitRefreshLandsExactlyOnTheNextBoundary) {
  // 5 ms into a period of about 14.3 ms: the first wait covers only the rest, not a whole period.
  pc::charge(5'000'000);
  pc::waitRefresh();
  EXPECT_EQ(pc::virtualNow(), pc::refreshTime(1));
  pc::waitRefresh();
  EXPECT_EQ(pc::virtualNow(), pc::refreshTime(2));
  EXPECT_EQ(pc::refreshCount(), 2u);
}

TEST_F(VirtualTimeTest, RetraceIsTheLastTwentiethOfEachRefresh) {
  pc::Nanos period = pc::refreshTime(1);
  // The edge lies at 95 percent of the period: 94 is just before it, and the 2 more make 96, just
  // inside.
  pc::charge(period * 94 / 100);
  EXPECT_FALSE(pc::inVerticalRetrace());
  pc::charge(period * 2 / 100);
  EXPECT_TRUE(pc::inVerticalRetrace());
  pc::waitRefresh();
  EXPECT_FALSE(pc::inVerticalRetrace());
}

TEST_F(VirtualTimeTest, TimeOfDayStartsFromTheSettingAndWrapsAtMidnight) {
  struct Case {
    double start;
    pc::Nanos after;
    double expected;
  };
  const Case cases[] = {
      {12 * 3600.0, 0, 12 * 3600.0},
      {9 * 3600.0 + 5 * 60 + 7, 500'000'000, 9 * 3600.0 + 5 * 60 + 7.5},
      {86399.5, pc::kSecond, 0.5},
  };
  for (const Case& c : cases) {
    pc::Settings s = runtime_test::testSettings();
    s.startTimeOfDay = c.start;
    // Power-on starts virtual time afresh, so one case's charge does not shift the next. In the
    // last case 86399.5 + 1 passes 86400 and leaves 0.5.
    pc::powerOn(s);
    pc::charge(c.after);
    EXPECT_NEAR(pc::virtualTimeOfDay(), c.expected, 1e-6) << c.start;
  }
  pc::Settings s = runtime_test::testSettings();
  // The text shows whole seconds, and the half second rounds up: 7.5 gives 08.
  s.startTimeOfDay = 9 * 3600.0 + 5 * 60 + 7.5;
  pc::powerOn(s);
  EXPECT_EQ(pc::timeOfDayText(), "09:05:08");
}

TEST_F(VirtualTimeTest, SpeedDividesEveryCharge) {
  pc::Settings s = runtime_test::testSettings();
  s.speed = 4.0;
  pc::powerOn(s);
  // Each charge is worth 10 / 4 = 2.5, together 7.5, read as 7; cutting each one to 2 would give
  // 6. The charge of 2 below adds the missing 0.5 and makes 8.
  for (int i = 0; i < 3; ++i) pc::charge(10);  // fractions are carried, not lost
  EXPECT_EQ(pc::virtualNow(), 7);
  pc::charge(2);
  EXPECT_EQ(pc::virtualNow(), 8);
}

TEST_F(VirtualTimeTest, AHeldKeyRepeatsAfterHalfASecondAtAboutElevenPerSecond) {
  pc::hostKey(30, false, true);  // A, held
  std::vector<double> presses;
  // Reading the queue empty after every millisecond dates each press to within one step.
  for (int i = 0; i < 1500; ++i) {
    pc::charge(pc::kSecond / 1000);
    while (!pc::readKey().empty()) presses.push_back(static_cast<double>(pc::virtualNow()) / 1e9);
  }
  pc::hostKey(30, false, false);
  for (int i = 0; i < 500; ++i) pc::charge(pc::kSecond / 1000);
  EXPECT_EQ(pc::readKey(), "");
  // The press, then repeats from 0.5 s every 1/10.9 s until the release.
  ASSERT_EQ(presses.size(), 1u + 11u);
  EXPECT_LT(presses[0], 0.002);
  // Repeats are served at refreshes, so one may come up to 1/70 s late, plus the charge step.
  EXPECT_NEAR(presses[1], 0.5, 1.0 / 70 + 0.002);
  EXPECT_NEAR(presses.back() - presses[1], 10 / 10.9, 1.0 / 70 + 0.002);
}

TEST_F(VirtualTimeTest, ShiftAndLockKeysDoNotRepeat) {
  pc::hostKey(58, false, true);  // Caps Lock held for a second
  for (int i = 0; i < 100; ++i) pc::charge(pc::kSecond / 100);
  EXPECT_EQ(pc::keyboardStateByte() & 64, 64);  // toggled once, on the press
  pc::hostKey(58, false, false);
  pc::hostKey(42, false, true);  // Shift held, then a letter
  for (int i = 0; i < 100; ++i) pc::charge(pc::kSecond / 100);
  // Shift is still down here, and Caps Lock stays on though its key was released.
  pc::hostKey(30, false, true);
  pc::hostKey(30, false, false);
  EXPECT_EQ(pc::readKey(), "a");  // Shift with Caps Lock on gives a small letter
  // The letter was the only thing queued: neither held key left a character behind.
  EXPECT_EQ(pc::readKey(), "");
}

TEST_F(VirtualTimeTest, StagesAreMarkedWithoutCost) {
  pc::charge(1234);
  pc::markStage("one");
  pc::markStage("two");
  EXPECT_EQ(pc::virtualNow(), 1234);
  ASSERT_EQ(pc::stageMarks().size(), 2u);
  EXPECT_EQ(pc::stageMarks()[1].name, "two");
  EXPECT_EQ(pc::stageMarks()[1].time, 1234);
  pc::powerOn(runtime_test::testSettings());
  EXPECT_TRUE(pc::stageMarks().empty());
}

TEST_F(VirtualTimeTest, TheStageRecordStaysBoundedInALongSession) {
  // Marks beyond the limit are counted as dropped instead of stored; power-on clears that count
  // too.
  for (std::size_t i = 0; i < pc::kMaxStageMarks + 10; ++i) pc::markStage("frame");
  EXPECT_EQ(pc::stageMarks().size(), pc::kMaxStageMarks);
  EXPECT_EQ(pc::droppedStageMarks(), 10u);
  pc::powerOn(runtime_test::testSettings());
  EXPECT_EQ(pc::droppedStageMarks(), 0u);
}

}  // namespace
