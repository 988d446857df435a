#include "files/file_layer.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace zev {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

TEST(FileLayer, OpeningAMissingFileForReadingFailsWithTheSystemCode) {
  TempDir dir;
  FileHandle f = fileOpen(dir.file("missing").c_str(), FILE_READ);
  EXPECT_EQ(f, INVALID_FILE);
  EXPECT_EQ(lastFileStatus(), ENOENT);
}

TEST(FileLayer, AFolderCannotBeOpenedAsAFile) {
  TempDir dir;
  EXPECT_EQ(fileOpen(dir.path().c_str(), FILE_READ), INVALID_FILE);
  EXPECT_NE(lastFileStatus(), 0);
}

// Mode 2 keeps what lies past the written bytes; 0x12 truncates first; 3 creates and keeps.
TEST(FileLayer, WriteModesKeepOrDiscardTheOldContents) {
  struct Case {
    int16_t mode;
    std::vector<uint8_t> expected;
  } cases[] = {
      {FILE_WRITE, {9, 9, 3, 4, 5}},
      {FILE_WRITE | FILE_TRUNCATE, {9, 9}},
      {FILE_READ_WRITE, {9, 9, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = dir.file("f");
    writeBytes(path, {1, 2, 3, 4, 5});
    FileHandle f = fileOpen(path.c_str(), c.mode);
    ASSERT_NE(f, INVALID_FILE) << c.mode;
    uint8_t two[2] = {9, 9};
    EXPECT_EQ(fileWrite(f, 2, two), 2u);
    fileClose(f);
    EXPECT_EQ(readBytes(path), c.expected) << "mode " << c.mode;
  }
}

TEST(FileLayer, WriteModesCreateAMissingFile) {
  for (int16_t mode : {FILE_WRITE, int16_t(FILE_WRITE | FILE_TRUNCATE), FILE_READ_WRITE}) {
    TempDir dir;
    FileHandle f = fileOpen(dir.file("new").c_str(), mode);
    EXPECT_NE(f, INVALID_FILE) << mode;
    EXPECT_EQ(lastFileStatus(), 0);
    fileClose(f);
  }
}

TEST(FileLayer, ReadStopsAtTheEndAndSeekAndTellAgree) {
  TempDir dir;
  std::string path = dir.file("f");
  writeBytes(path, {10, 11, 12, 13});
  FileHandle f = fileOpen(path.c_str(), FILE_READ);
  ASSERT_NE(f, INVALID_FILE);
  EXPECT_EQ(fileSeek(f, SEEK_FROM_START, 1), 0);
  EXPECT_EQ(fileTell(f), 1);
  uint8_t buffer[8] = {};
  EXPECT_EQ(fileRead(f, 8, buffer), 3u);
  EXPECT_EQ(lastFileStatus(), 0);
  EXPECT_EQ(buffer[0], 11);
  EXPECT_EQ(fileSeek(f, SEEK_FROM_END, -1), 0);
  EXPECT_EQ(fileRead(f, 8, buffer), 1u);
  EXPECT_EQ(buffer[0], 13);
  EXPECT_NE(fileSeek(f, SEEK_FROM_START, -5), 0);
  EXPECT_EQ(lastFileStatus(), EINVAL);
  fileClose(f);
}

TEST(FileLayer, ReplacingAFileWritesExactlyTheBytesAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.file("data");
  writeBytes(path, std::vector<uint8_t>(1000, 7));
  chmod(path.c_str(), 0640);
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_EQ(replaceFileContents(path, bytes), 0);
  EXPECT_EQ(readBytes(path), bytes);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

// A write that fails half-way (here: the file size limit) must not cost the old contents.
TEST(FileLayer, AFailedReplaceKeepsTheOldFile) {
  TempDir dir;
  std::string path = dir.file("data");
  writeBytes(path, {5, 6});
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4;
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  int32_t status = replaceFileContents(path, std::vector<uint8_t>(64, 1));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{5, 6}));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(FileLayer, ReplacingInAMissingFolderFails) {
  TempDir dir;
  EXPECT_EQ(replaceFileContents(dir.file("no/such/file"), std::vector<uint8_t>{1}), ENOENT);
}

}  // namespace
}  // namespace zev
