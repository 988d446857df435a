#include "platform/common/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/common/objects.h"

namespace zev::platform {
namespace {

TEST(PictureScaler, FitKeepsWholeMultiplesWhereTheyFitAndOtherwiseFillsTheWindow) {
  struct Case {
    int32_t w, h, windowW, windowH;
    PictureFit expected;
  } cases[] = {
      {400, 300, 1280, 1024, {40, 62, 1200, 900}},   // the automatic mode, three times
      {400, 300, 1024, 768, {112, 84, 800, 600}},    // twice
      {800, 600, 1024, 768, {0, 0, 1024, 768}},      // a chosen mode fills the screen
      {800, 600, 1280, 1024, {0, 32, 1280, 960}},    // aspect kept, centred
      {800, 600, 1600, 1200, {0, 0, 1600, 1200}},    // exactly twice
      {800, 600, 800, 600, {0, 0, 800, 600}},
      {640, 480, 1920, 1080, {320, 60, 1280, 960}},  // twice
      {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},
      {800, 600, 400, 400, {0, 50, 400, 300}},       // a small window shrinks it
      {800, 600, 0, 600, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const PictureFit f = fitPicture(c.w, c.h, c.windowW, c.windowH);
    EXPECT_EQ(f.x, c.expected.x) << c.w << "x" << c.h << " in " << c.windowW << "x" << c.windowH;
    EXPECT_EQ(f.y, c.expected.y) << c.w << "x" << c.h << " in " << c.windowW << "x" << c.windowH;
    EXPECT_EQ(f.width, c.expected.width) << c.w << "x" << c.h << " in " << c.windowW << "x" << c.windowH;
    EXPECT_EQ(f.height, c.expected.height) << c.w << "x" << c.h << " in " << c.windowW << "x" << c.windowH;
  }
}

// Every window pixel against the rule itself: output (c, r) shows source (c * w / W, r * h / H)
// through the palette, and nothing outside the rectangle drawChange reports is touched.
TEST(PictureScaler, EveryScaleShowsTheNearestSourcePixelAndTouchesOnlyWhatItReports) {
  struct Case {
    int32_t w, h, windowW, windowH;
    PictureChange change;
    bool doubled = false;  // every pixel twice, as a mode's doubled picture is
  } cases[] = {
      {40, 30, 200, 150, {0, 30, 0, 40, true}},     // whole multiple 5
      {40, 30, 80, 60, {3, 17, 5, 33, false}},      // 2, a part
      {40, 30, 120, 90, {0, 30, 0, 40, true}},      // 3
      {40, 30, 160, 120, {1, 2, 39, 40, false}},    // 4, one column
      {40, 30, 40, 30, {0, 30, 0, 40, true}},       // 1
      {40, 30, 51, 39, {0, 30, 0, 40, true}},       // 1.28, like 800 x 600 on 1024 x 768
      {40, 30, 61, 46, {7, 21, 9, 31, false}},      // 1.53, a part
      {37, 29, 23, 18, {0, 29, 0, 37, true}},       // shrunk
      {37, 29, 23, 18, {4, 9, 3, 30, false}},       // shrunk, a part
      {80, 30, 102, 39, {0, 30, 0, 80, true}, true},  // 1.28, every pixel doubled: pairs
      {80, 30, 102, 39, {2, 29, 3, 77, false}, true},  // looked up once
  };
  std::mt19937 rng(5);
  PaletteEntry palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 0};
  for (const auto& c : cases) {
    // Rows in pairs and some rows alike, as a doubled picture is: equal rows are copied, not made.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(c.w + 3) * c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w + 3; ++x)
        pixels[static_cast<std::size_t>(y * (c.w + 3) + x)] =
            y % 2                ? pixels[static_cast<std::size_t>((y - 1) * (c.w + 3) + x)]
            : c.doubled && x % 2 ? pixels[static_cast<std::size_t>(y * (c.w + 3) + x - 1)]
                                 : static_cast<uint8_t>(rng());
    const uint32_t untouched = 0x12345678;
    std::vector<uint32_t> window(static_cast<std::size_t>(c.windowW) * c.windowH, untouched);
    WindowPicture picture;
    const PixelLayout layout{0, 8, 16, 0xFF000000u};
    // A part is only ever drawn over a whole picture drawn before (which set up the colours).
    if (!c.change.whole)
      drawChange(picture, pixels.data(), c.w + 3, c.w, c.h, palette, {0, c.h, 0, c.w, true},
                 reinterpret_cast<uint8_t*>(window.data()), c.windowW * 4, c.windowW, c.windowH, layout);
    std::fill(window.begin(), window.end(), untouched);
    const WindowRect r = drawChange(picture, pixels.data(), c.w + 3, c.w, c.h, palette, c.change,
                                    reinterpret_cast<uint8_t*>(window.data()), c.windowW * 4, c.windowW, c.windowH,
                                    layout);
    const PictureFit fit = fitPicture(c.w, c.h, c.windowW, c.windowH);
    for (int32_t y = 0; y < c.windowH; ++y)
      for (int32_t x = 0; x < c.windowW; ++x) {
        const uint32_t got = window[static_cast<std::size_t>(y * c.windowW + x)];
        const bool reported = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        const int32_t px = x - fit.x, py = y - fit.y;
        const bool inside = px >= 0 && px < fit.width && py >= 0 && py < fit.height;
        const int32_t sx = inside ? px * c.w / fit.width : -1, sy = inside ? py * c.h / fit.height : -1;
        const bool changed = inside && sx >= c.change.left && sx < c.change.right && sy >= c.change.top &&
                             sy < c.change.bottom;
        uint32_t want = untouched;
        if (changed) {
          const PaletteEntry e = palette[pixels[static_cast<std::size_t>(sy * (c.w + 3) + sx)]];
          want = 0xFF000000u | e.red | (uint32_t{e.green} << 8) | (uint32_t{e.blue} << 16);
        } else if (c.change.whole) {
          want = 0xFF000000u;  // black around the picture
        }
        ASSERT_EQ(got, want) << c.w << "x" << c.h << " in " << c.windowW << "x" << c.windowH << " at " << x << "," << y;
        if (got != untouched) {
          ASSERT_TRUE(reported) << x << "," << y;
        }
      }
  }
}

TEST(PictureScaler, RowDifferenceFindsTheFirstAndLastDifferingBytes) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 2000; ++trial) {
    const int32_t width = 1 + static_cast<int32_t>(rng() % 90);
    std::vector<uint8_t> a(static_cast<std::size_t>(width)), b;
    for (auto& v : a) v = static_cast<uint8_t>(rng());
    b = a;
    int32_t first = width, last = -1;
    const int32_t changes = static_cast<int32_t>(rng() % 3);
    for (int32_t k = 0; k < changes; ++k) {
      const int32_t at = static_cast<int32_t>(rng() % width);
      b[static_cast<std::size_t>(at)] ^= static_cast<uint8_t>(1 + rng() % 255);
      first = std::min(first, at);
      last = std::max(last, at);
    }
    int32_t left = -7, right = -7;
    const bool differs = rowDifference(a.data(), b.data(), width, left, right);
    ASSERT_EQ(differs, changes > 0) << width;
    if (!differs) continue;
    ASSERT_EQ(left, first) << width;
    ASSERT_EQ(right, last + 1) << width;
  }
}

// The primary notes what a blit really changed, so that the window is sent only that.
TEST(PictureScaler, ABlitIntoThePrimaryNotesOnlyTheRowsAndColumnsItChanged) {
  Surface primary, drawing;
  for (Surface* s : {&primary, &drawing}) {
    s->width = s->pitch = 64;
    s->height = 48;
    s->pixels.assign(64 * 48, 1);
  }
  primary.primary = true;
  const Rect picture{8, 4, 56, 44};
  ASSERT_EQ(blitSurface(&primary, &picture, &drawing, &picture), 0);
  EXPECT_GE(primary.unshown.top, primary.unshown.bottom);  // the same picture again: nothing
  drawing.pixels[10 * 64 + 20] = 5;
  drawing.pixels[30 * 64 + 12] = 6;
  drawing.pixels[12 * 64 + 50] = 7;
  drawing.pixels[46 * 64 + 50] = 8;  // outside the rectangle blitted
  ASSERT_EQ(blitSurface(&primary, &picture, &drawing, &picture), 0);
  EXPECT_EQ(primary.unshown.top, 10);
  EXPECT_EQ(primary.unshown.bottom, 31);
  EXPECT_EQ(primary.unshown.left, 12);
  EXPECT_EQ(primary.unshown.right, 51);
  for (int32_t i = 0; i < 64 * 48; ++i)
    ASSERT_EQ(primary.pixels[static_cast<std::size_t>(i)], i == 46 * 64 + 50 ? 1 : drawing.pixels[static_cast<std::size_t>(i)]) << i;
}

}  // namespace
}  // namespace zev::platform
