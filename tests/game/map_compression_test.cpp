/*
 * Feeds hand-written records, damaged records and generated data through the map data decoder, and
 * compares the results byte for byte. The handmade cases fix the format: bytes up to 0xFA stand
 * for themselves, while 0xFB to 0xFF open a run or a copy of earlier output. The round trips then
 * need only the decoder to judge both packers, the compressing one and the storing one. Size
 * checks show that runs and repeats really shrink, and a last test pins the check value computed
 * over map bytes.
 */
#include "game/map_compression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"

namespace zev {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// 300 distinct-enough bytes, none of them a code byte, so a far copy has something to reach.
Bytes ramp300() {
  Bytes out;
  for (int i = 0; i < 300; ++i) out.push_back(static_cast<uint8_t>(i % 200));
  return out;
}

struct ExpandCase {
  const char* name;
  Bytes in;
  Bytes expected;
};

// Two-byte numbers come high byte first: 0x01 0x02 is a run of 258, and 0x01 0x2C reaches back 300
// to the first byte of the ramp. A count of 0 still yields one byte. An overlapping copy reads
// bytes it has just written, so {1, 2} copied from distance 2 for 5 bytes gives 1, 2, 1, 2, 1.
TEST(MapCompression, EachRecordExpandsAsWritten) {
  const Bytes ramp = ramp300();
  const ExpandCase cases[] = {
      {"nothing", {}, {}},
      {"literals", {1, 2, 3, 0xFA, 0xF0}, {1, 2, 3, 0xFA, 0xF0}},
      {"long run", {0xFB, 7, 0x01, 0x02}, repeat(7, 258)},
      {"long run of 0 gives one byte", {0xFB, 7, 0, 0}, {7}},
      {"run", {0xFF, 9, 4}, {9, 9, 9, 9}},
      {"run of 0 gives one byte", {0xFF, 9, 0}, {9}},
      {"code bytes as runs of one", {0xFF, 0xFB, 1, 0xFF, 0xFF, 1}, {0xFB, 0xFF}},
      {"near copy", {1, 2, 3, 0xFD, 3, 2}, {1, 2, 3, 1, 2}},
      {"near copy overlapping itself", {1, 2, 0xFD, 2, 5}, {1, 2, 1, 2, 1, 2, 1}},
      {"near copy of 0 gives one byte", {1, 2, 0xFD, 2, 0}, {1, 2, 1}},
      {"self copy", {1, 2, 3, 0xFE, 3}, {1, 2, 3, 1, 2, 3}},
      {"self copy of one byte", {5, 0xFE, 1}, {5, 5}},
      {"far copy", join({ramp, {0xFC, 0x01, 0x2C, 3}}), join({ramp, {0, 1, 2}})},
      {"far copy overlapping itself", {4, 0xFC, 0, 1, 3}, {4, 4, 4, 4}},
      {"far copy of 0 gives one byte", {4, 5, 0xFC, 0, 2, 0}, {4, 5, 4}},
      {"copy of a run", {0xFF, 6, 3, 0xFD, 2, 4}, {6, 6, 6, 6, 6, 6, 6}},
  };
  for (const ExpandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight spare bytes make the reported length matter: a decoder that returned the buffer size
    // would fail.
    Bytes out(c.expected.size() + 8, 0xAA);
    // Starts at a wrong value so that a call that leaves it alone is caught, also when the
    // expected length is 0.
    std::size_t written = 99;
    ASSERT_EQ(decompressMapData(c.in, out, written), STATUS_OK);
    ASSERT_EQ(written, c.expected.size());
    out.resize(written);
    EXPECT_EQ(out, c.expected);
  }
}

struct DamagedCase {
  const char* name;
  Bytes in;
  std::size_t capacity;
};

// A record is refused when its operands are cut off, when a copy has distance 0 or reaches before
// the first output byte, or when its output exceeds the capacity, as a run of 5 into 4 does.
TEST(MapCompression, DamagedDataIsRefusedWithoutWritingPastTheBuffer) {
  const DamagedCase cases[] = {
      {"long run cut short", {0xFB, 7, 0}, 100},
      {"far copy cut short", {1, 0xFC, 0, 1}, 100},
      {"near copy cut short", {1, 0xFD, 1}, 100},
      {"self copy cut short", {1, 0xFE}, 100},
      {"run cut short", {0xFF, 3}, 100},
      {"copy before the start", {1, 2, 0xFD, 3, 1}, 100},
      {"self copy with nothing written", {0xFE, 1}, 100},
      {"far copy before the start", {1, 0xFC, 0x01, 0x00, 2}, 100},
      {"near copy from distance 0", {1, 0xFD, 0, 1}, 100},
      {"self copy from distance 0", {1, 0xFE, 0}, 100},
      {"far copy from distance 0", {1, 0xFC, 0, 0, 1}, 100},
      {"literal past the end", {1, 2, 3}, 2},
      {"run past the end", {0xFF, 1, 5}, 4},
      {"long run past the end", {0xFB, 1, 0xFF, 0xFF}, 1000},
      {"copy past the end", {1, 2, 0xFD, 2, 10}, 8},
      {"self copy past the end", {1, 2, 3, 0xFE, 3}, 5},
      {"anything into no room", {0}, 0},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The output span covers the front of a larger buffer; the rest must stay untouched.
    Bytes buffer(c.capacity + 64, 0xAA);
    std::size_t written = 99;
    EXPECT_EQ(decompressMapData(c.in, std::span(buffer.data(), c.capacity), written), STATUS_BAD_PARAMETER);
    EXPECT_EQ(written, 0u);
    // Only bytes from the capacity on are checked; those below it may hold output written before
    // the damage was met.
    for (std::size_t i = c.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAA) << "byte " << i;
  }
}

TEST(MapCompression, OutputThatExactlyFillsTheBufferIsAccepted) {
  // Two literals and a copy of four make six bytes, leaving no slack for a bounds check that is
  // off by one.
  Bytes out(6);
  std::size_t written = 0;
  ASSERT_EQ(decompressMapData(Bytes{1, 2, 0xFD, 2, 4}, out, written), STATUS_OK);
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(out, (Bytes{1, 2, 1, 2, 1, 2}));
}

Bytes pseudoRandom(std::size_t count, uint32_t seed, uint8_t spread) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Values run from 0 to spread - 1, so a spread of 250 yields no code bytes. The fixed seed
    // makes each run of the test see the same data.
    out.push_back(static_cast<uint8_t>((seed >> 16) % spread));
  }
  return out;
}

TEST(MapCompression, CompressedDataExpandsBackExactly) {
  Bytes repeating;
  for (int i = 0; i < 40; ++i) repeating.insert(repeating.end(), {0, 0, 10, 11, 0, 25, 0, 0, 1, 1, 1, 0, 0, 12, 0});
  // The outer blocks share a seed and are equal, so the second repeats the first from 500 bytes
  // back, too far for a one-byte distance.
  Bytes farApart = join({pseudoRandom(400, 1, 250), pseudoRandom(100, 2, 250), pseudoRandom(400, 1, 250)});
  Bytes allCodes;
  for (int i = 0; i < 256; ++i) allCodes.push_back(static_cast<uint8_t>(i));
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"code bytes", {0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xFF, 0xFF, 0xFB}},
      {"every byte value", allCodes},
      {"run of 255", repeat(3, 255)},
      {"run of 256", repeat(3, 256)},
      {"run longer than a long run", repeat(0xFE, 70000)},
      {"repeating rows", repeating},
      {"repeats further back than 255", farApart},
      {"noise", pseudoRandom(5000, 7, 30)},
      {"noise over all values", pseudoRandom(5000, 9, 255)},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    for (const Bytes& packed : {compressMapData(data), storeMapData(data)}) {
      // Sized to the original data, so expansion has to succeed without spare room, even with an
      // empty buffer for empty data.
      Bytes out(data.size());
      std::size_t written = 0;
      ASSERT_EQ(decompressMapData(packed, out, written), STATUS_OK);
      ASSERT_EQ(written, data.size());
      EXPECT_EQ(out, data);
    }
    EXPECT_EQ(compressMapData(data), compressMapData(data));
    EXPECT_GE(storeMapData(data).size(), data.size());
  }
}

TEST(MapCompression, RedundantDataShrinks) {
  // A count up to 255 fits the three-byte run; 1000 needs the long run with its two-byte count,
  // which ends at 65535.
  EXPECT_EQ(compressMapData(repeat(0, 100)).size(), 3u);    // one run
  EXPECT_EQ(compressMapData(repeat(0, 1000)).size(), 4u);   // one long run
  EXPECT_EQ(compressMapData(repeat(0, 65535)).size(), 4u);
  Bytes row = {0, 0, 10, 11, 0, 25, 0, 0, 1, 1, 1, 0, 0, 12, 0};
  Bytes rows;
  for (int i = 0; i < 16; ++i) rows.insert(rows.end(), row.begin(), row.end());
  // The 16 rows hold 240 bytes. The limit of 25 leaves room for one row of 15 and a few copy
  // records, so the repeats cannot be stored again as literals.
  EXPECT_LT(compressMapData(rows).size(), row.size() + 10);
}

// Empty data returns the starting value, and the two-byte case shows that the state carries over
// from one byte to the next.
TEST(MapCheckValue, SpotValues) {
  // Worked by hand from the rule. One zero byte: 0xFFFFFFFF shifts out a set bit four times
  // (0xEFD7C5A8, 0xCF87B106, 0x8F27585A, 0x0E668AE2) and a clear bit four times. A single byte b
  // only lands in bits 8 to 15 after its eight shifts, so it gives 0xE668AE20 ^ (b << 8).
  const std::pair<Bytes, uint32_t> cases[] = {
      {{}, 0xFFFFFFFFu},
      {{0x00}, 0xE668AE20u},
      {{0xFF}, 0xE6685120u},
      {{0x01}, 0xE668AF20u},
      {{0x00, 0x00}, 0xF2FB06F0u},
  };
  for (const auto& [data, value] : cases) EXPECT_EQ(mapCheckValue(data), value) << data.size();
}

}  // namespace
}  // namespace zev
