/*
 * Tests opening, reading, writing and replacing files on the real file system, mostly inside
 * temporary folders. A handle carries its own status, so outcomes are read from the handle and not
 * from errno. Replacing a file goes through a temporary next to the target, which a save keeps
 * locked while it works, and the clean-up removes such temporaries once nobody holds them. The
 * tests that change process-wide state, the umask and the file size limit, put it back before they
 * check results.
 */
#include "files/file_layer.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace zev {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

TEST(FileLayer, OpeningAMissingFileForReadingFailsWithTheSystemCode) {
  TempDir dir;
  FileHandle f = fileOpen(dir.file("missing").c_str(), FILE_READ);
  EXPECT_EQ(f, INVALID_FILE);
  // The handle equals INVALID_FILE and still tells the reason, so comparing handles cannot take
  // the status into account.
  EXPECT_EQ(f.status, ENOENT);
}

TEST(FileLayer, AFolderCannotBeOpenedAsAFile) {
  TempDir dir;
  // POSIX open() accepts a folder for reading, so the refusal has to come from a check in fileOpen
  // itself.
  const FileHandle f = fileOpen(dir.path().c_str(), FILE_READ);
  EXPECT_EQ(f, INVALID_FILE);
  EXPECT_NE(f.status, 0);
}

// What went wrong with one file is not told of another opened or used since.
TEST(FileLayer, EachHandleKeepsTheOutcomeOfItsOwnLastOperation) {
  TempDir dir;
  std::string path = dir.file("f");
  writeBytes(path, {1, 2});
  FileHandle missing = fileOpen(dir.file("missing").c_str(), FILE_READ);
  FileHandle f = fileOpen(path.c_str(), FILE_READ);
  ASSERT_NE(f, INVALID_FILE);
  EXPECT_NE(fileSeek(f, SEEK_FROM_START, -1), 0);
  // The copy takes the EINVAL of the failed seek with it. The read then sets the copy's status to
  // 0 and leaves f's alone; it also gets both bytes, so the failed seek did not move the position.
  FileHandle copy = f;
  uint8_t buffer[2] = {};
  EXPECT_EQ(fileRead(copy, 2, buffer), 2u);
  EXPECT_EQ(copy.status, 0);
  EXPECT_EQ(f.status, EINVAL);
  EXPECT_EQ(missing.status, ENOENT);
  fileClose(f);
  // Closing resets the caller's handle, so it cannot be mistaken for an open file afterwards.
  EXPECT_EQ(f, INVALID_FILE);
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
    // A new folder per case, so that no mode starts from what the one before it wrote.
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
  // The cast is needed because | on two int16_t values yields int, and a braced list in a
  // range-for must hold a single type.
  for (int16_t mode : {FILE_WRITE, int16_t(FILE_WRITE | FILE_TRUNCATE), FILE_READ_WRITE}) {
    TempDir dir;
    FileHandle f = fileOpen(dir.file("new").c_str(), mode);
    EXPECT_NE(f, INVALID_FILE) << mode;
    EXPECT_EQ(f.status, 0);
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
  // From offset 1 of 4 bytes, 3 are left. A read cut short by the end of the file is no error, so
  // the status stays 0.
  EXPECT_EQ(fileRead(f, 8, buffer), 3u);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(buffer[0], 11);
  // One before the end is offset 3, which leaves the single byte 13 to read.
  EXPECT_EQ(fileSeek(f, SEEK_FROM_END, -1), 0);
  EXPECT_EQ(fileRead(f, 8, buffer), 1u);
  EXPECT_EQ(buffer[0], 13);
  EXPECT_NE(fileSeek(f, SEEK_FROM_START, -5), 0);
  EXPECT_EQ(f.status, EINVAL);
  fileClose(f);
}

TEST(FileLayer, ReplacingAFileWritesExactlyTheBytesAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.file("data");
  writeBytes(path, std::vector<uint8_t>(1000, 7));
  // 0640 differs from the 0644 a new file gets under the usual umask of 022, so the check below
  // shows that the old file's mode was carried over.
  chmod(path.c_str(), 0640);
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_EQ(replaceFileContents(path, bytes), 0);
  EXPECT_EQ(readBytes(path), bytes);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  // The one entry is the file itself; a temporary left behind would make it 2.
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
  // The 64 bytes of the replacement cannot fit under a limit of 4, so the write breaks off after
  // the temporary has been created.
  small.rlim_cur = 4;
  // Crossing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error instead.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  int32_t status = replaceFileContents(path, std::vector<uint8_t>(64, 1));
  // The limit holds for the whole process, including any log the test run writes to a file, so it
  // is lifted before anything is reported.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{5, 6}));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

// Returns a set because directory iteration has no fixed order, so tests can compare whole
// listings directly.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Reading a device or a pipe could wait forever or never end; such names are refused at once,
// in every mode, and a pipe with no writer must not hold up the open.
TEST(FileLayer, OnlyRegularFilesOpen) {
  TempDir dir;
  writeBytes(dir.file("plain"), {1});
  std::filesystem::create_symlink(dir.file("plain"), dir.file("link to plain"));
  std::filesystem::create_symlink("/dev/zero", dir.file("link to zero"));
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  struct Case {
    std::string name;
    int16_t status;
  } cases[] = {
      {dir.file("plain"), 0},
      {dir.file("link to plain"), 0},
      {dir.file("link to zero"), FILE_NOT_REGULAR},
      {"/dev/null", FILE_NOT_REGULAR},
      {dir.file("pipe"), FILE_NOT_REGULAR},
      {dir.path().string(), EISDIR},
  };
  for (const Case& c : cases) {
    // The truncating mode empties the plain file, which does no harm here because its contents are
    // never compared.
    for (int16_t mode : {FILE_READ, FILE_WRITE, FILE_READ_WRITE, int16_t(FILE_WRITE | FILE_TRUNCATE)}) {
      FileHandle f = fileOpen(c.name.c_str(), mode);
      EXPECT_EQ(f.status, c.status) << c.name << " mode " << mode;
      EXPECT_EQ(f != INVALID_FILE, c.status == 0) << c.name << " mode " << mode;
      // Also called on handles that failed to open, so fileClose has to accept INVALID_FILE.
      fileClose(f);
    }
  }
}

// A link stays a link: the file it leads to takes the new bytes, wherever it lies.
TEST(FileLayer, ReplacingThroughALinkReplacesWhatItLeadsTo) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  writeBytes(dir.file("real/zev.ee"), {1, 2});
  ::chmod(dir.file("real/zev.ee").c_str(), 0600);
  // The order matters: "chain" leads through the link "absolute" that the first case creates.
  // Relative targets are resolved from the folder the link lies in, and "dangling" names a file
  // that the replacement has to create.
  struct Case {
    const char* link;
    std::string target;  // the link's own text
    const char* result;  // the file that must hold the bytes
  } cases[] = {
      {"absolute", dir.file("real/zev.ee"), "real/zev.ee"},
      {"relative", "real/zev.ee", "real/zev.ee"},
      {"chain", "absolute", "real/zev.ee"},
      {"dangling", "real/new.ee", "real/new.ee"},
  };
  // Three cases write to the same file, so the value goes up from 10 for each; bytes left by an
  // earlier case would not match.
  uint8_t value = 10;
  for (const Case& c : cases) {
    std::filesystem::create_symlink(c.target, dir.file(c.link));
    const std::vector<uint8_t> bytes = {value, value, value};
    ++value;
    ASSERT_EQ(replaceFileContents(dir.file(c.link), bytes), 0) << c.link;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link))) << c.link;
    EXPECT_EQ(readBytes(dir.file(c.result)), bytes) << c.link;
  }
  struct stat info;
  ASSERT_EQ(::stat(dir.file("real/zev.ee").c_str(), &info), 0);
  // The mode set at the start has to outlast three replacements.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The temporaries must be gone from the target's folder too, not just from the folder of the
  // links.
  EXPECT_EQ(namesIn(dir.file("real")), (std::set<std::string>{"zev.ee", "new.ee"}));
}

// The new file starts from 0644 and the umask can only take bits away: umask 0 still gives 0644
// and not 0666, while 077 leaves 0600.
TEST(FileLayer, ANewFileIsReadableByAllButWritableOnlyByItsOwner) {
  struct Case {
    mode_t umask;
    mode_t mode;
  } cases[] = {{0, 0644}, {022, 0644}, {077, 0600}};
  for (const Case& c : cases) {
    TempDir dir;
    // The umask belongs to the process, and a failed ASSERT returns from the test, so the old one
    // is restored before the first assertion.
    const mode_t old = ::umask(c.umask);
    const int32_t status = replaceFileContents(dir.file("new"), std::vector<uint8_t>{1});
    ::umask(old);
    ASSERT_EQ(status, 0);
    struct stat info;
    ASSERT_EQ(::stat(dir.file("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode) << "umask " << c.umask;
  }
}

TEST(FileLayer, OnlyARegularFileIsReplaced) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/null", dir.file("to null"));
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_EQ(replaceFileContents(dir.file("to null"), std::vector<uint8_t>{1}), FILE_NOT_REGULAR);
  EXPECT_EQ(replaceFileContents(dir.file("folder"), std::vector<uint8_t>{1}), EISDIR);
  struct stat info;
  // Renaming a file over the device would succeed for root and destroy it for the whole system, so
  // the test confirms that it is still a character device.
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"to null", "folder"}));
}

// What a killed save leaves is removed at the next start; nothing else is, not even a user's file
// of the shape earlier versions gave their temporaries ("zev.ee.backup").
TEST(FileLayer, StaleTemporariesOfOurNamingAreRemoved) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string path = dir.file("zev.ee");
  writeBytes(path, {1});
  // A temporary is a dot, the file's name, ".save-" and exactly six letters or digits. The names
  // kept below each break one part of that: five or seven characters, a dash among them, no
  // leading dot, another file's name or another word than "save".
  const std::set<std::string> removed = {".zev.ee.save-a1B2c3", ".zev.ee.save-ZZZZZZ"};
  const std::set<std::string> kept = {".zev.ee.save-a1B2c", ".zev.ee.save-a1B2c3d", ".zev.ee.save-a1-2c3",
                                      "zev.ee.save-a1B2c3", ".zev.ini.save-a1B2c3", ".xzev.ee.save-a1B2c3",
                                      "zev.ee.a1B2c3", "zev.ee.backup", ".zev.ee.held-a1B2c3"};
  for (const std::set<std::string>* names : {&removed, &kept})
    for (const std::string& name : *names) writeBytes(dir.file(name), {2});
  for (const char* name : {".zev.ee.save-held00", ".zev.ee.save-other0"}) writeBytes(dir.file(name), {2});
  // A save in progress holds its temporary; another user's file is not ours to remove.
  const int held = ::open(dir.file(".zev.ee.save-held00").c_str(), O_RDONLY | O_CLOEXEC);
  // flock ties the lock to this one opening of the file, so the clean-up meets it as a conflict
  // even though it runs in the same process.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Only root can give a file away; an ordinary user's run has no foreign file to keep.
  const bool root = ::geteuid() == 0;
  if (root) {
    // A group of -1 tells chown to leave the group as it is.
    ASSERT_EQ(::chown(dir.file(".zev.ee.save-other0").c_str(), test::unprivilegedUser(), static_cast<gid_t>(-1)), 0);
  }
  std::filesystem::create_symlink(path, dir.file("link.ee"));

  // Called through a link, the clean-up must look for temporaries named after zev.ee, not link.ee.
  // Root removes the two in the list; an ordinary user could not give away the "other0" file,
  // still owns it and so removes three.
  EXPECT_EQ(removeStaleTemporaries(dir.file("link.ee")), root ? 2 : 3);
  ::close(held);
  std::set<std::string> expected = kept;
  expected.insert({"zev.ee", "link.ee", ".zev.ee.save-held00"});
  if (root) expected.insert(".zev.ee.save-other0");
  EXPECT_EQ(namesIn(dir.path()), expected);
  EXPECT_EQ(removeStaleTemporaries(path), 1);  // the one no longer held
  // A folder that does not exist counts as nothing to remove, not as an error.
  EXPECT_EQ(removeStaleTemporaries(dir.file("missing/zev.ee")), 0);
}

// A clean-up in one program while another saves the same file must cost the save nothing.
TEST(FileLayer, ACleanUpNeverTakesTheTemporaryOfASaveInProgress) {
  TempDir dir;
  const std::string path = dir.file("zev.ini");
  const pid_t cleaner = ::fork();
  ASSERT_GE(cleaner, 0);
  if (cleaner == 0) {
    // The child never leaves this loop, so it cannot run the rest of the test or delete the folder
    // it shares with the parent; the parent's SIGKILL ends it.
    for (;;) removeStaleTemporaries(path);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  int saves = 0;
  int failures = 0;
  std::vector<uint8_t> bytes(288);
  while (std::chrono::steady_clock::now() < end) {
    // Successive saves differ in this byte, even when it wraps from 255 to 0, so reading back the
    // previous save counts as a failure.
    bytes[0] = static_cast<uint8_t>(saves);
    if (replaceFileContents(path, bytes) != 0 || readBytes(path) != bytes) ++failures;
    ++saves;
  }
  ::kill(cleaner, SIGKILL);
  ::waitpid(cleaner, nullptr, 0);
  // Guards against a run with too few saves for the two processes to have met.
  EXPECT_GT(saves, 20);
  EXPECT_EQ(failures, 0) << "of " << saves << " saves";
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"zev.ini"}));
}

TEST(FileLayer, FailureTextsNameTheFileAndTheReason) {
  EXPECT_EQ(fileFailureText("/a/zev.ini", EACCES), std::string("/a/zev.ini: ") + std::strerror(EACCES));
  EXPECT_EQ(fileFailureText("/a/zev.dat", FILE_NOT_REGULAR), "/a/zev.dat: not a regular file");
  // -1 stands for a failure without a system code, as in the replacement cut off by the size
  // limit, so it gets a general text.
  EXPECT_EQ(fileFailureText("f", -1), "f: a read or write failed");
}

TEST(FileLayer, ReplacingInAMissingFolderFails) {
  TempDir dir;
  // Unlike perUserPath, which creates the maker's folder, a replacement creates no folders on the
  // way.
  EXPECT_EQ(replaceFileContents(dir.file("no/such/file"), std::vector<uint8_t>{1}), ENOENT);
}

}  // namespace
}  // namespace zev
