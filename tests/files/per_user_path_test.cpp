/*
 * Checks where the per-user files go and what happens when their folder cannot be had. The base
 * comes from APPDATA, then XDG_DATA_HOME, then .local/share under HOME, and the maker's folder is
 * created inside it. Each test sets the variables it depends on through ScopedEnv and points them
 * into a temporary folder, so the results do not depend on the user's own environment.
 */
#include "files/per_user_path.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "support/temp_dir.h"

namespace zev {
namespace {

using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

TEST(PerUserPath, AppDataIsTheBaseAndTheMakerFolderIsCreated) {
  TempDir dir;
  ScopedEnv appData("APPDATA", dir.path().c_str());
  std::string path;
  ASSERT_EQ(perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, &path), 0);
  EXPECT_EQ(path, dir.file("vaskel/zev.ini"));
  EXPECT_TRUE(fs::is_directory(dir.file("vaskel")));
}

// An empty APPDATA counts as unset. HOME is set in all three cases, so the first two also show
// that XDG_DATA_HOME goes before it. Neither "xdg/data" nor "home" exists beforehand, so the whole
// chain of folders has to be created.
TEST(PerUserPath, WithoutAppDataTheXdgFoldersAreUsed) {
  TempDir dir;
  struct Case {
    const char* appData;
    const char* dataHome;  // relative to the temporary folder, or none
    const char* expected;
  } cases[] = {
      {nullptr, "xdg/data", "xdg/data/vaskel/zev.ee"},
      {"", "xdg/data", "xdg/data/vaskel/zev.ee"},
      {nullptr, nullptr, "home/.local/share/vaskel/zev.ee"},
  };
  for (const auto& c : cases) {
    std::string dataHome = c.dataHome ? dir.file(c.dataHome) : "";
    ScopedEnv appData("APPDATA", c.appData);
    ScopedEnv xdg("XDG_DATA_HOME", c.dataHome ? dataHome.c_str() : nullptr);
    ScopedEnv home("HOME", dir.file("home").c_str());
    std::string path;
    ASSERT_EQ(perUserPath(MAKER_FOLDER, BACKUP_FILE_NAME, &path), 0) << c.expected;
    EXPECT_EQ(path, dir.file(c.expected));
    EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
  }
}

TEST(PerUserPath, ARelativeXdgDataHomeIsIgnored) {
  TempDir dir;
  ScopedEnv appData("APPDATA", nullptr);
  // A relative folder would depend on where the program was started, so the path falls through to
  // HOME.
  ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
  ScopedEnv home("HOME", dir.path().c_str());
  std::string path;
  ASSERT_EQ(perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, &path), 0);
  EXPECT_EQ(path, dir.file(".local/share/vaskel/zev.ini"));
}

TEST(PerUserPath, AFileInThePlaceOfTheMakerFolderFails) {
  TempDir dir;
  test::writeBytes(dir.file("vaskel"), {1});
  ScopedEnv appData("APPDATA", dir.path().c_str());
  // A known text shows that a failed call leaves the caller's string as it was.
  std::string path = "unchanged";
  EXPECT_EQ(perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, &path), -1);
  EXPECT_EQ(path, "unchanged");
}

// APPDATA differs from the XDG folders here: its base must already exist, and only the maker's
// folder inside it is created. The null result pointer is allowed for a caller that needs just the
// status.
TEST(PerUserPath, AMissingAppDataFolderIsNotCreated) {
  TempDir dir;
  ScopedEnv appData("APPDATA", dir.file("absent").c_str());
  EXPECT_EQ(perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, nullptr), -1);
  EXPECT_FALSE(fs::exists(dir.file("absent")));
}

// The sentence the programs show when no folder can be had; the test's folder stands for the base.
TEST(PerUserPath, AProblemIsToldInWords) {
  TempDir dir;
  test::writeBytes(dir.file("file"), {1});
  fs::create_directory(dir.file("has-file"));
  test::writeBytes(dir.file("has-file/vaskel"), {1});
  // An empty string here is not an empty variable: it is joined to the test's folder and so names
  // that folder, which is a valid base. A null pointer is what leaves a variable unset.
  struct Case {
    const char* appData;  // relative to the test's folder; none: unset
    const char* home;     // likewise
    std::string expected;
  } cases[] = {
      {"", "", ""},
      {"absent", nullptr, "APPDATA names " + dir.file("absent") + ", which is not a folder that exists"},
      {"file", nullptr, "APPDATA names " + dir.file("file") + ", which is not a folder that exists"},
      {"has-file", nullptr, dir.file("has-file/vaskel") + " is not a folder"},
      {nullptr, nullptr, "none of APPDATA, XDG_DATA_HOME and HOME is set"},
      {nullptr, "file", dir.file("file") + " is not a folder"},
  };
  for (const auto& c : cases) {
    const std::string appData = c.appData ? dir.file(c.appData) : "";
    const std::string home = c.home ? dir.file(c.home) : "";
    ScopedEnv a("APPDATA", c.appData ? appData.c_str() : nullptr);
    ScopedEnv x("XDG_DATA_HOME", nullptr);
    ScopedEnv h("HOME", c.home ? home.c_str() : nullptr);
    EXPECT_EQ(perUserFolderProblem(MAKER_FOLDER), c.expected) << c.expected;
    // The two functions must agree: an empty problem text goes with status 0, any other text with
    // -1.
    EXPECT_EQ(perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, nullptr), c.expected.empty() ? 0 : -1) << c.expected;
  }
}

TEST(PerUserPath, StartUpCleanUpTakesTheLeftoversOfBothFiles) {
  TempDir dir;
  ScopedEnv appData("APPDATA", dir.path().c_str());
  fs::create_directory(dir.file("vaskel"));
  for (const char* name : {"zev.ini", ".zev.ini.save-k3J9aQ", "zev.ee", ".zev.ee.save-Zz00zz", "zev.ee.backup",
                           ".notes.txt.save-k3J9aQ"})
    test::writeBytes(dir.file(std::string("vaskel/") + name), {1});
  // One temporary for zev.ini and one for zev.ee. The one for notes.txt has the same form but
  // belongs to neither file, so it stays.
  EXPECT_EQ(removeStaleSaveTemporaries(), 2);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.file("vaskel"))) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"zev.ini", "zev.ee", "zev.ee.backup", ".notes.txt.save-k3J9aQ"}));
}

TEST(PerUserPath, APathLongerThanTheSystemLimitFails) {
  TempDir dir;
  ScopedEnv appData("APPDATA", dir.path().c_str());
  // 5000 letters exceed Linux's PATH_MAX of 4096 however short the folder's own path is.
  std::string longName(5000, 'a');
  EXPECT_EQ(perUserPath(MAKER_FOLDER, longName.c_str(), nullptr), -1);
}

}  // namespace
}  // namespace zev
