/*
 * Tests the packed data file from both ends: packArchive builds it in memory, openArchive reads
 * and checks its directory, and findEntry looks a name up and sums the entry's bytes on disk
 * again. Most tests pack a small sample, write it to a temporary folder and open it, some after
 * damaging it. The same ArchiveSum checksum serves single entries and the whole file, so the sums
 * are first pinned by hand-worked values.
 */
#include "files/data_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

class ArchiveFolder : public ::testing::Test {
 protected:
  // Returns the full path for openArchive. A name used again within a test stands for the new
  // bytes.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.file(name);
    test::writeBytes(path, bytes);
    return path;
  }

  static std::vector<uint8_t> pack(const std::vector<ArchiveSource>& entries) {
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_EQ(packArchive(entries, bytes), STATUS_OK);
    return bytes;
  }

  // Sums with the default rotation and mixes, giving the value openArchive takes as the expected
  // sum of a whole file.
  static uint32_t sumOf(const std::vector<uint8_t>& bytes) {
    ArchiveSum s;
    s.add(bytes);
    return s.sum;
  }

  // The order matters: tests reach into archive.offsets by position, with l00.pxl at 1 and s01.csf
  // at 2.
  static std::vector<ArchiveSource> sample() {
    return {{"chartable.pxl", {1, 2, 3, 4, 5}}, {"l00.pxl", {9, 8, 7}}, {"s01.csf", {0x55}}};
  }

  test::TempDir dir;
};

TEST_F(ArchiveFolder, ChecksumSpotValues) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t sum;
  };
  // In these rows the mix goes with the byte's value, not its place: odd bytes take 245 and even
  // ones 95. That is why a lone 0x01 uses 245 but a lone 0x00 uses 95.
  const Case cases[] = {
      {{}, 0},
      {{0x01}, 244},             // 1 ^ 245
      {{0x01, 0x02}, 437},       // (244 rotated = 488) ^ 2 ^ 95
      {{0x01, 0x02, 0x03}, 924}, // (437 rotated = 874) ^ 3 ^ 245
      {{0x00}, 95},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sumOf(c.bytes), c.sum) << c.bytes.size() << " bytes";
    const std::string path = write("sum.bin", c.bytes);
    FileHandle f = fileOpen(path.c_str(), FILE_READ);
    // Both results start at wrong values, so the empty file shows that they are written even when
    // there is nothing to read.
    uint64_t count = 99;
    uint32_t sum = 1;
    EXPECT_EQ(archiveChecksum(f, 0, 0, &count, &sum), STATUS_OK);
    EXPECT_EQ(count, c.bytes.size());
    EXPECT_EQ(sum, c.sum);
    fileClose(f);
  }
}

// The top bit comes round into bit 0 whatever the rotation.
TEST(ArchiveSumTest, CarriesTheTopBit) {
  // One step shifts the sum left by the rotation, brings the old top bit into bit 0, then mixes in
  // the byte. For 0x80000001 and rotation 4 that is 0x10 with the carry, 0x11. Rotation 40 needs
  // care, since shifting a 32-bit value by 32 or more is undefined in C++.
  struct Case {
    uint32_t start;
    int32_t rotation;
    uint32_t even, odd;
    uint8_t byte;
    uint32_t expected;
  } cases[] = {
      {0x80000000u, 1, 0, 0, 0x00, 0x00000001u},
      {0x80000001u, 4, 0, 0, 0x00, 0x00000011u},
      {0xC0000000u, 1, 0, 0, 0x00, 0x80000001u},
      {0x00000001u, 1, 0x100, 0x200, 0x03, 0x00000201u},  // 2 ^ 3 ^ odd
      {0x80000000u, 40, 0, 0, 0x00, 0x00000001u},          // everything shifted out but the carry
  };
  for (const auto& c : cases) {
    ArchiveSum s{c.start, c.rotation, c.even, c.odd};
    const uint8_t b = c.byte;
    s.add({&b, 1});
    EXPECT_EQ(s.sum, c.expected) << std::hex << c.start << " rotation " << std::dec << c.rotation;
  }
}

// Reading in blocks, from an offset and over a length, gives the sum of exactly those bytes.
TEST_F(ArchiveFolder, ChecksumOverBlocksOffsetsAndLengths) {
  // Three full blocks and a rest of 17 bytes, so the last read is a short one. The generator has a
  // fixed start, which gives the same data on every run.
  std::vector<uint8_t> data(3 * ARCHIVE_BLOCK_SIZE + 17);
  uint32_t x = 12345;
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  const std::string path = write("big.bin", data);
  struct Case {
    // A length of 0 or less means up to the end of the file. A length that runs past the end is
    // cut short without an error, and an offset beyond the end gives a count of 0.
    int64_t offset, length;
    uint64_t expectedCount;
  } cases[] = {
      {0, 0, data.size()},
      {0, -5, data.size()},
      {100, 0, data.size() - 100},
      {ARCHIVE_BLOCK_SIZE - 1, ARCHIVE_BLOCK_SIZE + 2, ARCHIVE_BLOCK_SIZE + 2},
      {10, 1, 1},
      {static_cast<int64_t>(data.size()) - 3, 100, 3},  // the file ends first
      {static_cast<int64_t>(data.size()) + 10, 0, 0},
  };
  FileHandle f = fileOpen(path.c_str(), FILE_READ);
  for (const auto& c : cases) {
    uint64_t count = 0;
    uint32_t sum = 0;
    ASSERT_EQ(archiveChecksum(f, c.offset, c.length, &count, &sum), STATUS_OK);
    EXPECT_EQ(count, c.expectedCount) << c.offset << "+" << c.length;
    // Held to the size of the data, because an iterator beyond end() would be undefined; the
    // offset 10 past the end then compares with the sum of no bytes.
    const auto from = static_cast<std::size_t>(std::min<int64_t>(c.offset, static_cast<int64_t>(data.size())));
    EXPECT_EQ(sum, sumOf(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(from),
                                              data.begin() + static_cast<std::ptrdiff_t>(from + count))));
  }
  uint64_t count = 0;
  uint32_t sum = 0;
  // Unlike an offset past the end, a negative one is an error.
  EXPECT_EQ(archiveChecksum(f, -1, 0, &count, &sum), STATUS_READ_FAILED);
  fileClose(f);
}

TEST_F(ArchiveFolder, OpensAndFindsEveryEntry) {
  const std::vector<uint8_t> bytes = pack(sample());
  const std::string path = write("zev.dat", bytes);
  DataArchive archive;
  // The three zeros choose the default rotation and mixes. The last two arguments are the size and
  // sum the whole file must have.
  ASSERT_EQ(openArchive(archive, path.c_str(), 0, 0, 0, static_cast<int32_t>(bytes.size()), sumOf(bytes)),
            STATUS_OK);
  ASSERT_EQ(archive.count, 3);
  for (const ArchiveSource& e : sample()) {
    FileHandle f = INVALID_FILE;
    uint32_t size = 0;
    ASSERT_EQ(findEntry(archive, e.name.c_str(), &f, &size), STATUS_OK) << e.name;
    // The handle is the archive's own, placed at the start of the entry's data. Read from it
    // before the next lookup moves it, and leave closing it to the archive.
    EXPECT_EQ(f, archive.file);
    ASSERT_EQ(size, e.data.size());
    std::vector<uint8_t> read(size);
    EXPECT_EQ(fileRead(f, size, read.data()), size);
    EXPECT_EQ(read, e.data) << e.name;
  }
}

TEST_F(ArchiveFolder, NamesAreExactAndTheFirstOfEqualNamesWins) {
  // The packer refuses repeated names, so this directory is written by hand.
  std::vector<uint8_t> bytes = pack({{"chartable.pxl", {1}}, {"chartable.pxm", {2}}});
  // Skips the 12 fixed bytes of the file, the first entry (12 bytes and a name of 13 characters
  // with its terminator), the 12 fixed bytes of the second and 12 letters of its name: index 62,
  // the final m.
  bytes[12 + (12 + 14) + 12 + 12] = 'l';  // the second name becomes chartable.pxl too
  const std::string path = write("dup.dat", bytes);
  DataArchive archive;
  // Opened without an expected size or sum.
  ASSERT_EQ(openArchive(archive, path.c_str(), 0, 0, 0, 0, 0), STATUS_OK);
  ASSERT_STREQ(archive.names[1], "chartable.pxl");
  FileHandle f = INVALID_FILE;
  ASSERT_EQ(findEntry(archive, "chartable.pxl", &f), STATUS_OK);
  uint8_t b = 0;
  fileRead(f, 1, &b);
  // The first entry holds 1 and the second 2, so the byte tells which one was found.
  EXPECT_EQ(b, 1);

  // Case, a missing extension and a trailing blank all count as differences.
  const char* missing[] = {"Chartable.pxl", "CHARTABLE.PXL", "chartable", "chartable.pxl ", "", "l00.pxl"};
  for (const char* name : missing) EXPECT_EQ(findEntry(archive, name, &f), STATUS_NOT_FOUND) << name;
}

TEST_F(ArchiveFolder, DamageAndBadHeadersAreRefusedAtOpen) {
  const std::vector<uint8_t> good = pack(sample());
  const auto size = static_cast<int32_t>(good.size());
  const uint32_t sum = sumOf(good);
  // Gives each case its own altered copy, leaving good intact for the rest.
  auto with = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t expectedSize;
    uint32_t expectedSum;
    int32_t status;
  };
  // The status tells the kinds of refusal apart: BAD_PARAMETER when the whole file misses the
  // expected size or sum, BAD_FORMAT when the directory contradicts itself, READ_FAILED when the
  // file ends too early. Damage to the directory is tried with 0, 0, which switches the whole-file
  // check off; otherwise that check would refuse the file first.
  const std::vector<Case> cases = {
      {"intact", good, size, sum, STATUS_OK},
      {"intact, unchecked", good, 0, 0, STATUS_OK},
      {"last byte changed", with([](auto& b) { b.back() ^= 1; }), size, sum, STATUS_BAD_PARAMETER},
      {"wrong size expected", good, size + 1, sum, STATUS_BAD_PARAMETER},
      {"wrong sum expected", good, size, sum + 1, STATUS_BAD_PARAMETER},
      {"magic in lower case", with([](auto& b) { b[0] = 'l'; }), 0, 0, STATUS_BAD_FORMAT},
      {"no entries", with([](auto& b) { writeBe32(b.data() + 8, 0); }), 0, 0, STATUS_BAD_FORMAT},
      {"more entries than the header holds", with([](auto& b) { writeBe32(b.data() + 8, 4); }), 0, 0,
       STATUS_BAD_FORMAT},
      {"count of 2^32-1", with([](auto& b) { writeBe32(b.data() + 8, 0xFFFFFFFFu); }), 0, 0, STATUS_BAD_FORMAT},
      {"last name runs past the header", with([](auto& b) { b[readBe32(b.data() + 12) - 1] = 'x'; }), 0, 0,
       STATUS_BAD_FORMAT},
      {"header shorter than its fixed part", with([](auto& b) { writeBe32(b.data() + 12, 8); }), 0, 0,
       STATUS_BAD_FORMAT},
      {"header longer than the file", with([](auto& b) { writeBe32(b.data() + 12, 0x7FFFFFF0u); }), 0, 0,
       STATUS_READ_FAILED},
      {"three bytes", {0x4C, 0x44, 0x41}, 0, 0, STATUS_READ_FAILED},
      {"magic and nothing else", {0x4C, 0x44, 0x41, 0x30}, 0, 0, STATUS_READ_FAILED},
      {"empty file", {}, 0, 0, STATUS_READ_FAILED},
  };
  for (const Case& c : cases) {
    const std::string path = write("case.dat", c.bytes);
    DataArchive archive;
    EXPECT_EQ(openArchive(archive, path.c_str(), 0, 0, 0, c.expectedSize, c.expectedSum), c.status) << c.what;
    if (c.status != STATUS_OK) {
      // A refused archive must look closed, with no handle and no entries.
      EXPECT_EQ(archive.file, INVALID_FILE) << c.what;
      EXPECT_EQ(archive.count, 0) << c.what;
    }
  }
  DataArchive archive;
  EXPECT_EQ(openArchive(archive, dir.file("missing.dat").c_str(), 0, 0, 0, 0, 0), STATUS_FAILED);
}

TEST_F(ArchiveFolder, EveryLookupVerifiesTheEntryOnDisk) {
  const std::vector<uint8_t> bytes = pack(sample());
  const std::string path = write("zev.dat", bytes);
  DataArchive archive;
  ASSERT_EQ(openArchive(archive, path.c_str(), 0, 0, 0, static_cast<int32_t>(bytes.size()), sumOf(bytes)),
            STATUS_OK);
  FileHandle f = INVALID_FILE;
  ASSERT_EQ(findEntry(archive, "l00.pxl", &f), STATUS_OK);

  // Damage one entry's data while the archive is open.
  {
    // Opened for reading as well as writing, because writing alone would empty the file.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    // The second byte of l00.pxl, an 8 that becomes 0x42. The earlier successful lookup must not
    // be remembered, so the next one has to fail while the other entries stay usable.
    file.seekp(archive.offsets[1] + 1);
    file.put(0x42);
  }
  EXPECT_EQ(findEntry(archive, "l00.pxl", &f), STATUS_BAD_FORMAT);
  EXPECT_EQ(findEntry(archive, "chartable.pxl", &f), STATUS_OK);

  // An entry that points beyond the end of the file reads short.
  archive.offsets[2] = static_cast<uint32_t>(bytes.size());
  EXPECT_EQ(findEntry(archive, "s01.csf", &f), STATUS_BAD_FORMAT);

  closeArchive(archive);
  EXPECT_EQ(archive.file, INVALID_FILE);
  // After closing, a lookup reports a missing name and does not touch the file.
  EXPECT_EQ(findEntry(archive, "chartable.pxl", &f), STATUS_NOT_FOUND);
}

// An empty entry is intact wherever it lies; summing "0 bytes" must not mean "to the end".
TEST_F(ArchiveFolder, EmptyEntryAnywhereIsFound) {
  // An entry follows the empty one on purpose: a sum running on to the end of the file would take
  // in its byte 3 and no longer be the 0 of an empty entry.
  const std::vector<uint8_t> bytes = pack({{"a", {1, 2}}, {"empty", {}}, {"b", {3}}});
  const std::string path = write("e.dat", bytes);
  DataArchive archive;
  ASSERT_EQ(openArchive(archive, path.c_str(), 0, 0, 0, 0, 0), STATUS_OK);
  FileHandle f = INVALID_FILE;
  uint32_t size = 99;
  EXPECT_EQ(findEntry(archive, "empty", &f, &size), STATUS_OK);
  EXPECT_EQ(size, 0u);
}

TEST_F(ArchiveFolder, OpeningAgainClosesTheFirstArchive) {
  const std::string first = write("one.dat", pack(sample()));
  const std::string second = write("two.dat", pack({{"only.pxl", {7}}}));
  DataArchive archive;
  ASSERT_EQ(openArchive(archive, first.c_str(), 0, 0, 0, 0, 0), STATUS_OK);
  ASSERT_EQ(openArchive(archive, second.c_str(), 0, 0, 0, 0, 0), STATUS_OK);
  // The directory is replaced, not added to.
  EXPECT_EQ(archive.count, 1);
  FileHandle f = INVALID_FILE;
  EXPECT_EQ(findEntry(archive, "chartable.pxl", &f), STATUS_NOT_FOUND);
  EXPECT_EQ(findEntry(archive, "only.pxl", &f), STATUS_OK);

  // A failed open leaves nothing open either.
  ASSERT_EQ(openArchive(archive, dir.file("missing.dat").c_str(), 0, 0, 0, 0, 0), STATUS_FAILED);
  // The second archive was given up before the missing file was tried, so its entry is gone as
  // well.
  EXPECT_EQ(archive.count, 0);
  EXPECT_EQ(findEntry(archive, "only.pxl", &f), STATUS_NOT_FOUND);
}

// Non-zero parameters change the sums, so an archive packed with the defaults no longer verifies.
TEST_F(ArchiveFolder, ChecksumParametersApplyToLookups) {
  const std::vector<uint8_t> bytes = pack(sample());
  const std::string path = write("zev.dat", bytes);
  DataArchive archive;
  // Rotation 3 is kept, while a 0 for a mix selects its default. Opening succeeds because the
  // entries' sums are not checked until a lookup. A negative rotation is refused outright.
  ASSERT_EQ(openArchive(archive, path.c_str(), 3, 0, 0, 0, 0), STATUS_OK);
  EXPECT_EQ(archive.rotation, 3);
  EXPECT_EQ(archive.evenMix, ARCHIVE_EVEN_MIX);
  FileHandle f = INVALID_FILE;
  EXPECT_EQ(findEntry(archive, "chartable.pxl", &f), STATUS_BAD_FORMAT);
  EXPECT_EQ(openArchive(archive, path.c_str(), -1, 0, 0, 0, 0), STATUS_BAD_PARAMETER);
}

TEST(PackArchiveTest, LayoutAndRefusals) {
  std::vector<uint8_t> out;
  ASSERT_EQ(packArchive(std::vector<ArchiveSource>{{"ab", {0x10, 0x11}}, {"c", {0x12}}}, out), STATUS_OK);
  // magic, unused, count; then offset, size, checksum, name per entry; then the data.
  const uint32_t header = 12 + (12 + 3) + (12 + 2);
  ASSERT_EQ(out.size(), header + 3);
  EXPECT_EQ(std::memcmp(out.data(), "LDA0", 4), 0);
  EXPECT_EQ(readBe32(out.data() + 8), 2u);
  EXPECT_EQ(readBe32(out.data() + 12), header);
  EXPECT_EQ(readBe32(out.data() + 16), 2u);
  // Three bytes are compared so that the name's terminator is covered too.
  EXPECT_EQ(std::memcmp(out.data() + 24, "ab", 3), 0);
  EXPECT_EQ(readBe32(out.data() + 27), header + 2);
  EXPECT_EQ(out[header], 0x10);

  // Refused are a repeated name, an empty one, one with bytes outside ASCII and one with a control
  // character.
  const std::vector<std::vector<ArchiveSource>> refused = {
      {{"a", {}}, {"a", {}}},
      {{"", {1}}},
      {{"caf\xc3\xa9", {1}}},
      {{"tab\there", {1}}},
  };
  for (const auto& entries : refused) EXPECT_EQ(packArchive(entries, out), STATUS_BAD_PARAMETER);
}

}  // namespace
}  // namespace zev
