// scripts/setup-debian.sh: what it installs for playing and for the tests, and how it waits while
// another package manager holds apt's locks: it must say so, wait, and go on once they are free,
// or give up with a message after its time. apt runs for real, on a package database and locks of
// the test's own (a copy of the system's, or an empty one, so nothing is installed).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

// Holds write locks on files the way dpkg and apt do (fcntl record locks) until released.
class HeldLocks {
 public:
  explicit HeldLocks(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) ADD_FAILURE() << "cannot lock " << path;
      fds_.push_back(fd);
    }
  }
  ~HeldLocks() { release(); }
  void release() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
};

class SetupScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the script would call sudo";
    if (!fs::exists("/usr/bin/apt-get") || !fs::exists("/var/lib/dpkg/status")) GTEST_SKIP() << "no apt here";
    for (const char* folder : {"dpkg", "lists/partial", "archives/partial", "sources.list.d"})
      fs::create_directories(dir.file(folder));
    fs::copy_file("/var/lib/dpkg/status", dir.file("dpkg/status"));
    test::writeBytes(dir.file("sources.list"), {});
  }

  // The script asked for a package that is installed, but told to run apt all the same.
  test::RunResult run(const std::string& timeout) {
    const std::string options = "ZEV_APT_OPTIONS=-o Dir::State::status=" + dir.file("dpkg/status") +
                                " -o Dir::State::Lists=" + dir.file("lists/") + " -o Dir::Cache=" + dir.file("cache/") +
                                " -o Dir::Cache::Archives=" + dir.file("archives/") +
                                " -o Dir::Etc::sourcelist=" + dir.file("sources.list") +
                                " -o Dir::Etc::sourceparts=" + dir.file("sources.list.d");
    return test::runProgram("/bin/bash", {std::string(ZEV_SOURCE_DIR) + "/scripts/setup-debian.sh", "dpkg"},
                            {options, "ZEV_SETUP_ALWAYS=1", "ZEV_APT_LOCK_TIMEOUT=" + timeout});
  }

  test::TempDir dir;
};

using Clock = std::chrono::steady_clock;

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> listed(const std::vector<std::string>& options) {
  std::vector<std::string> args = {std::string(ZEV_SOURCE_DIR) + "/scripts/setup-debian.sh", "--list"};
  args.insert(args.end(), options.begin(), options.end());
  const test::RunResult r = test::runProgram("/bin/bash", args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return words(r.output);
}

// Everything apt would install for the packages on a machine that has nothing yet: the system's
// package lists against an empty package database, simulated.
std::set<std::string> closureOf(const std::vector<std::string>& packages, const test::TempDir& dir) {
  test::writeBytes(dir.file("empty-status"), {});
  std::vector<std::string> args = {"-s", "-o", "Dir::State::status=" + dir.file("empty-status"), "-o",
                                   "Debug::NoLocking=1", "install", "--no-install-recommends"};
  args.insert(args.end(), packages.begin(), packages.end());
  const test::RunResult r = test::runProgram("/usr/bin/apt-get", args, {"LC_ALL=C"});
  std::set<std::string> names;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Inst ", 0) == 0) names.insert(words(line)[1]);
  return names;
}

// Playing needs no browser, database server, second compiler or package linter: those come with
// the test tools alone, and nothing of the play list pulls them in.
TEST(SetupScriptPackages, PlayingInstallsNoTestTool) {
  if (!fs::exists("/usr/bin/apt-get")) GTEST_SKIP() << "no apt here";
  const std::vector<std::string> play = listed({});
  std::vector<std::string> all = listed({"--test"});
  ASSERT_FALSE(play.empty());
  const std::set<std::string> testTools(all.begin() + static_cast<std::ptrdiff_t>(play.size()), all.end());
  EXPECT_TRUE(std::equal(play.begin(), play.end(), all.begin())) << "the test list begins with the play list";
  for (const char* tool : {"chromium", "postgresql", "clang", "lintian", "libgtest-dev", "xvfb"})
    EXPECT_TRUE(testTools.count(tool)) << tool;

  test::TempDir dir;
  const std::set<std::string> installed = closureOf(play, dir);
  if (installed.empty()) GTEST_SKIP() << "apt has no package lists here (apt-get update)";
  EXPECT_TRUE(installed.count("libsdl2-dev") && installed.count("qt6-base-dev") && installed.count("cmake"));
  for (const std::string& name : installed) {
    for (const char* unwanted : {"chromium", "postgresql", "clang", "lintian", "libclang-rt", "xvfb", "libgtest"})
      EXPECT_NE(name.rfind(unwanted, 0), 0u) << name << " comes with the play list";
  }
}

TEST_F(SetupScript, WaitsWhileTheLocksAreHeldAndGoesOnOnceTheyAreFree) {
  HeldLocks locks({dir.file("dpkg/lock-frontend"), dir.file("dpkg/lock"), dir.file("lists/lock")});
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    locks.release();
  });
  const auto start = Clock::now();
  const test::RunResult r = run("600");
  const auto took = Clock::now() - start;
  releaser.join();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("another package manager is at work (process " + std::to_string(::getpid())),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("waiting for it to finish"), std::string::npos) << r.output;
  EXPECT_GE(took, std::chrono::seconds(3));
}

TEST_F(SetupScript, GivesUpWithAMessageWhenTheLockStaysHeld) {
  HeldLocks locks({dir.file("dpkg/lock-frontend"), dir.file("lists/lock")});
  const auto start = Clock::now();
  const test::RunResult r = run("3");
  const auto took = Clock::now() - start;
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("gave up after 3 s: another package manager (process " + std::to_string(::getpid())),
            std::string::npos)
      << r.output;
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
}  // namespace zev
