#include "console/speed_unit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "console/console.h"
#include "platform/scripted_host.h"

namespace bulleteer {
namespace {

TEST(SpeedMeasurement, CountsPacedReadsUntilTheSecondChanges) {
  struct Case {
    std::uint16_t hundredths;  // where in its second the measurement starts
    std::int32_t counter;
  };
  // 11 reads a millisecond, plus the read that sees the new second.
  for (const Case& c : {Case{0, 11'001}, Case{50, 5'501}, Case{99, 111}}) {
    SCOPED_TRACE(c.hundredths);
    ScriptedHost caseHost;
    caseHost.setLocalTime({1996, 3, 5, 2, 12, 0, 30, c.hundredths});
    Console caseConsole(caseHost);
    EXPECT_EQ(countClockReads(caseConsole), c.counter);
    EXPECT_EQ(caseHost.nowUs(), (100 - c.hundredths) * 10'000) << "ends when the second changes";
    // It sleeps at least once a millisecond: no core is burnt on reading the clock.
    std::int64_t lastUs = 0;
    for (const auto& sleep : caseHost.sleeps()) {
      EXPECT_LE(sleep.untilUs - lastUs, 1'000);
      lastUs = sleep.untilUs;
    }
    EXPECT_EQ(lastUs, caseHost.nowUs());
  }
}

// The real clocks of the machine, without a terminal.
class ClockHost final : public Host {
 public:
  CursorPosition startCursor() override { return {}; }
  void present(const Frame&) override {}
  bool waitForKey(std::int64_t) override { return false; }
  bool hasKey() override { return false; }
  std::uint8_t takeKey() override { return 0; }
  void sleepUntil(std::int64_t deadlineUs) override {
    const timespec until{static_cast<std::time_t>(deadlineUs / 1'000'000),
                         static_cast<long>(deadlineUs % 1'000'000 * 1'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
  }
  std::int64_t nowUs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1'000;
  }
  LocalTime localTime() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    localtime_r(&ts.tv_sec, &t);
    return toLocalTime(t, static_cast<int>(ts.tv_nsec / 10'000'000));
  }
  bool breakPending() override { return false; }
  void discardKeys() override {}
  void enterShowMode() override {}
};

TEST(SpeedUnitOnTheRealClock, LandsBetween10And25) {
  ClockHost host;
  Console console(host);
  const std::int32_t unit = speedUnitFromCount(countClockReads(console));
  EXPECT_GE(unit, 10);
  EXPECT_LE(unit, 25);
}

TEST(SpeedMeasurement, WithoutTheSplashCountsAWholeSecondAfterTheFirstEnds) {
  // Wherever in its second the first count starts, the second count starts where a second
  // begins and so counts all of it: the unit of a whole second, as the splash leaves it.
  for (const std::uint16_t hundredths : {0, 50, 99}) {
    SCOPED_TRACE(hundredths);
    ScriptedHost host;
    host.setLocalTime({1996, 3, 5, 2, 12, 0, 30, hundredths});
    Console console(host);
    EXPECT_EQ(measureSpeedUnit(console), speedUnitFromCount(11'001));
    EXPECT_EQ(host.nowUs(), (200 - hundredths) * 10'000);
    EXPECT_TRUE(host.frames().empty()) << "nothing is drawn";
  }
}

}  // namespace
}  // namespace bulleteer
