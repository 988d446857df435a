/*
 * Checks how a frame clock turns counter readings into frame numbers, using the headless platform,
 * where advanceTime moves time by exact amounts and reset gives each test the same start.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace zev {
namespace {

TEST(Clock, ThePeriodIsTheCounterFrequencyOverTheRate) {
  headless::reset();
  FrameClock clock(60);
  EXPECT_EQ(clock.frequency(), headless::COUNTS_PER_SECOND);
  EXPECT_DOUBLE_EQ(clock.period(), headless::COUNTS_PER_SECOND / 60.0);
  // 3579545 / 60 is about 59659.083, so a period need not be a whole number of counts.
  EXPECT_EQ(clock.setPeriod(3579545.0 / 60), 0);
  EXPECT_NEAR(clock.period(), 59659.08, 0.01);
}

TEST(Clock, NonPositiveRatesAndPeriodsAreRefused) {
  headless::reset();
  FrameClock clock(60);
  double period = clock.period();
  for (double bad : {0.0, -60.0}) {
    EXPECT_EQ(clock.setRate(bad), -1);
    EXPECT_EQ(clock.setPeriod(bad), -1);
    EXPECT_DOUBLE_EQ(clock.period(), period);
  }
}

TEST(Clock, TheFrameNumberCountsWholePeriods) {
  headless::reset();
  FrameClock clock(60);
  int32_t first = clock.now();
  EXPECT_EQ(clock.now(), first);  // two readings within the same 60th of a second
  headless::advanceTime(headless::COUNTS_PER_FRAME);
  EXPECT_EQ(clock.now(), first + 1);
  headless::advanceTime(headless::COUNTS_PER_SECOND);
  // One period, then a second holding 60 more, makes 61.
  EXPECT_EQ(clock.now(), first + 61);
}

TEST(Clock, WithoutACounterTheFrameNumberIsZero) {
  headless::reset();
  headless::setPerformanceCounterAvailable(false);
  FrameClock clock(60);
  // With no counter, the frequency reads as the largest signed 32-bit value.
  EXPECT_EQ(clock.frequency(), 2147483647);
  headless::advanceTime(headless::COUNTS_PER_SECOND);
  EXPECT_EQ(clock.now(), 0);
  headless::reset();
}

}  // namespace
}  // namespace zev
