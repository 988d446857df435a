/*
 * Exercises the headless backend's simulated time, which clock reads, vertical-blank waits and
 * explicit advances all move. The tests reset the backend before they start, so their expected
 * counts are measured from zero.
 */
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/headless/headless.h"
#include "platform/system.h"

namespace zev {
namespace {

TEST(HeadlessTime, EveryClockReadMovesTimeOnSoWaitsEnd) {
  headless::reset();
  int64_t counts = 0, frequency = 0;
  ASSERT_TRUE(platform::performanceFrequency(frequency));
  ASSERT_TRUE(platform::performanceCounter(counts));
  EXPECT_EQ(counts, 0);
  // The read returned 0 and moved time on afterwards, so the step shows here and not in counts.
  EXPECT_EQ(headless::now(), headless::COUNTS_PER_READ);
  uint32_t start = platform::milliseconds();
  int reads = 0;
  while (platform::milliseconds() - start < 1000) ++reads;  // a one-second wait on the timer
  EXPECT_GT(reads, 0);
  EXPECT_LT(reads, 10000);
  EXPECT_EQ(platform::calendarTime(), headless::CALENDAR_EPOCH + 1);
}

TEST(HeadlessTime, AVerticalBlankWaitEndsOnTheNextSixtiethOfASecond) {
  headless::reset();
  platform::Display* display = platform::createDisplay();
  ASSERT_NE(display, nullptr);
  headless::advanceTime(10);
  platform::waitVerticalBlank(display, platform::VerticalBlank::End);
  // The wait goes to the frame boundary, not a frame's length on: ten counts in, it still ends at
  // COUNTS_PER_FRAME.
  EXPECT_EQ(headless::now(), headless::COUNTS_PER_FRAME);
  platform::waitVerticalBlank(display, platform::VerticalBlank::Start);
  EXPECT_EQ(headless::now(), 2 * headless::COUNTS_PER_FRAME);
  platform::releaseDisplay(display);
}

TEST(HeadlessTime, TheTimeHookSeesEveryMove) {
  headless::reset();
  std::vector<int64_t> seen;
  headless::setTimeHook([&](int64_t now) { seen.push_back(now); });
  headless::advanceTime(5);
  headless::advanceTime(0);
  headless::advanceTime(7);
  // A move of zero does not call the hook; the others report the new total, 5 and then 5 + 7 = 12.
  EXPECT_EQ(seen, (std::vector<int64_t>{5, 12}));
  headless::reset();
}

}  // namespace
}  // namespace zev
