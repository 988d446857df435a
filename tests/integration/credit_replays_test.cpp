// The replays the game keeps of its credits: each plays back as the credit was played, from the
// title's fire to the game's end, though it begins in the middle of a run (after a game, after
// the demo, with the hidden mode entered on the title); a folder that cannot be written changes
// nothing of the play.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "game/replay.h"
#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

using nlohmann::json;

// A game at once; the title runs into the demo twice; a fire ends the demo, another skips the
// ranking, the hidden-mode code goes in on the title and a second game starts in that mode.
constexpr const char* SESSION =
    "900 press Z\n940 press Z\n1000 press Z\n"
    "10500 press Z\n10540 press Z\n"
    "10560-10565 hold DOWN\n10572-10577 hold DOWN\n10584-10589 hold LEFT\n10596-10601 hold UP\n"
    "10608-10613 hold RIGHT\n10620-10625 hold LEFT\n10632-10637 hold DOWN\n"
    "10700 press Z\n10760 press Z\n";
constexpr const char* SESSION_FRAMES = "13500";

std::map<long, json> traceByFrame(const std::string& path) {
  std::map<long, json> frames;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line);
    frames.emplace(j["frame"].get<long>(), j);
  }
  return frames;
}

std::vector<std::string> keptFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CreditReplays, EachPlaysBackAsTheCreditWasPlayed) {
  test::TempDir dir;
  std::ofstream(dir.file("keys.txt")) << SESSION;
  test::RunResult run = test::runProgram(ZEVHEADLESS,
                                         {"--keys", dir.file("keys.txt"), "--frames", SESSION_FRAMES, "--keep-replays",
                                          dir.file("replays"), "--trace", dir.file("session.jsonl")},
                                         {"APPDATA=" + dir.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::map<long, json> session = traceByFrame(dir.file("session.jsonl"));
  const std::vector<std::string> kept = keptFiles(dir.file("replays"));
  ASSERT_EQ(kept.size(), 2u);
  Replay second;
  ASSERT_EQ(loadReplay(kept[1], second), 0);
  ASSERT_TRUE(second.record.ended);
  EXPECT_LT(second.record.level, 0) << "the second game is not in the hidden mode: the script needs new timing";

  for (const std::string& file : kept) {
    SCOPED_TRACE(file);
    Replay replay;
    ASSERT_EQ(loadReplay(file, replay), 0);
    EXPECT_EQ(replay.start, ReplayStart::TITLE_FIRE);
    test::RunResult back = test::runProgram(ZEVHEADLESS, {"--replay", file, "--trace", dir.file("credit.jsonl")},
                                            {"APPDATA=" + dir.file("empty")});
    ASSERT_EQ(back.exitCode, 0) << back.output;
    // From the first frame of play on, every frame as it was: the title and the select before it
    // still show the last game's variables in the trace, which the credit does not carry.
    const std::map<long, json> credit = traceByFrame(dir.file("credit.jsonl"));
    long first = -1, compared = 0;
    for (const auto& [frame, line] : credit) {
      if (frame <= static_cast<long>(replay.frameCounter)) continue;  // the boot and the calibration
      if (first < 0 && !(line.value("screen", "") == "pass" && line.value("stageRunning", 0) == 1)) continue;
      if (first < 0) first = frame;
      auto original = session.find(frame);
      ASSERT_NE(original, session.end()) << frame;
      ASSERT_EQ(line, original->second) << "frame " << frame;
      ++compared;
    }
    EXPECT_GT(compared, 1000);
    // It ends where the game ended and the record was entered.
    EXPECT_EQ(credit.rbegin()->second.value("screen", ""), "credit");
  }
}

TEST(CreditReplays, AFolderThatCannotBeWrittenChangesNothingOfThePlay) {
  test::TempDir dir;
  std::ofstream(dir.file("keys.txt")) << SESSION;
  std::ofstream(dir.file("blocker")) << "a file where the folder would go";
  std::string hashes[2];
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> args = {"--keys", dir.file("keys.txt"), "--frames", SESSION_FRAMES, "--trace-hash"};
    if (i == 1) args.insert(args.end(), {"--keep-replays", dir.file("blocker") + "/replays"});
    test::RunResult r = test::runProgram(ZEVHEADLESS, args, {"APPDATA=" + dir.file("app" + std::to_string(i))});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const size_t at = r.output.find("trace ");
    ASSERT_NE(at, std::string::npos);
    hashes[i] = r.output.substr(at, 22);
    if (i == 1) {
      // Said once, though two credits could not be kept.
      const size_t said = r.output.find("the replay could not be kept");
      EXPECT_NE(said, std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("the replay could not be kept", said + 1), std::string::npos) << r.output;
    }
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
}  // namespace zev
