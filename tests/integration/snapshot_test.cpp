// Snapshots of a replay being played: a replay played on from one gives the very frames it gave
// the first time from there on; a snapshot of something else is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

// The trace's lines after the given frame.
std::vector<std::string> linesAfter(const std::string& path, long frame) {
  std::vector<std::string> out;
  std::ifstream in(path);
  // The frame is read as the number after the line's first colon, so it has to be the first field
  // of a trace line. std::stol stops at the comma behind it and throws where no number stands.
  for (std::string line; std::getline(in, line);)
    if (std::stol(line.substr(line.find(':') + 1)) > frame) out.push_back(line);
  return out;
}

// GoogleTest builds a new fixture for each test, so no test finds another's snapshots or traces in
// its folder.
class Snapshots : public ::testing::Test {
 public:
  test::TempDir dir;
  void SetUp() override {
    std::filesystem::create_directories(dir.file("appdata"));
    std::filesystem::create_directories(dir.file("snapshots"));
  }
  // The player's data folder is set to the temporary one, and the program is started in the build
  // folder.
  test::RunResult run(std::vector<std::string> args) {
    return test::runProgram(ZEVHEADLESS, args, {"APPDATA=" + dir.file("appdata")}, ZEV_BINARY_DIR);
  }
  static std::string committed(const std::string& name) {
    return std::string(ZEV_SOURCE_DIR) + "/tests/replays/" + name + ".zrp";
  }
};

TEST_F(Snapshots, AReplayPlaysOnFromItsSnapshotsToTheSameTrace) {
  // A recording of the title left alone, into its demo, makes the second case: the snapshot at
  // 3000 catches the demo's recorded controls being played.
  ASSERT_EQ(run({"--record", dir.file("idle.zrp"), "--frames", "3600"}).exitCode, 0);
  // The number in snapshot is both the interval given to --snapshot-every and the frame to play on
  // from. With 5000 and an end of 9000 one snapshot falls inside the run, as the next would be due
  // at 10000.
  struct Case {
    std::string replay;
    long snapshot, end;
  } cases[] = {{committed("credit"), 5000, 9000}, {dir.file("idle.zrp"), 3000, 3600}};
  for (const Case& c : cases) {
    const std::string frames = std::to_string(c.end), every = std::to_string(c.snapshot);
    test::RunResult r = run({"--replay", c.replay, "--frames", frames, "--snapshot-every", every, "--snapshots",
                             dir.file("snapshots"), "--trace", dir.file("whole.trace")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string snapshot = dir.file("snapshots/snapshot-" + every + ".zsn");
    ASSERT_TRUE(std::filesystem::exists(snapshot)) << c.replay;
    // The end is the same absolute frame as in the whole run, not a count from the snapshot. Both
    // traces therefore stop together and can be compared to the last line.
    r = run({"--replay", c.replay, "--frames", frames, "--from-snapshot", snapshot, "--trace", dir.file("on.trace")});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::vector<std::string> whole = linesAfter(dir.file("whole.trace"), c.snapshot);
    // Passing 0 keeps the lines of frames 1 and up, so a resumed run that counted again from the
    // start would show here: its lines would carry other frame numbers than the whole run's.
    const std::vector<std::string> on = linesAfter(dir.file("on.trace"), 0);
    // For credit this asks for at least 9000 - 5000 = 4000 lines. Without it two empty traces
    // would compare as equal.
    ASSERT_GE(whole.size(), static_cast<std::size_t>(c.end - c.snapshot)) << c.replay;
    // Equal sizes are settled first because the loop below indexes both lists by on's size.
    ASSERT_EQ(on.size(), whole.size()) << c.replay;
    for (std::size_t i = 0; i < on.size(); ++i) ASSERT_EQ(on[i], whole[i]) << c.replay;
  }
  // Each case overwrites on.trace, so this reads the last case's trace and the idle recording has
  // to stay last in the table. The size checks above have shown that front() has a line to return.
  EXPECT_NE(linesAfter(dir.file("on.trace"), 0).front().find("\"screen\":\"demo\""), std::string::npos);
}

TEST_F(Snapshots, OneOfSomethingElseIsRefused) {
  ASSERT_EQ(run({"--replay", committed("hidden"), "--frames", "1000", "--snapshot-every", "1000", "--snapshots",
                 dir.file("snapshots")})
                .exitCode,
            0);
  const std::string snapshot = dir.file("snapshots/snapshot-1000.zsn");
  std::vector<uint8_t> damaged = test::readBytes(snapshot);
  // One bit is flipped and the length kept, so the file is still complete and only its check value
  // can give the change away.
  damaged[damaged.size() / 2] ^= 0x10;
  test::writeBytes(dir.file("damaged.zsn"), damaged);
  test::writeBytes(dir.file("empty.zsn"), {});
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--replay", committed("credit"), "--from-snapshot", snapshot}, "taken of another replay"},
      {{"--replay", committed("hidden"), "--from-snapshot", dir.file("damaged.zsn")}, "check value is wrong"},
      {{"--replay", committed("hidden"), "--from-snapshot", dir.file("empty.zsn")}, "the file ends early"},
      {{"--replay", committed("hidden"), "--from-snapshot", dir.file("none.zsn")}, "none.zsn: No such file"},
      {{"--from-snapshot", snapshot}, "give --replay"},
      {{"--snapshot-every", "100"}, "give --replay"},
  };
  for (const Case& c : cases) {
    const test::RunResult r = run(c.args);
    // A refusal ends with 2, where a completed run ends with 0. The last argument names the
    // failing case.
    EXPECT_EQ(r.exitCode, 2) << c.args.back() << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace zev
