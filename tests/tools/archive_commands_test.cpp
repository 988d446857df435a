// zevdata pack, list, extract, checksum and constants, run on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/status.h"
#include "files/data_archive.h"
#include "support/temp_dir.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Gives each test its own temporary folder with three small inputs of 6, 2 and 3 bytes. Tests call
// the command functions in-process through run and then inspect the exit code, the printed text
// and the files left behind.
class ArchiveCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp.path().string();
    fs::create_directories(dir + "/fonts");
    fs::create_directories(dir + "/sounds");
    font = put("fonts/chartable.pxl", {1, 2, 3, 4, 5, 6});
    layer = put("fonts/l00.pxl", {9, 9});
    sound = put("sounds/s01.csf", {0x01, 0x02, 0x03});
  }
  // Replaces a file that already exists, which is how tests write a damaged archive back over the
  // good one.
  std::string put(const std::string& name, const Bytes& bytes) {
    const std::string path = dir + "/" + name;
    test::writeBytes(path, bytes);
    return path;
  }
  static Bytes read(const std::string& path) { return test::readBytes(path); }
  static std::string text(const std::string& path) {
    const Bytes b = read(path);
    return std::string(b.begin(), b.end());
  }
  // Runs a command and returns what it printed.
  static std::string run(int (*command)(const Args&), const Args& args, int expectedExit) {
    ::testing::internal::CaptureStdout();
    const int rc = command(args);
    std::string out = ::testing::internal::GetCapturedStdout();
    // Checked only after the capture has ended, so that a failure message reaches the real output
    // instead of the captured text.
    EXPECT_EQ(rc, expectedExit) << out;
    return out;
  }

  test::TempDir temp;
  std::string dir, font, layer, sound;
};

// The order given is neither alphabetical nor the order the files were made in, so a sorted
// directory would fail here.
TEST_F(ArchiveCommands, PackNamesEntriesByBaseNameInTheGivenOrder) {
  const std::string out = dir + "/zev.dat";
  run(archivePack, {out, sound, font, layer}, 0);
  DataArchive archive;
  ASSERT_EQ(openArchive(archive, out.c_str(), 0, 0, 0, 0, 0), STATUS_OK);
  ASSERT_EQ(archive.count, 3);
  EXPECT_STREQ(archive.names[0], "s01.csf");
  EXPECT_STREQ(archive.names[1], "chartable.pxl");
  EXPECT_STREQ(archive.names[2], "l00.pxl");

  // The same inputs give the same bytes.
  const std::string again = dir + "/again.dat";
  run(archivePack, {again, sound, font, layer}, 0);
  // The two archives differ in file name, so the output's own name must not find its way into the
  // bytes.
  EXPECT_EQ(read(out), read(again));
}

// Exit code 1 means the inputs were refused, 2 that the command line itself was wrong.
TEST_F(ArchiveCommands, PackRefusesRepeatedNamesAndMissingFiles) {
  const std::string out = dir + "/zev.dat";
  // A different path but the same base name as the font, and entries are known by base name alone.
  put("sounds/chartable.pxl", {7});
  run(archivePack, {out, font, dir + "/sounds/chartable.pxl"}, 1);
  run(archivePack, {out, font, dir + "/nothing.pxl"}, 1);
  // A folder exists but cannot be packed as a file.
  run(archivePack, {out, font, dir + "/fonts"}, 1);
  // None of the three refusals may leave a partial archive behind.
  EXPECT_FALSE(fs::exists(out));
  run(archivePack, {}, 2);
}

TEST_F(ArchiveCommands, ListShowsEveryEntryAndMarksDamage) {
  const std::string out = dir + "/zev.dat";
  run(archivePack, {out, font, sound}, 0);
  std::istringstream lines(run(archiveList, {out}, 0));
  struct Row {
    std::string name, offset, size, checksum;
  };
  std::vector<Row> rows;
  // Reads four fields at a time and stops when a row cannot be completed, so an unfinished row is
  // never added.
  for (Row r; lines >> r.name >> r.offset >> r.size >> r.checksum;) rows.push_back(r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "chartable.pxl");
  EXPECT_EQ(rows[0].size, "6");
  EXPECT_EQ(rows[1].name, "s01.csf");
  // Entries lie back to back: the second starts right after the 6 bytes of the first.
  EXPECT_EQ(rows[1].offset, std::to_string(std::stoul(rows[0].offset) + 6));
  EXPECT_EQ(rows[1].checksum, "0x0000039c");  // 01 02 03 sums to 924

  Bytes bytes = read(out);
  // The sound was packed last, so changing the final byte damages its data while the directory can
  // still be listed.
  bytes.back() ^= 0xFF;
  put("zev.dat", bytes);
  const std::string listing = run(archiveList, {out}, 1);
  EXPECT_NE(listing.find("DAMAGED"), std::string::npos);
  // A plain file that is no archive fails as a whole.
  run(archiveList, {dir + "/fonts/chartable.pxl"}, 1);
}

TEST_F(ArchiveCommands, ExtractGivesBackTheVerifiedEntry) {
  const std::string out = dir + "/zev.dat";
  run(archivePack, {out, font, sound}, 0);
  run(archiveExtract, {out, "s01.csf", dir + "/copy.csf"}, 0);
  EXPECT_EQ(read(dir + "/copy.csf"), read(sound));
  // Entry names are case-sensitive, and a failed lookup must not create the output file.
  run(archiveExtract, {out, "S01.csf", dir + "/none.csf"}, 1);
  EXPECT_FALSE(fs::exists(dir + "/none.csf"));

  Bytes bytes = read(out);
  bytes.back() ^= 0xFF;
  put("zev.dat", bytes);
  run(archiveExtract, {out, "s01.csf", dir + "/bad.csf"}, 1);
  // The entry is verified before anything is left at the destination, so damaged data never
  // appears there.
  EXPECT_FALSE(fs::exists(dir + "/bad.csf"));
}

// The arguments after the file are an offset and a count, given together or not at all. A count of
// 0 means up to the end, and one that is too large is cut to what remains: offset 1 with count 100
// covers 2 of the 3 bytes.
TEST_F(ArchiveCommands, ChecksumPrintsCountAndSum) {
  struct Case {
    Args tail;
    int exit;
    std::string output;
  };
  // Sums of parts do not add up to the whole, because the calculation starts afresh at the offset:
  // the first byte gives 244 and the other two give 76, yet all three give 924.
  const std::vector<Case> cases = {
      {{}, 0, "3 0x0000039c\n"},
      {{"0", "0"}, 0, "3 0x0000039c\n"},
      {{"0", "1"}, 0, "1 0x000000f4\n"},
      {{"0", "2"}, 0, "2 0x000001b5\n"},
      {{"2", "0"}, 0, "1 0x000000f6\n"},  // 3 ^ 245
      {{"0x1", "100"}, 0, "2 0x0000004c\n"},
      {{"3", "0"}, 0, "0 0x00000000\n"},  // at the end: nothing to sum
      {{"4", "0"}, 1, ""},                 // past the end: no checksum at all
      {{"4", "1"}, 1, ""},
      {{"-1", "0"}, 2, ""},
      {{"x", "0"}, 2, ""},
      {{"1"}, 2, ""},
  };
  for (const Case& c : cases) {
    Args args = {sound};
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    // Refused calls expect empty text, so error messages must not go to standard output.
    EXPECT_EQ(run(archiveChecksum, args, c.exit), c.output);
  }
  run(archiveChecksum, {dir + "/missing"}, 1);
}

TEST_F(ArchiveCommands, ConstantsHeaderIsRewrittenOnlyWhenItChanges) {
  const std::string out = dir + "/zev.dat";
  const std::string header = dir + "/archive_constants.h";
  run(archivePack, {out, font, sound}, 0);
  run(archiveConstants, {out, header}, 0);
  const std::string first = text(header);
  const uint64_t size = fs::file_size(out);
  EXPECT_NE(first.find("ARCHIVE_EXPECTED_SIZE = " + std::to_string(size) + ";"), std::string::npos) << first;
  EXPECT_NE(first.find("ARCHIVE_FILE_NAME = \"zev.dat\""), std::string::npos);
  EXPECT_NE(first.find("namespace zev"), std::string::npos);

  // The checksum in the header is the one the archive opens with.
  const std::string::size_type at = first.find("ARCHIVE_EXPECTED_CHECKSUM = 0x");
  // Without this stop, adding 30 to npos would wrap round and the number would be read from an
  // unrelated place.
  ASSERT_NE(at, std::string::npos);
  // The searched text is 30 characters long, 0x included, so the 8 hex digits start right after
  // it.
  const auto sum = static_cast<uint32_t>(std::stoul(first.substr(at + 30, 8), nullptr, 16));
  DataArchive archive;
  // Unlike the opens with zeros elsewhere, this one passes the real size and checksum.
  EXPECT_EQ(openArchive(archive, out.c_str(), 0, 0, 0, static_cast<int32_t>(size), sum), STATUS_OK);

  struct stat before {};
  ASSERT_EQ(::stat(header.c_str(), &before), 0);
  run(archiveConstants, {out, header}, 0);
  struct stat after {};
  ASSERT_EQ(::stat(header.c_str(), &after), 0);
  // A new inode would reveal a replaced file, a new modification time one rewritten in place.
  // Leaving both alone keeps a build from recompiling what includes the header.
  EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

  // Dropping the font changes the archive's size, so the header has to change with it.
  run(archivePack, {out, sound}, 0);
  run(archiveConstants, {out, header}, 0);
  EXPECT_NE(text(header), first);
  run(archiveConstants, {dir + "/missing.dat", header}, 1);
}

}  // namespace
}  // namespace zev::data
