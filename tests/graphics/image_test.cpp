/*
 * Builds image payloads byte by byte, runs them through the parser and its helpers, and compares
 * pixels or status codes. payloadOf joins Chunk values into a payload, decode parses it and copies
 * the bitmap into a plain Decoded, and most tests are tables of such payloads with the expected
 * result. ImageFile adds the file layer: it wraps a payload in signature and length, writes it to
 * a temporary file and loads it from a chosen offset.
 */
#include "graphics/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  std::string tag;
  Bytes data;
  // Sixty-four bits wide so that a length such as 0xFFFFFFF0 stays positive and is not mistaken
  // for the -1.
  int64_t declared = -1;  // the length written in the chunk header; -1 for the real one
};

void putBe32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The payload opens with 4 bytes that belong to no chunk. Each chunk then follows as tag,
// big-endian length and data, with no padding between chunks, so the first one starts at offset 4.
Bytes payloadOf(const std::vector<Chunk>& chunks) {
  Bytes p(4, 0);
  for (const Chunk& c : chunks) {
    for (char ch : c.tag) p.push_back(static_cast<uint8_t>(ch));
    putBe32(p, c.declared < 0 ? static_cast<uint32_t>(c.data.size()) : static_cast<uint32_t>(c.declared));
    for (uint8_t b : c.data) p.push_back(b);
  }
  return p;
}

// Six big-endian bytes: width, height, run mode. The default 0 is below 256 and selects the escape
// form of run-length data.
Chunk info(uint16_t w, uint16_t h, uint16_t runMode = 0) {
  Bytes d(6);
  writeBe16(d.data(), w);
  writeBe16(d.data() + 2, h);
  writeBe16(d.data() + 4, runMode);
  return {"IINF", d};
}

struct Decoded {
  int16_t status = 0;
  int32_t width = 0, height = 0;
  Bytes pixels;  // width * height, no padding
  bool opaque = false;
};

// Copies the bitmap without its row padding and frees it. On failure parseImage must have left the
// pointer null, so there is nothing to free on that path.
Decoded decode(const Bytes& payload) {
  Decoded d;
  Bitmap* image = nullptr;
  d.status = parseImage(&image, payload.data(), static_cast<uint32_t>(payload.size()));
  if (d.status != 0) {
    EXPECT_EQ(image, nullptr);
    return d;
  }
  d.width = image->width;
  d.height = image->height;
  d.opaque = true;
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x) {
      d.pixels.push_back(image->pixels[y * image->pitch + x]);
      d.opaque = d.opaque && image->mask[y * image->pitch + x] == 255;
    }
  freeBitmap(image);
  return d;
}

// The worked examples of the format and the corners of its order and margins.
TEST(ImageTest, DecodesTokensInTheirOrder) {
  // The low 9 bits of the run mode pick the form: 0x300 & 0x1FF is 256 and means doubled, 0x2FF &
  // 0x1FF is 255 and means escape.
  struct Case {
    const char* what;
    // Of several IINF chunks the first counts, but PIX1 beats PIX5 and PIX5 beats PIXA even when
    // the winner comes later.
    std::vector<Chunk> chunks;
    // In plain row order even for serpentine data: PIX5 values 1 to 9 on 3 x 3 put 4, 5, 6 into
    // the middle row from the right, which reads 6, 5, 4 here.
    Bytes pixels;
  };
  // In the escape form, FE 05 FE 07 03 names FE as escape, writes one 5, then 7 three times. The
  // doubled form has no escape byte: 05 05 03 is a run of three in all. In PIXA, 00 05 06 writes 5
  // and 6, 02 03 copies three pixels from two back, giving 5, 6, 5, and 07 follows as a literal.
  // Distances count in coding order, not along the rows.
  const std::vector<Case> cases = {
      {"escape byte first, then a single pixel and a run", {info(4, 1), {"PIX1", {0xFE, 0x05, 0xFE, 0x07, 0x03}}},
       {5, 7, 7, 7}},
      {"doubled: equal neighbours start a run", {info(3, 1, 256), {"PIX1", {0x05, 0x05, 0x03}}}, {5, 5, 5}},
      {"doubled: a differing byte starts the next token", {info(3, 1, 256), {"PIX1", {0x05, 0x06, 0x06, 0x02}}},
       {5, 6, 6}},
      {"doubled: only the low 9 bits of the run mode count", {info(2, 1, 0x300), {"PIX1", {0x05, 0x05, 0x02}}},
       {5, 5}},
      {"escape form below 256 even with high bits", {info(2, 1, 0x2FF), {"PIX1", {0x09, 0x05, 0x05}}}, {5, 5}},
      {"a run continues into the next row", {info(3, 2), {"PIX1", {0xFF, 0xFF, 0x09, 0x04, 0x01, 0x02}}},
       {9, 9, 9, 9, 1, 2}},
      {"a run longer than the picture is cut off", {info(2, 2), {"PIX1", {0xFF, 0xFF, 0x04, 0x81, 0x00}}},
       {4, 4, 4, 4}},
      {"serpentine: odd rows run right to left", {info(3, 3), {"PIX5", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
       {1, 2, 3, 6, 5, 4, 7, 8, 9}},
      {"serpentine run across a turn", {info(2, 2), {"PIX5", {0xFF, 0xFF, 0x03, 0x03, 0x01}}}, {3, 3, 1, 3}},
      {"a run of 0 takes a position and writes nothing", {info(3, 1), {"PIX1", {0xFF, 0xFF, 0x07, 0x00, 0x03, 0x04}}},
       {0, 3, 4}},
      {"back-references with trailing literals",
       {info(6, 1), {"PIXA", {0x00, 0x05, 0x06, 0x02, 0x03, 0x07}}},
       {5, 6, 5, 6, 5, 7}},
      {"back-references placed in serpentine order",
       {info(3, 2), {"PIXA", {0x00, 0x05, 0x06, 0x02, 0x03, 0x07}}},
       {5, 6, 5, 7, 5, 6}},
      {"a back-reference run", {info(2, 1), {"PIXA", {0x80, 0x04, 0x02}}}, {4, 4}},
      {"a copy shorter than its distance repeats", {info(5, 1), {"PIXA", {0x00, 1, 2, 0x02, 0x03}}}, {1, 2, 1, 2, 1}},
      {"back-references end at the chunk length",
       {info(2, 1), {"PIXA", {0x00, 0x04, 0x05}}, {"ZZZZ", {0x09}}},
       {4, 5}},
      {"PIX1 wins over an earlier PIX5 and PIXA",
       {info(2, 1), {"PIXA", {0x80, 0x01, 0x02}}, {"PIX5", {0xFF, 2, 2}}, {"PIX1", {0xFF, 3, 3}}},
       {3, 3}},
      {"PIX5 wins over PIXA", {info(2, 1), {"PIXA", {0x80, 0x01, 0x02}}, {"PIX5", {0xFF, 2, 2}}}, {2, 2}},
      {"unknown chunks are skipped and the first IINF counts",
       {{"junk", {1, 2, 3}}, info(1, 2), info(5, 5), {"PIX1", {0xFF, 8, 9}}},
       {8, 9}},
      {"margins filled, inner area coded", {info(3, 3), {"MGIN", {0x07, 1, 1, 1, 1}}, {"PIX1", {0xFF, 0x02}}},
       {7, 7, 7, 7, 2, 7, 7, 7, 7}},
      {"serpentine parity counts from the top of the picture",
       {info(3, 3), {"MGIN", {0x00, 1, 0, 1, 0}}, {"PIX5", {0xFF, 1, 2, 3}}},
       {0, 0, 0, 3, 2, 1, 0, 0, 0}},
      {"margins covering everything leave nothing to code", {info(2, 2), {"MGIN", {0x06, 0x02, 0, 0, 0}}, {"PIX1", {}}},
       {6, 6, 6, 6}},
      {"overlapping margins", {info(3, 2), {"MGIN", {0x05, 0, 2, 0, 2}}, {"PIXA", {}}}, {5, 5, 5, 5, 5, 5}},
  };
  // A run of 0 leaves its pixel at 0 and still moves on one place. Empty pixel chunks pass because
  // the margins leave no inner area, and then not even the escape byte is asked for. Margins of 2
  // left and 2 right on a width of 3 may overlap, as neither alone exceeds the side.
  for (const Case& c : cases) {
    const Decoded d = decode(payloadOf(c.chunks));
    ASSERT_EQ(d.status, 0) << c.what;
    EXPECT_EQ(d.pixels, c.pixels) << c.what;
    EXPECT_TRUE(d.opaque) << c.what;
  }
}

// Four different margins expose a swapped pair. The run of 24 matches the 4 x 6 inner area; a
// shorter one would leave the data ending early.
TEST(ImageTest, MarginsOfOneTwoThreeFourFrameTheInnerArea) {
  // top 1, left 2, bottom 3, right 4 on 10 x 10: inner columns 2 to 5, rows 1 to 6.
  const Decoded d = decode(payloadOf({info(10, 10), {"MGIN", {0x09, 1, 2, 3, 4}}, {"PIX1", {0xFF, 0xFF, 0x01, 24}}}));
  ASSERT_EQ(d.status, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inner = x >= 2 && x <= 5 && y >= 1 && y <= 6;
      EXPECT_EQ(d.pixels[static_cast<std::size_t>(y * 10 + x)], inner ? 1 : 9) << x << "," << y;
    }
}

TEST(ImageTest, RefusesBadPayloads) {
  struct Case {
    const char* what;
    Bytes payload;
    int16_t status;
  };
  // The status tells the kind of damage: STATUS_READ_FAILED for data that ends too soon,
  // STATUS_NOT_FOUND for a missing chunk, STATUS_BAD_PARAMETER for a size out of range,
  // STATUS_BAD_FORMAT for margins or back-references that do not fit the picture. Eleven bytes are
  // one short of the 4 leading bytes plus a chunk header.
  const std::vector<Case> cases = {
      {"11 bytes", Bytes(11, 0), STATUS_READ_FAILED},
      {"no IINF", payloadOf({{"PIX1", {0xFF, 1}}}), STATUS_NOT_FOUND},
      {"IINF cut short", payloadOf({{"IINF", {0, 1, 0, 1}}}), STATUS_READ_FAILED},
      {"no pixel chunk", payloadOf({info(1, 1), {"MGIN", {0, 0, 0, 0, 0}}}), STATUS_NOT_FOUND},
      {"pixel tag in lower case", payloadOf({info(1, 1), {"pix1", {0xFF, 1}}}), STATUS_NOT_FOUND},
      {"width 0", payloadOf({info(0, 1), {"PIX1", {0xFF}}}), STATUS_BAD_PARAMETER},
      {"height 0", payloadOf({info(1, 0), {"PIX1", {0xFF}}}), STATUS_BAD_PARAMETER},
      {"width above 32767", payloadOf({info(40000, 1), {"PIX1", {0xFF}}}), STATUS_BAD_PARAMETER},
      // A margin beyond the side of the picture is damage, not a frame to cut down to size.
      {"top margin of 128 on 2 rows", payloadOf({info(2, 2), {"MGIN", {0x06, 0x81, 0x00, 0, 0, 0}}, {"PIX1", {}}}),
       STATUS_BAD_FORMAT},
      {"margin of 268435455 on 8 x 8",
       payloadOf({info(8, 8), {"MGIN", {0x06, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}}, {"PIX1", {0xFF, 1}}}),
       STATUS_BAD_FORMAT},
      {"margin beyond 32 bits",
       payloadOf({info(2, 1), {"MGIN", {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0}}, {"PIX1", {}}}),
       STATUS_BAD_FORMAT},
      {"right margin one past the width", payloadOf({info(3, 1), {"MGIN", {0x03, 0, 0, 0, 4}}, {"PIX1", {}}}),
       STATUS_BAD_FORMAT},
      {"MGIN without its margins", payloadOf({info(2, 2), {"PIX1", {0xFF, 1, 1, 1, 1}}, {"MGIN", {0x00, 0x01}}}),
       STATUS_READ_FAILED},
      {"escape byte missing", payloadOf({info(1, 1), {"PIX1", {}}}), STATUS_READ_FAILED},
      {"run-length data ends early", payloadOf({info(4, 1), {"PIX1", {0xFF, 1, 2}}}), STATUS_READ_FAILED},
      {"escape run without its length", payloadOf({info(4, 1), {"PIX1", {0xFF, 0xFF, 0x02}}}), STATUS_READ_FAILED},
      {"length varint runs off the end", payloadOf({info(4, 1), {"PIX1", {0xFF, 0xFF, 0x02, 0x81, 0x80}}}),
       STATUS_READ_FAILED},
      {"doubled run without its length", payloadOf({info(4, 1, 256), {"PIX5", {0x02, 0x02}}}), STATUS_READ_FAILED},
      {"back-reference before the start", payloadOf({info(4, 1), {"PIXA", {0x01, 0x02}}}), STATUS_BAD_FORMAT},
      {"back-reference beyond what was written", payloadOf({info(4, 1), {"PIXA", {0x00, 0x05, 0x03, 0x05, 0x01}}}),
       STATUS_BAD_FORMAT},
      {"copy past the end of the buffer", payloadOf({info(3, 1), {"PIXA", {0x00, 0x05, 0x01, 0x01, 0x05}}}),
       STATUS_BAD_FORMAT},
      {"run past the end of the buffer", payloadOf({info(3, 1), {"PIXA", {0x80, 0x05, 0x04}}}), STATUS_BAD_FORMAT},
      {"huge run", payloadOf({info(3, 1), {"PIXA", {0x80, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}}),
       STATUS_BAD_FORMAT},
      {"back-reference data ends early", payloadOf({info(4, 1), {"PIXA", {0x00, 0x05, 0x06}}}), STATUS_READ_FAILED},
      {"back-references stop at the chunk length",
       payloadOf({info(3, 1), {"PIXA", {0x00, 0x04, 0x05}}, {"ZZZZ", {0x00, 0x06}}}), STATUS_READ_FAILED},
      {"literal token cut in half", payloadOf({info(1, 1), {"PIXA", {0x00}}}), STATUS_READ_FAILED},
      {"copy without its count", payloadOf({info(4, 1), {"PIXA", {0x00, 0x05, 0x06, 0x01}}}), STATUS_READ_FAILED},
      {"back-reference data claimed beyond the payload",
       payloadOf({info(4, 1), {"PIXA", {0x00, 0x05, 0x06}, 0x7FFFFFFF}}), STATUS_READ_FAILED},
  };
  // A run too long for the picture is an error in PIXA, as 80 05 04 on 3 pixels, though PIX1
  // merely cuts it off. A margin may equal the side but not pass it: 81 00 is 128, too much for 2
  // rows. A truncated MGIN is refused even behind a complete PIX1 chunk.
  for (const Case& c : cases) EXPECT_EQ(decode(c.payload).status, c.status) << c.what;
}

// Rows are padded to 4 bytes in a 16-bit pitch: 32764 is the widest picture a bitmap holds.
TEST(ImageTest, WidthsUpToTheLargestBitmapDecodeAndWiderOnesAreRefused) {
  struct Case {
    uint16_t width, height;
    int16_t status;
  };
  // 32765 would pad to 32768, one above the largest signed 16-bit value. Height has no padding, so
  // 32767 rows are accepted.
  const Case cases[] = {
      {32764, 1, 0}, {32765, 1, STATUS_BAD_PARAMETER}, {32766, 1, STATUS_BAD_PARAMETER},
      {32767, 1, STATUS_BAD_PARAMETER}, {1, 32767, 0},
  };
  // The length 82 80 00 is 2 * 16384 = 32768, more than either accepted picture holds, so the test
  // relies on long runs being cut off.
  for (const Case& c : cases) {
    // One run as long as the whole picture.
    const Decoded d = decode(payloadOf({info(c.width, c.height), {"PIX1", {0xFF, 0xFF, 0x07, 0x82, 0x80, 0x00}}}));
    EXPECT_EQ(d.status, c.status) << c.width << " x " << c.height;
    if (c.status == 0) {
      EXPECT_EQ(d.width, c.width);
      EXPECT_EQ(d.pixels, Bytes(static_cast<std::size_t>(c.width) * c.height, 7));
    }
  }
}

TEST(ImageTest, FindChunkWalksOnlyWholeHeaders) {
  // IINF stands at offset 4, PIX1 at 18, HUGE at 28 and LAST at 36; findChunk reports where the
  // tag starts, not the data.
  const Bytes p = payloadOf({info(1, 1), {"PIX1", {0xFF, 3}}, {"HUGE", {}, 0xFFFFFFF0}, {"LAST", {}}});
  const auto n = static_cast<uint32_t>(p.size());
  uint32_t at = 0;
  EXPECT_EQ(findChunk(p.data(), n, "IINF", &at), 0);
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(findChunk(p.data(), n, "PIX1", &at), 0);
  EXPECT_EQ(at, 4u + 8 + 6);
  // HUGE is found although its data would end far beyond the payload: the walk checks that a
  // header fits, not the length it declares, so whoever reads the data has to bound it.
  EXPECT_EQ(findChunk(p.data(), n, "HUGE", &at), 0);
  // Skipping HUGE jumps past the end: LAST is never reached.
  EXPECT_EQ(findChunk(p.data(), n, "LAST", &at), STATUS_NOT_FOUND);
  EXPECT_EQ(findChunk(p.data(), n, "IINF", nullptr), STATUS_NO_PLACE);
  EXPECT_EQ(findChunk(p.data(), 11, "IINF", &at), STATUS_READ_FAILED);
  // A header that sticks out of the payload does not count.
  EXPECT_EQ(findChunk(p.data(), 4 + 8 + 6 + 7, "PIX1", &at), STATUS_NOT_FOUND);
}

// Each byte carries 7 bits, highest group first, and a set top bit means another byte follows: 81
// 80 01 is 1 * 16384 + 0 * 128 + 1 = 16385. Values past 32 bits stick at 0xFFFFFFFF, but their
// bytes still count as used, so a reader stays in step.
TEST(ImageTest, ReadVarint) {
  struct Case {
    Bytes bytes;
    // Bytes consumed; 0 means the data ended before a byte with a clear top bit.
    uint32_t used;
    uint32_t value;
  };
  const std::vector<Case> cases = {
      {{0x00}, 1, 0},
      {{0x7F, 0x55}, 1, 127},
      {{0x81, 0x00}, 2, 128},
      {{0x81, 0x80, 0x01}, 3, 16385},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 5, 0xFFFFFFFFu},
      {{0x90, 0x80, 0x80, 0x80, 0x00}, 5, 0xFFFFFFFFu},  // 2^32 saturates
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 8, 0xFFFFFFFFu},
      {{0x80}, 0, 0},
      {{0x81, 0x81}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 0;
    const uint8_t* begin = c.bytes.data();
    EXPECT_EQ(readVarint(begin, begin + c.bytes.size(), &value), c.used) << c.bytes.size();
    if (c.used) {
      EXPECT_EQ(value, c.value);
    }
  }
}

class ImageFile : public ::testing::Test {
 protected:
  // Loads from skip bytes into a file made of the given bytes. The file is closed before the
  // return, so the bitmap must not depend on it; on success the caller has to free the bitmap.
  int16_t load(const Bytes& bytes, std::size_t skip, Bitmap** out) {
    const std::string path = dir.file("image.pxl");
    test::writeBytes(path, bytes);
    FileHandle file = fileOpen(path.c_str(), FILE_READ);
    fileSeek(file, SEEK_FROM_START, static_cast<int64_t>(skip));
    const int16_t status = loadImage(out, file);
    fileClose(file);
    return status;
  }

  // Writes the first four characters of signature, the big-endian length and the payload. A
  // negative declared stands for the real length, while 0xFFFFFFFF still passes as a length of its
  // own.
  static Bytes fileOf(const char* signature, const Bytes& payload, int64_t declared = -1) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(signature[i]));
    putBe32(b, declared < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(declared));
    for (uint8_t x : payload) b.push_back(x);
    return b;
  }

  test::TempDir dir;
};

TEST_F(ImageFile, LoadsFromWhereTheFileStands) {
  const Bytes payload = payloadOf({info(2, 2), {"PIX1", {0xFF, 1, 2, 3, 4}}});
  Bytes bytes = {0xAA, 0xBB, 0xCC};  // another entry before this one
  const Bytes image = fileOf("Pxlr", payload);
  bytes.insert(bytes.end(), image.begin(), image.end());
  bytes.push_back(0xDD);  // and something after
  Bitmap* out = nullptr;
  ASSERT_EQ(load(bytes, 3, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->width, 2);
  EXPECT_EQ(out->pixels[0], 1);
  // Second row, second column: rows are stepped by pitch, since padding makes it larger than the
  // width of 2.
  EXPECT_EQ(out->pixels[out->pitch + 1], 4);
  EXPECT_EQ(out->mask[out->pitch + 1], 255);
  freeBitmap(out);
}

TEST_F(ImageFile, RefusesBadFiles) {
  const Bytes payload = payloadOf({info(2, 1), {"PIX1", {0xFF, 1, 2}}});
  struct Case {
    const char* what;
    Bytes bytes;
    int16_t status;
  };
  // The signature is compared exactly, case included. Too few bytes give STATUS_READ_FAILED even
  // when those present match its start, as 50 78 6C does. The last case shows a parser status
  // coming out of loadImage unchanged.
  const std::vector<Case> cases = {
      {"signature in upper case", fileOf("PXLR", payload), STATUS_BAD_FORMAT},
      {"another signature", fileOf("LDA0", payload), STATUS_BAD_FORMAT},
      {"shorter than a signature", {0x50, 0x78, 0x6C}, STATUS_READ_FAILED},
      {"length cut short", {0x50, 0x78, 0x6C, 0x72, 0x00, 0x00}, STATUS_READ_FAILED},
      {"payload shorter than its length", fileOf("Pxlr", payload, static_cast<int64_t>(payload.size()) + 1),
       STATUS_READ_FAILED},
      {"length of 4 GiB", fileOf("Pxlr", payload, 0xFFFFFFFF), STATUS_READ_FAILED},
      {"payload of 11 bytes", fileOf("Pxlr", Bytes(11, 0)), STATUS_READ_FAILED},
      {"undecodable payload", fileOf("Pxlr", payloadOf({info(2, 1), {"PIXA", {0x01, 0x01}}})), STATUS_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    Bitmap* out = nullptr;
    EXPECT_EQ(load(c.bytes, 0, &out), c.status) << c.what;
    // The pointer has to stay null after each failure, so a caller has nothing to free.
    EXPECT_EQ(out, nullptr) << c.what;
  }
}

}  // namespace
}  // namespace zev
