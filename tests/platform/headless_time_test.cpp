/*
 * Pins down how the headless platform's simulated time moves and what it charges for showing
 * pictures. Nothing here waits for real: time goes forward when a clock is read, when a vertical
 * blank is awaited, when a test advances it, or when messages are pumped after the primary surface
 * has changed. The clock is shared by the whole process, so each test begins with a reset and then
 * reasons from count zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/display.h"
#include "platform/headless/headless.h"
#include "platform/system.h"
#include "platform/window.h"

namespace zev {
namespace {

TEST(HeadlessTime, EveryClockReadMovesTimeOnSoWaitsEnd) {
  headless::reset();
  int64_t counts = 0, frequency = 0;
  ASSERT_TRUE(platform::performanceFrequency(frequency));
  ASSERT_TRUE(platform::performanceCounter(counts));
  EXPECT_EQ(counts, 0);
  // The read above returned 0 and moved time afterwards, so one read has been paid for. Asking for
  // the frequency cost nothing, and neither does now() itself.
  EXPECT_EQ(headless::now(), headless::COUNTS_PER_READ);
  uint32_t start = platform::milliseconds();
  int reads = 0;
  while (platform::milliseconds() - start < 1000) ++reads;  // a one-second wait on the timer
  EXPECT_GT(reads, 0);
  EXPECT_LT(reads, 10000);
  // The loop stopped just past 1000 ms of simulated time, which is one whole second on the
  // calendar.
  EXPECT_EQ(platform::calendarTime(), headless::CALENDAR_EPOCH + 1);
}

TEST(HeadlessTime, AVerticalBlankWaitEndsOnTheNextSixtiethOfASecond) {
  headless::reset();
  platform::Display* display = platform::createDisplay();
  ASSERT_NE(display, nullptr);
  headless::advanceTime(10);
  platform::waitVerticalBlank(display, platform::VerticalBlank::End);
  // From count 10 the wait goes to the frame boundary itself, not to 10 plus a frame.
  EXPECT_EQ(headless::now(), headless::COUNTS_PER_FRAME);
  platform::waitVerticalBlank(display, platform::VerticalBlank::Start);
  // Time already stands on a boundary here, and the wait still takes a full frame. Were it to
  // return at once, a loop paced by vertical blanks would stand still.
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
  // The hook is given the new absolute time, 5 and then 5 + 7 = 12, and a move by zero is not
  // reported.
  EXPECT_EQ(seen, (std::vector<int64_t>{5, 12}));
  headless::reset();
}

// Headless, a blit into the primary is told by whether it changed anything (showing a changed
// screen takes a refresh), not by which rows: the same picture again takes no time, a changed
// one, a scroll within the primary among them, lands whole.
TEST(HeadlessTime, OnlyABlitThatChangesThePrimaryTakesARefreshToShow) {
  headless::reset();
  platform::Display* display = platform::createDisplay();
  ASSERT_NE(display, nullptr);
  const platform::WindowConfig config{"zev", 640, 480, false, {}, nullptr, nullptr};
  platform::Window* window = platform::createWindow(config);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(platform::setCooperativeLevel(display, window, false), 0);
  platform::Surface *primary = nullptr, *drawing = nullptr;
  ASSERT_EQ(platform::createPrimarySurface(display, false, &primary, nullptr), 0);
  ASSERT_EQ(platform::createOffscreenSurface(display, 640, 480, &drawing), 0);
  platform::Message message;
  // Pumps messages once and rounds the time this took up to whole refreshes: a single count
  // already gives 1, so a result of 0 means that no time passed at all.
  auto refreshesToShow = [&] {
    const int64_t before = headless::now();
    platform::peekMessage(message, true);
    return (headless::now() - before + headless::COUNTS_PER_FRAME - 1) / headless::COUNTS_PER_FRAME;
  };
  auto pixels = [](platform::Surface* s) {
    platform::SurfaceLockInfo info{};
    EXPECT_EQ(platform::lockSurface(s, info), 0);
    std::vector<uint8_t> all;
    for (int32_t y = 0; y < info.height; ++y)
      all.insert(all.end(), info.pixels + static_cast<std::ptrdiff_t>(y) * info.pitch,
                 info.pixels + static_cast<std::ptrdiff_t>(y) * info.pitch + info.width);
    EXPECT_EQ(platform::unlockSurface(s), 0);
    return all;
  };
  // Settles whatever creating the window and surfaces left to show, so that the next count belongs
  // to the blit alone.
  refreshesToShow();
  const platform::Rect picture{8, 4, 232, 292};
  ASSERT_EQ(platform::blitSurface(primary, &picture, drawing, &picture), 0);
  EXPECT_EQ(refreshesToShow(), 0);

  // The dot lies inside the picture. The band runs the full width of the screen, so only its
  // columns 8 to 231 may reach the primary.
  const platform::Rect dot{100, 200, 101, 201}, band{0, 250, 640, 260};
  ASSERT_EQ(platform::fillSurface(drawing, &dot, 7), 0);
  ASSERT_EQ(platform::fillSurface(drawing, &band, 9), 0);
  ASSERT_EQ(platform::blitSurface(primary, &picture, drawing, &picture), 0);
  EXPECT_EQ(refreshesToShow(), 1);
  std::vector<uint8_t> expected = pixels(drawing);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x)
      if (x < picture.left || x >= picture.right || y < picture.top || y >= picture.bottom)
        expected[static_cast<std::size_t>(y * 640 + x)] = 0;
  EXPECT_EQ(pixels(primary), expected);
  // Settles the primary again before the scroll is timed.
  refreshesToShow();

  // Down by three rows within the primary: the rows are taken before they are overwritten.
  const platform::Rect from{0, 100, 640, 300}, to{0, 103, 640, 303};
  ASSERT_EQ(platform::blitSurface(primary, &to, primary, &from), 0);
  EXPECT_EQ(refreshesToShow(), 1);
  // Rows are read from expected and written to a separate copy, so their order cannot matter here.
  // The dot goes from row 200 to 203, and rows 100 to 102 keep what they held.
  std::vector<uint8_t> scrolled = expected;
  for (int32_t y = 299; y >= 100; --y)
    std::copy_n(expected.begin() + y * 640, 640, scrolled.begin() + (y + 3) * 640);
  EXPECT_EQ(pixels(primary), scrolled);
  platform::releaseDisplay(display);
  platform::destroyWindow(window);
  headless::reset();
}

}  // namespace
}  // namespace zev
