#include "files/per_user_path.h"

#include <filesystem>
#include <gtest/gtest.h>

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
  std::string path = "unchanged";
  EXPECT_EQ(perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, &path), -1);
  EXPECT_EQ(path, "unchanged");
}

TEST(PerUserPath, AMissingAppDataFolderIsNotCreated) {
  TempDir dir;
  ScopedEnv appData("APPDATA", dir.file("absent").c_str());
  EXPECT_EQ(perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, nullptr), -1);
  EXPECT_FALSE(fs::exists(dir.file("absent")));
}

TEST(PerUserPath, APathLongerThanTheSystemLimitFails) {
  TempDir dir;
  ScopedEnv appData("APPDATA", dir.path().c_str());
  std::string longName(5000, 'a');
  EXPECT_EQ(perUserPath(MAKER_FOLDER, longName.c_str(), nullptr), -1);
}

}  // namespace
}  // namespace zev
