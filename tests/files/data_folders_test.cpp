/*
 * Checks the search for a data file against a real folder tree in a temporary directory. The
 * fixture builds the tree, moves the process into its work folder and moves it back afterwards.
 * The tree tests set the environment variables for their own scope, run the search or ask for the
 * folder list, and compare folders as text in their exact order. The last two tests need no tree:
 * one checks the wording of the not-found message, the other the path of the running program.
 * Working folder and environment belong to the whole process, so these tests cannot share it with
 * others running at the same time.
 */
#include "files/data_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zev {
namespace {

using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

// A tree with every place the search looks in: the working folder, an install prefix with the
// program in bin, two $XDG_DATA_DIRS entries and a folder for ZEV_DATA_DIR.
class DataFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"work", "prefix/bin", "prefix/share/zev", "xdg1/zev", "xdg2/zev", "named"})
      fs::create_directories(dir_.file(folder));
    // The old folder is read before the change because TearDown has to return to it.
    previous_ = fs::current_path();
    fs::current_path(dir_.file("work"));
  }
  // The members are destroyed after TearDown, so the process has left the tree by the time dir_
  // goes.
  void TearDown() override { fs::current_path(previous_); }

  // The tree's folders as the search names them (the working folder comes without links).
  std::string at(const std::string& folder) const { return (fs::canonical(dir_.path()) / folder).string(); }
  // No file is ever made at this path. The search gets it as text and has to derive prefix/bin and
  // prefix/share/zev from it.
  std::string program() const { return at("prefix/bin/zevgame"); }

  TempDir dir_;
  fs::path previous_;
};

TEST_F(DataFolders, TheFirstFolderHoldingTheFileWinsAndTheFoldersBeforeItAreListed) {
  // This is also the full search order, so it serves both as the set of holders and as the
  // expected list when the search runs to its end.
  const std::vector<std::string> all = {"work", "prefix/bin", "prefix/share/zev", "xdg1/zev", "xdg2/zev"};
  struct Case {
    const char* what;
    std::vector<std::string> holding;  // the folders that have zev.map
    const char* named;                 // ZEV_DATA_DIR, in the tree; unset when null
    std::vector<std::string> looked;   // the folders looked in, in order
    bool found;                        // in the last of them
  } cases[] = {
      {"everywhere: the working folder first", all, nullptr, {"work"}, true},
      {"beside the program", {"prefix/bin", "prefix/share/zev", "xdg1/zev"}, nullptr, {"work", "prefix/bin"}, true},
      {"the installed data folder of the program's prefix", {"prefix/share/zev", "xdg2/zev"}, nullptr,
       {"work", "prefix/bin", "prefix/share/zev"}, true},
      {"the XDG folders in their order", {"xdg1/zev", "xdg2/zev"}, nullptr,
       {"work", "prefix/bin", "prefix/share/zev", "xdg1/zev"}, true},
      {"only the last XDG folder", {"xdg2/zev"}, nullptr, all, true},
      {"nowhere", {}, nullptr, all, false},
      {"ZEV_DATA_DIR is the only folder", {"work", "named"}, "named", {"named"}, true},
      {"ZEV_DATA_DIR without the file", {"work", "prefix/bin"}, "named", {"named"}, false},
      {"an empty ZEV_DATA_DIR counts as unset", {"prefix/bin"}, "", {"work", "prefix/bin"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one tree, so the files of the case before have to go first. Removing a file
    // that is not there is no error. The list is spelled out because "named" is not part of all.
    for (const char* folder : {"work", "prefix/bin", "prefix/share/zev", "xdg1/zev", "xdg2/zev", "named"})
      fs::remove(at(folder) + "/zev.map");
    for (const std::string& folder : c.holding) test::writeBytes(at(folder) + "/zev.map", {1});
    // Null and the empty string both give false here, yet the next lines pass each on as it is, so
    // that an unset and an empty variable are both tried.
    const bool named = c.named && *c.named;
    const std::string namedFolder = named ? at(c.named) : std::string();
    ScopedEnv dataDir(DATA_FOLDER_VARIABLE, named ? namedFolder.c_str() : c.named);
    // The entries are given without zev, which the search has to append: xdg1 must turn up as
    // xdg1/zev.
    ScopedEnv xdg("XDG_DATA_DIRS", (at("xdg1") + ":" + at("xdg2")).c_str());

    const DataFileSearch search = findDataFile("zev.map", program());
    std::vector<std::string> looked;
    for (const std::string& folder : c.looked) looked.push_back(at(folder));
    EXPECT_EQ(search.folders, looked);
    EXPECT_EQ(search.found, c.found);
    // This flag tells that ZEV_DATA_DIR chose the folder, whether or not the file was in it.
    EXPECT_EQ(search.named, named);
    // Not found: the name in the first folder, for the reader's own status of a missing file.
    EXPECT_EQ(search.path, (c.found ? looked.back() : looked.front()) + "/zev.map");
  }
}

TEST_F(DataFolders, WhateverHasTheNameStopsTheSearchSoThatItsFaultIsReported) {
  ScopedEnv dataDir(DATA_FOLDER_VARIABLE, nullptr);
  // This copy is the trap: a search that passed over the empty file or the folder in work would go
  // on and return this one.
  test::writeBytes(at("prefix/bin/zev.dat"), {1});
  for (const char* kind : {"an empty file", "a folder"}) {
    SCOPED_TRACE(kind);
    // The second round has to clear away the first round's file before a folder can take its name.
    // On the first round there is nothing to remove, which is no error.
    fs::remove_all(at("work/zev.dat"));
    if (std::string(kind) == "a folder")
      fs::create_directory(at("work/zev.dat"));
    else
      test::writeBytes(at("work/zev.dat"), {});
    const DataFileSearch search = findDataFile("zev.dat", program());
    EXPECT_TRUE(search.found);
    EXPECT_EQ(search.path, at("work") + "/zev.dat");
  }
}

TEST_F(DataFolders, TheListFollowsXdgRulesAndNamesEachFolderOnce) {
  ScopedEnv dataDir(DATA_FOLDER_VARIABLE, nullptr);
  const std::string work = at("work");
  struct Case {
    const char* what;
    const char* xdg;  // XDG_DATA_DIRS; none when null
    std::string programPath;
    std::vector<std::string> expected;
  } cases[] = {
      {"unset: the default folders", nullptr, program(),
       {work, at("prefix/bin"), at("prefix/share/zev"), "/usr/local/share/zev", "/usr/share/zev"}},
      {"empty: the default folders", "", program(),
       {work, at("prefix/bin"), at("prefix/share/zev"), "/usr/local/share/zev", "/usr/share/zev"}},
      {"relative and empty entries are ignored, trailing slashes dropped", "rel/dir::/opt/games/:/usr/share",
       program(), {work, at("prefix/bin"), at("prefix/share/zev"), "/opt/games/zev", "/usr/share/zev"}},
      {"a program in the working folder: that folder once", "/usr/share", work + "/zevgame",
       {work, fs::path(work + "/../share/zev").lexically_normal().string(), "/usr/share/zev"}},
      {"no program path: no program folders", "/usr/share", "", {work, "/usr/share/zev"}},
      {"the same XDG folder twice", "/usr/share:/usr/share/", "", {work, "/usr/share/zev"}},
  };
  // A program in work gives its own folder, already listed as the working folder, and
  // work/../share/zev, which normalises to share/zev beside work. SetUp never makes that one, so
  // folders are listed whether or not they exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv xdg("XDG_DATA_DIRS", c.xdg);
    EXPECT_EQ(dataFolders(c.programPath), c.expected);
  }
}

TEST(DataFolderText, NamesTheFileAndEveryFolderLookedIn) {
  DataFileSearch search;
  search.folders = {"/home/p", "/usr/games", "/usr/share/zev"};
  EXPECT_EQ(notFoundText("zev.map", search), "zev.map was not found in: /home/p, /usr/games, /usr/share/zev");
  // With named set, the message shows the variable and its single folder in place of the list.
  search.folders = {"/data"};
  search.named = true;
  EXPECT_EQ(notFoundText("zev.ixm", search), "zev.ixm was not found in ZEV_DATA_DIR=/data");
}

TEST(DataFolderText, TheProgramIsFoundThroughProc) {
  const std::string self = ownProgramPath();
  ASSERT_FALSE(self.empty());
  // This compares the files and not the texts, so a path that reaches the program through links
  // passes too.
  EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
}

}  // namespace
}  // namespace zev
