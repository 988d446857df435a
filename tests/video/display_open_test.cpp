// Opening the display with a size its mode cannot hold.
#include <gtest/gtest.h>

#include "common/status.h"
#include "platform/headless/headless.h"
#include "video/display_window.h"

namespace zev {
namespace {

TEST(DisplayOpen, ASizeTooLargeIsRefusedLeavingNothingForTheNextMode) {
  struct Case {
    int32_t width, height;
    bool fullScreen;
  } cases[] = {{32768, 600, false}, {800, 32768, false}, {65535, 65535, false}, {32768, 600, true}};
  for (const Case& c : cases) {
    headless::reset();
    DisplayWindow display;
    EXPECT_EQ(display.open("zev", c.width, c.height, 8, c.fullScreen), STATUS_BAD_PARAMETER) << c.width << "x" << c.height;
    EXPECT_EQ(display.state(), 0u);
    EXPECT_FALSE(platform::windowExists(display.window())) << "a window was made for " << c.width << "x" << c.height;
    // The next mode gets a window and surfaces of its own size.
    ASSERT_EQ(display.open("zev", 400, 300, 8, c.fullScreen), STATUS_OK);
    headless::Screen screen;
    ASSERT_TRUE(headless::captureScreen(screen));
    EXPECT_EQ(screen.width, 400);
    EXPECT_EQ(screen.height, 300);
    platform::SurfaceLockInfo drawing{};
    ASSERT_EQ(platform::lockSurface(display.drawingSurface(), drawing), STATUS_OK);
    EXPECT_EQ(drawing.width, 400);
    EXPECT_EQ(drawing.height, 300);
    platform::unlockSurface(display.drawingSurface());
  }
  headless::reset();
}

}  // namespace
}  // namespace zev
