/*
 * Encodes small made-up pictures, decodes the files again through parseImage and compares the
 * pixels, so encoder and decoder are held against each other. pictures() supplies the input,
 * encodeImage or encodeImageWithMargins fills a byte vector, and decodeFile checks the 8-byte
 * header before the parser gets the rest. Further tests pin down the search for a uniform border,
 * the refusal of bad arguments and the exact size of one file.
 */
#include "graphics/image_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "graphics/image.h"

namespace zev {
namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
  std::string name;
  int32_t width, height;
  Bytes pixels;
};

// The big-endian length counts the bytes after the 8-byte header, and only those go to the parser.
// On a parse failure the result is empty and width and height stay as the caller set them.
Bytes decodeFile(const Bytes& file, int32_t& width, int32_t& height) {
  EXPECT_GE(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), IMAGE_SIGNATURE, 4), 0);
  EXPECT_EQ(readBe32(file.data() + 4), file.size() - 8);
  Bitmap* image = nullptr;
  const int16_t status = parseImage(&image, file.data() + 8, static_cast<uint32_t>(file.size() - 8));
  EXPECT_EQ(status, 0);
  if (status != 0) return {};
  width = image->width;
  height = image->height;
  Bytes out;
  // Rows stand pitch bytes apart in the bitmap but only the first width bytes are picture, so the
  // padding is dropped to match Picture::pixels.
  for (int32_t y = 0; y < image->height; ++y)
    out.insert(out.end(), image->pixels + y * image->pitch, image->pixels + y * image->pitch + image->width);
  freeBitmap(image);
  return out;
}

std::vector<Picture> pictures() {
  std::vector<Picture> list;
  // The fixed seed gives the same pictures on each call. The random entries share this generator,
  // so moving or resizing one changes the random ones after it.
  std::mt19937 rng(7);
  auto add = [&](std::string name, int32_t w, int32_t h, auto value) {
    Picture p{std::move(name), w, h, {}};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) p.pixels.push_back(static_cast<uint8_t>(value(x, y)));
    list.push_back(std::move(p));
  };
  add("one pixel", 1, 1, [](int, int) { return 42; });
  add("one pixel of 255", 1, 1, [](int, int) { return 255; });
  add("flat", 17, 9, [](int, int) { return 3; });
  add("noise", 23, 19, [&](int, int) { return rng() & 0xFF; });
  // Uses all 256 values, which leaves no unused one to serve as escape byte.
  add("every value", 16, 16, [](int x, int y) { return y * 16 + x; });
  add("every value, doubled up", 32, 16, [](int x, int y) { return y * 16 + x / 2; });
  add("few colours", 31, 13, [&](int, int) { return rng() % 3 == 0 ? 255 : 0; });
  add("short runs", 40, 5, [](int x, int y) { return (x / 3 + y) % 4; });
  // Row by row, the last two rows form one run of 600, too long for a single length byte, which
  // holds at most 127. In serpentine order the tens of rows 0 and 1 meet at the turn and form one
  // run of 200.
  add("long runs over rows", 300, 4, [](int x, int y) { return x < 200 || y > 1 ? 9 : 10; });
  add("tall column", 1, 70, [](int, int y) { return y % 5 == 0 ? 1 : 2; });
  add("wide row", 200, 1, [](int x, int) { return x % 7; });
  add("stripes", 33, 21, [](int x, int) { return x % 2 ? 255 : 0; });
  add("glyph sheet", 64, 32, [](int x, int y) { return ((x % 8) ^ (y % 8)) < 3 && (x % 8) < 7 && (y % 8) < 7 ? 255 : 0; });
  add("framed", 20, 14, [](int x, int y) { return x < 3 || y < 2 || x >= 16 || y >= 13 ? 77 : (x * y) % 5; });
  add("framed on two sides", 20, 14, [](int x, int y) { return x < 4 || y >= 10 ? 200 : (x + y) % 3 + 1; });
  // The 1 at (0, 5) breaks the left column, so only the top row is wholly 6.
  add("frame with a gap", 12, 12, [](int x, int y) { return (x == 0 && y == 5) ? 1 : (x == 0 || y == 0) ? 6 : 2; });
  add("repeating pattern", 50, 30, [](int x, int y) { return (x * 7 + y * 3) % 11; });
  add("big", 256, 200, [&](int x, int y) { return (x / 16 + y / 16) % 2 ? 30 : (rng() % 50 == 0 ? 31 : 32); });
  return list;
}

const ImageCoding CODINGS[] = {ImageCoding::PIX1_ESCAPE, ImageCoding::PIX1_DOUBLED, ImageCoding::PIX5_ESCAPE,
                               ImageCoding::PIX5_DOUBLED, ImageCoding::PIXA,        ImageCoding::PIX5,
                               ImageCoding::AUTO};

TEST(ImageEncoderTest, EveryCodingDecodesToItsInput) {
  for (const Picture& p : pictures()) {
    for (ImageCoding coding : CODINGS) {
      for (bool margins : {false, true}) {
        for (bool invert : {false, true}) {
          Bytes file;
          ASSERT_EQ(encodeImage(p.pixels.data(), p.width, p.height, {coding, margins, invert}, file), 0);
          int32_t w = 0, h = 0;
          const Bytes back = decodeFile(file, w, h);
          Bytes expected = p.pixels;
          // The file holds the inverted pixels and the parser does not turn them back, so 42
          // returns as 213.
          if (invert)
            for (uint8_t& v : expected) v = static_cast<uint8_t>(255 - v);
          ASSERT_EQ(w, p.width);
          ASSERT_EQ(h, p.height);
          ASSERT_EQ(back, expected) << p.name << " coding " << static_cast<int>(coding) << " margins " << margins
                                    << " invert " << invert;
        }
      }
    }
  }
}

TEST(ImageEncoderTest, GivenMarginsRoundTripWhenTheBorderIsTheFill) {
  // 10 x 10 with top 1, left 2, bottom 3, right 4 in colour 9.
  Bytes px(100, 9);
  // The inner values run from 3 to 11, so some inner pixels have the fill colour 9 too.
  for (int y = 1; y <= 6; ++y)
    for (int x = 2; x <= 5; ++x) px[static_cast<std::size_t>(y * 10 + x)] = static_cast<uint8_t>(x + y);
  // Margins lists left, top, right, bottom, whereas the MGIN chunk stores top, left, bottom,
  // right.
  const Margins m{2, 1, 4, 3};
  for (ImageCoding coding : CODINGS) {
    Bytes file;
    ASSERT_EQ(encodeImageWithMargins(px.data(), 10, 10, coding, &m, 9, file), 0);
    int32_t w = 0, h = 0;
    EXPECT_EQ(decodeFile(file, w, h), px) << static_cast<int>(coding);
  }
}

TEST(ImageEncoderTest, OutputIsDeterministicAndAutoIsSmallest) {
  for (const Picture& p : pictures()) {
    Bytes first, second;
    ASSERT_EQ(encodeImage(p.pixels.data(), p.width, p.height, {}, first), 0);
    ASSERT_EQ(encodeImage(p.pixels.data(), p.width, p.height, {}, second), 0);
    EXPECT_EQ(first, second) << p.name;
    for (ImageCoding coding : CODINGS) {
      Bytes other;
      ASSERT_EQ(encodeImage(p.pixels.data(), p.width, p.height, {coding, true, false}, other), 0);
      EXPECT_LE(first.size(), other.size()) << p.name << " coding " << static_cast<int>(coding);
    }
  }
}

TEST(ImageEncoderTest, FindsTheLargestUniformBorder) {
  struct Case {
    const char* what;
    int32_t w, h;
    std::vector<std::string> rows;
    Margins margins;
    uint8_t fill;
  };
  // The larger area wins: with two corner colours, 1 fills two columns of 3 pixels and 2 only one,
  // so left becomes 2. In the tie each colour covers one pixel and 4 beats 5. A picture of one
  // colour counts wholly as top margin.
  const std::vector<Case> cases = {
      {"no border", 3, 2, {"123", "456"}, {0, 0, 0, 0}, 1},
      {"all round", 4, 4, {"0000", "0120", "0340", "0000"}, {1, 1, 1, 1}, 0},
      {"uneven", 5, 5, {"77777", "77777", "71777", "77727", "77777"}, {1, 2, 1, 1}, 7},
      {"left and bottom only", 4, 3, {"5123", "5456", "5555"}, {1, 0, 0, 1}, 5},
      {"a gap in the frame stops it", 3, 3, {"999", "192", "999"}, {0, 1, 0, 1}, 9},
      {"one colour throughout", 3, 2, {"444", "444"}, {0, 2, 0, 0}, 4},
      {"the larger of two corner colours", 4, 3, {"1112", "1132", "1132"}, {2, 0, 0, 0}, 1},
      {"a tie goes to the lower value", 2, 1, {"54"}, {0, 0, 1, 0}, 4},
  };
  for (const Case& c : cases) {
    Bytes px;
    for (const std::string& row : c.rows)
      for (char ch : row) px.push_back(static_cast<uint8_t>(ch - '0'));
    uint8_t fill = 99;
    const Margins m = findUniformBorder(px.data(), c.w, c.h, &fill);
    EXPECT_EQ(m.left, c.margins.left) << c.what;
    EXPECT_EQ(m.top, c.margins.top) << c.what;
    EXPECT_EQ(m.right, c.margins.right) << c.what;
    EXPECT_EQ(m.bottom, c.margins.bottom) << c.what;
    // Without a border the fill is not compared, so the 1 in the first case has no effect.
    if (m.left || m.top || m.right || m.bottom) {
      EXPECT_EQ(fill, c.fill) << c.what;
    }
  }
}

TEST(ImageEncoderTest, RefusesSizesTheFormatCannotHold) {
  Bytes px(4, 0), out;
  const struct {
    int32_t w, h;
  } sizes[] = {{0, 1}, {1, 0}, {-1, 4}, {32768, 1}, {1, 40000}};
  // px has only 4 bytes, so a size such as 32768 x 1 has to be refused before the pixels are read.
  for (const auto& s : sizes) EXPECT_EQ(encodeImage(px.data(), s.w, s.h, {}, out), STATUS_BAD_PARAMETER);
  EXPECT_EQ(encodeImage(nullptr, 1, 1, {}, out), STATUS_BAD_PARAMETER);
  const Margins negative{-1, 0, 0, 0};
  EXPECT_EQ(encodeImageWithMargins(px.data(), 2, 2, ImageCoding::PIXA, &negative, 0, out), STATUS_BAD_PARAMETER);
}

// The escape byte is a colour the picture does not use when there is one.
TEST(ImageEncoderTest, EscapeCodingPicksAnUnusedEscape) {
  // No two neighbours are equal, so each pixel takes one byte. A pixel with the value of the
  // escape byte would need three: escape, value and length.
  Bytes px;
  for (int i = 0; i < 255; ++i) px.push_back(static_cast<uint8_t>(i));  // 255 is unused
  Bytes file;
  ASSERT_EQ(encodeImage(px.data(), 255, 1, {ImageCoding::PIX1_ESCAPE, false, false}, file), 0);
  // signature, length, skip, IINF chunk (14), PIX1 header, escape byte, 255 single pixels.
  EXPECT_EQ(file.size(), 8u + 4 + 14 + 8 + 1 + 255);
  EXPECT_EQ(file[8 + 4 + 14 + 8], 255);
}

}  // namespace
}  // namespace zev
