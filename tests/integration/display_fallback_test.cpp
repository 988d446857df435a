// A display mode in the settings that cannot be set: the game starts in a fallback mode instead,
// and keeps doing so on every start.
#include <gtest/gtest.h>

#include "files/settings.h"
#include "integration/run_program.h"
#include "support/temp_dir.h"
#include "png/png_io.h"

namespace zev {
namespace {

TEST(DisplayFallback, AModeThatCannotBeSetFallsBackToOneThatCan) {
  struct Case {
    uint16_t width, height;
    uint8_t flags;
  } cases[] = {
      {32768, 600, DISPLAY_WINDOWED},   {800, 32768, DISPLAY_WINDOWED}, {65535, 65535, DISPLAY_WINDOWED},
      {40000, 300, DISPLAY_WINDOWED},   {32768, 600, 0},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("appdata/vaskel"));
    Settings settings = defaultSettings();
    settings.displayWidth = c.width;
    settings.displayHeight = c.height;
    settings.displayFlags = c.flags;
    ASSERT_EQ(saveSettings(dir.file("appdata/vaskel/zev.ini"), settings), 0);
    // Twice: a start after the failed one is no different.
    for (int start = 0; start < 2; ++start) {
      const std::string shot = dir.file("screen.png");
      test::RunResult r = test::runProgram(ZEVHEADLESS, {"--frames", "20", "--screen-png", shot},
                                           {"APPDATA=" + dir.file("appdata")}, ZEV_BINARY_DIR);
      EXPECT_EQ(r.exitCode, 0) << c.width << "x" << c.height << ": " << r.output;
      EXPECT_EQ(r.output.find("DirectDraw"), std::string::npos) << c.width << "x" << c.height << ": " << r.output;
      png::IndexedImage screen;
      ASSERT_EQ(png::readIndexed(shot, screen), "") << c.width << "x" << c.height;
      // The first fallback for an upright picture.
      EXPECT_EQ(screen.width, 400) << c.width << "x" << c.height;
      EXPECT_EQ(screen.height, 300) << c.width << "x" << c.height;
    }
  }
}

}  // namespace
}  // namespace zev
