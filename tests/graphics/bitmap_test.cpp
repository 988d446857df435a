/*
 * Checks bitmap creation, the two blits, rectangle and pixel writes, and the operations that work
 * on whole pixel and mask planes. The blits are judged against a slow byte-by-byte model: a test
 * saves the destination, runs the real blit, snapshots the result, puts the saved state back and
 * runs the model, then compares the two. That order matters because both runs write to the same
 * bitmap. Snapshots take in the padding at the end of each row, so a write beyond the visible
 * width also shows up as a difference.
 */
#include "graphics/bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "common/status.h"

namespace zev {
namespace {

struct BitmapDeleter {
  void operator()(Bitmap* b) const { freeBitmap(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

// EXPECT is used because gtest's ASSERT macros return void and cannot stand in a function with a
// result. A failed creation is therefore recorded, but the calling test runs on.
BitmapPtr make(int16_t w, int16_t h) {
  Bitmap* b = nullptr;
  EXPECT_EQ(createBitmap(&b, w, h), 0);
  return BitmapPtr(b);
}

std::size_t planeSize(const Bitmap* b) { return static_cast<std::size_t>(b->pitch) * b->rows; }

void randomise(Bitmap* b, std::mt19937& rng) {
  for (std::size_t i = 0; i < planeSize(b); ++i) {
    b->pixels[i] = static_cast<uint8_t>(rng());
    // Mostly whole bytes, some mixed, as masks really are.
    const uint32_t r = rng() % 4;
    // A quarter of the bytes are forced to 0 and a quarter to 255; the rest take any value, so
    // masked blits meet fully clear, fully set and mixed bytes side by side.
    b->mask[i] = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng());
  }
}

// The drawing rule one byte at a time, rows from the top and each row from the left, reading each
// byte just before it is written (which is what a bitmap drawn onto itself sees).
void referenceBlit(const Bitmap* s, Bitmap* d, int64_t x, int64_t y, bool masked) {
  // Positions are kept in 64 bits so that adding a row or column to an offset near INT32_MAX
  // cannot overflow; the clipping test depends on this.
  for (int64_t row = 0; row < s->height; ++row) {
    const int64_t dy = y + row;
    if (dy < 0 || dy >= d->height) continue;
    for (int64_t col = 0; col < s->width; ++col) {
      const int64_t dx = x + col;
      if (dx < 0 || dx >= d->width) continue;
      const std::size_t si = static_cast<std::size_t>(row * s->pitch + col);
      uint8_t& out = d->pixels[static_cast<std::size_t>(dy * d->pitch + dx)];
      const uint8_t m = masked ? s->mask[si] : 0xFF;
      // Set mask bits take the source and clear bits keep the destination. With mask 0xFF, as in
      // an unmasked copy, the whole byte is replaced.
      out = static_cast<uint8_t>((s->pixels[si] & m) | (out & ~m));
    }
  }
}

struct Copy {
  std::vector<uint8_t> pixels, mask;
};
Copy snapshot(const Bitmap* b) {
  return {std::vector<uint8_t>(b->pixels, b->pixels + planeSize(b)),
          std::vector<uint8_t>(b->mask, b->mask + planeSize(b))};
}
// The copy must come from a bitmap with the same pitch and row count, since its own size decides
// how many bytes are written.
void restore(Bitmap* b, const Copy& c) {
  std::memcpy(b->pixels, c.pixels.data(), c.pixels.size());
  std::memcpy(b->mask, c.mask.data(), c.mask.size());
}

TEST(BitmapTest, CreateSetsPitchAndRefusesEmptySizes) {
  const struct {
    int16_t w, h, pitch;
  } sizes[] = {{1, 1, 4}, {3, 2, 4}, {4, 1, 4}, {5, 1, 8}, {224, 288, 224}, {225, 1, 228}};
  for (const auto& s : sizes) {
    BitmapPtr b = make(s.w, s.h);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pitch, s.pitch) << s.w;
    EXPECT_EQ(b->rows, s.h);
    EXPECT_EQ(b->width, s.w);
    EXPECT_EQ(b->height, s.h);
  }
  const struct {
    int16_t w, h;
  } refused[] = {{0, 5}, {5, 0}, {0, 0}, {-3, 4}};
  for (const auto& r : refused) {
    Bitmap sentinel{};
    // The out pointer starts at a known address to show that a refused creation leaves it alone,
    // neither nulled nor replaced.
    Bitmap* out = &sentinel;
    EXPECT_EQ(createBitmap(&out, r.w, r.h), STATUS_BAD_PARAMETER);
    EXPECT_EQ(out, &sentinel);
  }
  freeBitmap(nullptr);
}

// The word-at-a-time and vector blits must equal the byte rule for every width, clip and overlap:
// glyph-sized pictures, and rows wide enough for every vector length.
TEST(BitmapTest, BlitsEqualTheByteRuleOnRandomCases) {
  std::mt19937 rng(20031);
  const struct {
    int width, height;
  } glyphs{40, 24}, rows{300, 6};
  for (int round = 0; round < 5500; ++round) {
    const auto& size = round < 4000 ? glyphs : rows;
    const bool masked = round & 1;
    // Every fifth round draws a bitmap onto itself. As 5 is odd, these rounds alternate between
    // copy and masked: round 0 copies, round 5 is masked, round 10 copies again.
    const bool self = round % 5 == 0;
    auto dimension = [&](int most) { return static_cast<int16_t>(1 + rng() % static_cast<uint32_t>(most)); };
    BitmapPtr dst = make(dimension(size.width), dimension(size.height));
    BitmapPtr src = self ? nullptr : make(dimension(size.width), dimension(size.height));
    const Bitmap* s = self ? dst.get() : src.get();
    randomise(dst.get(), rng);
    if (!self) randomise(src.get(), rng);
    // For glyph sizes this gives x from -50 to 49, enough to miss a 40-wide target on either side
    // as well as overlap it. The cast to signed comes before the subtraction, which would
    // otherwise wrap.
    const int32_t x = static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * size.width + 20)) - size.width - 10;
    const int32_t y = static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * size.height + 12)) - size.height - 6;

    const Copy before = snapshot(dst.get());
    const Copy sourceBefore = self ? Copy{} : snapshot(s);
    if (masked) {
      blitMasked(s, dst.get(), x, y);
    } else {
      blitCopy(s, dst.get(), x, y);
    }
    const Copy fast = snapshot(dst.get());

    // The model has to start from the same bytes as the real blit. In a self round this also
    // brings back the source, which the blit has just overwritten.
    restore(dst.get(), before);
    if (self) {
      referenceBlit(dst.get(), dst.get(), x, y, masked);
    } else {
      referenceBlit(s, dst.get(), x, y, masked);
    }
    ASSERT_EQ(fast.pixels, snapshot(dst.get()).pixels)
        << "round " << round << (masked ? " masked" : " copy") << (self ? " self" : "") << " src " << s->width
        << "x" << s->height << " dst " << dst->width << "x" << dst->height << " at " << x << "," << y;
    ASSERT_EQ(fast.mask, before.mask) << "destination mask touched, round " << round;
    if (!self) {
      ASSERT_EQ(snapshot(s).pixels, sourceBefore.pixels);
    }
  }
}

TEST(BitmapTest, ClippingAtTheEdgesAndFarAway) {
  BitmapPtr src = make(6, 3);
  BitmapPtr dst = make(10, 5);
  for (int i = 0; i < src->pitch * src->rows; ++i) src->pixels[i] = static_cast<uint8_t>(i % src->pitch + 1);
  fillMask(src.get(), 255);
  const struct {
    // The first four places just miss an edge, and the next three leave a part visible: at (-5,
    // -2) only source column 5 of row 2 lands, in the top-left corner. The extreme values would
    // overflow 32-bit sums such as x plus width.
    int32_t x, y;
  } places[] = {{-6, 0}, {10, 0}, {0, -3}, {0, 5}, {-3, 0}, {7, 4}, {-5, -2},
                {INT32_MIN, 0}, {0, INT32_MIN}, {INT32_MAX, 0}, {INT32_MIN + 1, INT32_MIN + 1},
                {INT32_MAX - 2, INT32_MAX - 2}};
  for (const auto& p : places) {
    for (bool masked : {false, true}) {
      clearBitmap(dst.get(), 0);
      if (masked) {
        blitMasked(src.get(), dst.get(), p.x, p.y);
      } else {
        blitCopy(src.get(), dst.get(), p.x, p.y);
      }
      const Copy fast = snapshot(dst.get());
      clearBitmap(dst.get(), 0);
      referenceBlit(src.get(), dst.get(), p.x, p.y, masked);
      EXPECT_EQ(fast.pixels, snapshot(dst.get()).pixels) << p.x << "," << p.y;
    }
  }
  // At x = -3 the source columns 3 to 5 land in columns 0 to 2.
  clearBitmap(dst.get(), 0);
  blitCopy(src.get(), dst.get(), -3, 0);
  // Source bytes hold their column plus one, so column 3 shows as 4 and column 5 as 6. Destination
  // column 3 lies past the source's right edge and stays 0.
  EXPECT_EQ(dst->pixels[0], 4);
  EXPECT_EQ(dst->pixels[2], 6);
  EXPECT_EQ(dst->pixels[3], 0);
}

TEST(BitmapTest, WideSourceAtNegativeXIsClippedOnBothSides) {
  BitmapPtr src = make(30, 1);
  BitmapPtr dst = make(10, 1);
  for (int i = 0; i < 30; ++i) src->pixels[i] = static_cast<uint8_t>(100 + i);
  clearBitmap(dst.get(), 0);
  blitCopy(src.get(), dst.get(), -7, 0);
  // Destination column i shows source column i + 7, hence 107 + i; the source columns from 17 on
  // are cut off at the right.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(dst->pixels[i], 107 + i);
}

TEST(BitmapTest, MaskMixesBitByBit) {
  BitmapPtr src = make(1, 1);
  BitmapPtr dst = make(1, 1);
  const struct {
    // In the first case 0xAB & 0x0F gives 0x0B and 0xCD & 0xF0 gives 0xC0, which combine to 0xCB.
    uint8_t source, mask, destination, result;
  } cases[] = {{0xAB, 0x0F, 0xCD, 0xCB}, {0xAB, 0xFF, 0xCD, 0xAB}, {0xAB, 0x00, 0xCD, 0xCD}, {0xFF, 0xF0, 0x00, 0xF0}};
  for (const auto& c : cases) {
    src->pixels[0] = c.source;
    src->mask[0] = c.mask;
    dst->pixels[0] = c.destination;
    blitMasked(src.get(), dst.get(), 0, 0);
    EXPECT_EQ(dst->pixels[0], c.result);
  }
}

// Moving a picture up over itself, as the boot console scrolls.
TEST(BitmapTest, SelfCopyScrollsUp) {
  BitmapPtr b = make(224, 288);
  for (int y = 0; y < 288; ++y) std::memset(b->pixels + y * b->pitch, y / 8, 224);
  blitCopy(b.get(), b.get(), 0, -8);
  // Row y receives old row y + 8, whose value is one higher. This holds only if rows are copied
  // from the top down; from the bottom up, rows would be overwritten before they were read.
  for (int y = 0; y < 280; ++y) ASSERT_EQ(b->pixels[y * b->pitch + 100], y / 8 + 1) << y;
  EXPECT_EQ(b->pixels[283 * b->pitch], 35);  // the last rows keep what they had
}

TEST(BitmapTest, FillRectClampsAndRefusesReversedCorners) {
  BitmapPtr b = make(20, 20);
  const struct {
    int32_t x1, y1, x2, y2;
    // The far corner is exclusive: 18 to 100 is clamped to 18 and 19 on both axes, giving 4
    // pixels, and equal x values give none.
    int expectedCount;
  } cases[] = {
      {10, 10, 5, 20, 0},     {-5, -5, 3, 3, 9},       {0, 0, 20, 20, 400}, {5, 5, 5, 9, 0},
      {18, 18, 100, 100, 4},  {-100, 3, 100, 4, 20},   {25, 0, 30, 5, 0},   {INT32_MIN, INT32_MIN, INT32_MAX, 1, 20},
  };
  for (const auto& c : cases) {
    clearBitmap(b.get(), 0);
    fillRect(b.get(), c.x1, c.y1, c.x2, c.y2, 7);
    int count = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < b->pitch; ++x) {
        const uint8_t v = b->pixels[y * b->pitch + x];
        if (v == 7) {
          ++count;
          EXPECT_TRUE(x >= std::max(c.x1, 0) && x < c.x2 && y >= std::max(c.y1, 0) && y < c.y2);
        }
      }
    EXPECT_EQ(count, c.expectedCount) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST(BitmapTest, PutPixelTakesSixteenBitPositions) {
  BitmapPtr b = make(8, 4);
  const struct {
    int32_t x, y;
    // Only the low sixteen bits of a position count: 65536 + 2 acts as 2, so with y = 1 the byte
    // at 8 + 2 is written. 65535 is still outside after that cut, so nothing is written.
    int expectedIndex;  // -1: nothing written
  } cases[] = {{8, 0, -1}, {0, 4, -1}, {-1, 0, -1}, {7, 3, 3 * 8 + 7}, {65536 + 2, 1, 8 + 2}, {2, 65536 + 3, 3 * 8 + 2}, {65535, 0, -1}};
  for (const auto& c : cases) {
    clearBitmap(b.get(), 0);
    putPixel(b.get(), c.x, c.y, 9);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(b->pixels[i], i == c.expectedIndex ? 9 : 0) << c.x << "," << c.y << " @" << i;
  }
}

TEST(BitmapTest, WholePlaneOperationsCoverThePadding) {
  BitmapPtr b = make(5, 2);  // pitch 8: three padding bytes per row
  for (int i = 0; i < 16; ++i) {
    b->pixels[i] = static_cast<uint8_t>(i);
    b->mask[i] = static_cast<uint8_t>(200 + i);
  }
  replaceColour(b.get(), 6, 60);
  EXPECT_EQ(b->pixels[6], 60);  // a padding byte
  invertPixels(b.get());
  EXPECT_EQ(b->pixels[0], 255);
  EXPECT_EQ(b->pixels[6], 255 - 60);
  swapPlanes(b.get());
  // Byte 15 of the mask was 200 + 15 and comes over unchanged, because the inversion touched only
  // the pixels. The inverted pixel byte goes the other way into the mask.
  EXPECT_EQ(b->pixels[15], 215);
  EXPECT_EQ(b->mask[15], 255 - 15);
  clearBitmap(b.get(), 3);
  fillMask(b.get(), 4);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(b->pixels[i], 3);
    EXPECT_EQ(b->mask[i], 4);
  }
}

TEST(BitmapTest, MaskFromKeyOnlyClears) {
  BitmapPtr b = make(4, 1);
  const uint8_t pixels[4] = {5, 6, 5, 7};
  std::memcpy(b->pixels, pixels, 4);
  fillMask(b.get(), 255);
  maskFromKey(b.get(), 5);
  const uint8_t expected[4] = {0, 255, 0, 255};
  EXPECT_EQ(std::memcmp(b->mask, expected, 4), 0);
  // A mask already cleared elsewhere is never set back.
  b->mask[1] = 0;
  // Key 7 clears the last byte. Bytes 0 and 2 hold colour 5, which no longer matches, yet they
  // stay 0 because a mismatch leaves the mask as it was.
  maskFromKey(b.get(), 7);
  const uint8_t after[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b->mask, after, 4), 0);
}

}  // namespace
}  // namespace zev
