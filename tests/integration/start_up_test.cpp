// Start-up failures a player can meet: a missing or damaged data file; where the data is found.
#include <gtest/gtest.h>

#include <filesystem>

#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

const char* MESSAGE = "データファイル「zev.dat」が見つからないか、破損しています。";

TEST(StartUp, AMissingOrDamagedDataFileStopsTheGameWithItsMessage) {
  std::vector<uint8_t> archive = test::readBytes(std::string(ZEV_BINARY_DIR) + "/zev.dat");
  ASSERT_GT(archive.size(), 100u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file at all
  } cases[] = {{"missing", {}}, {"last byte changed", archive}, {"first entry byte changed", archive}, {"shorter", archive}};
  cases[1].bytes.back() ^= 0x01;
  cases[2].bytes[cases[2].bytes.size() / 2] ^= 0x80;
  cases[3].bytes.pop_back();
  for (const auto& c : cases) {
    test::TempDir dir;
    if (!c.bytes.empty()) test::writeBytes(dir.file("zev.dat"), c.bytes);
    // Only this folder, or the build's own data file beside the program would be found.
    test::RunResult r = test::runProgram(ZEVHEADLESS, {"--frames", "3", "--screen-png", dir.file("s.png")},
                                         {"APPDATA=" + dir.path().string(), "ZEV_DATA_DIR=" + dir.path().string()},
                                         dir.path().string());
    EXPECT_NE(r.output.find(MESSAGE), std::string::npos) << c.name << ": " << r.output;
    // Under the message: the file that failed, or the folder it was looked for in.
    const std::string where = c.bytes.empty() ? "zev.dat was not found in ZEV_DATA_DIR=" + dir.path().string()
                                              : dir.file("zev.dat") + ": damaged or unreadable (-50)";
    EXPECT_NE(r.output.find(where), std::string::npos) << c.name << ": " << r.output;
    EXPECT_EQ(r.exitCode, 1) << c.name;
    // The message is the only thing shown: the display never opened, so there is no screen.
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.png"))) << c.name;
  }
}

TEST(StartUp, TheShippedDataFileStartsTheGame) {
  test::TempDir dir;
  test::RunResult r = test::runProgram(ZEVHEADLESS, {"--frames", "3"}, {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("データファイル"), std::string::npos) << r.output;
}

// The program as installed: a copy in PREFIX/bin started from another folder finds its data in
// PREFIX/share/zev, and a file found nowhere is named with every folder looked in.
TEST(StartUp, AnInstalledProgramFindsItsDataFromAnyFolderOrNamesTheFoldersLookedIn) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::vector<const char*> files;  // in PREFIX/share/zev
    int exitCode;
    const char* missing;  // the file reported missing; none when null
  } cases[] = {
      {"all three", {"zev.dat", "zev.ixm", "zev.map"}, 0, nullptr},
      {"no song: the game goes on without music", {"zev.dat", "zev.map"}, 0, "zev.ixm"},
      {"no stage map: the fatal ending", {"zev.dat", "zev.ixm"}, 1, "zev.map"},
      {"nothing", {}, 1, "zev.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    for (const char* folder : {"prefix/bin", "prefix/share/zev", "elsewhere", "xdg"}) fs::create_directories(root / folder);
    fs::copy_file(ZEVHEADLESS, root / "prefix/bin/zevheadless");
    fs::permissions(root / "prefix/bin/zevheadless", fs::perms::owner_all);
    for (const char* name : c.files) fs::copy_file(fs::path(ZEV_BINARY_DIR) / name, root / "prefix/share/zev" / name);

    test::RunResult r = test::runProgram((root / "prefix/bin/zevheadless").string(),
                                         {"--frames", "400", "--screen-png", (root / "s.png").string()},
                                         {"APPDATA=" + root.string(), "ZEV_DATA_DIR=", "XDG_DATA_DIRS=" + (root / "xdg").string()},
                                         (root / "elsewhere").string());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    if (c.exitCode == 0) {
      EXPECT_TRUE(fs::exists(root / "s.png"));
    }
    if (c.missing) {
      const std::string folders = (root / "elsewhere").string() + ", " + (root / "prefix/bin").string() + ", " +
                                  (root / "prefix/share/zev").string() + ", " + (root / "xdg/zev").string();
      EXPECT_NE(r.output.find(std::string(c.missing) + " was not found in: " + folders), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(r.output.find("was not found"), std::string::npos) << r.output;
    }
  }
}

}  // namespace
}  // namespace zev
