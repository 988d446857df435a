/*
 * Checks how placePicture centres the 224 x 288 picture, turned to 288 x 224 when rotated, and
 * when it doubles it.
 */
#include <gtest/gtest.h>

#include "app/entry.h"

namespace zev {
namespace {

// The expected values are doubled, originX, originY. Turned on 800 x 600, the doubled picture is
// 576 x 448, giving (800 - 576) / 2 = 112 and (600 - 448) / 2 = 76. With stretch the picture stays
// single even on 1024 x 768.
TEST(Placement, PictureOriginAndDoublingFollowTheMode) {
  struct Case {
    int32_t width, height;
    bool rotated, stretch;
    DisplayPlacement expected;
  } cases[] = {
      {400, 300, false, false, {0, 88, 6}},
      {640, 480, false, false, {0, 208, 96}},
      {800, 600, false, false, {1, 176, 12}},
      {320, 240, true, false, {0, 16, 8}},
      {640, 480, true, false, {1, 32, 16}},
      {1024, 768, false, true, {0, 400, 240}},
      {1024, 768, false, false, {1, 288, 96}},
      {800, 600, true, false, {1, 112, 76}},
      {452, 300, false, false, {0, 112, 6}},  // (452 - 224) / 2 = 114, rounded down to 112
  };
  for (const auto& c : cases) {
    DisplayPlacement p = placePicture(c.width, c.height, c.rotated, c.stretch);
    EXPECT_EQ(p.doubled, c.expected.doubled) << c.width << "x" << c.height;
    EXPECT_EQ(p.originX, c.expected.originX) << c.width << "x" << c.height;
    EXPECT_EQ(p.originY, c.expected.originY) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace zev
