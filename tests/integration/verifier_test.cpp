// zevheadless --verify on the committed replays, on the replay of an older version (which still
// plays but names no rules) and on what it must refuse.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "build_info.h"
#include "common/crc32.h"
#include "common/endian.h"
#include "game/replay.h"
#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

using nlohmann::json;

const std::string REPLAYS = std::string(ZEV_SOURCE_DIR) + "/tests/replays/";

// The verdict line among what the run wrote.
json verdict(const test::RunResult& r) {
  // The verdict is taken from the first {" in the output up to the end of that line, so other text
  // may stand before and after it.
  const size_t at = r.output.find("{\"");
  // An empty object lets value("verdict", "") answer an empty string, so a caller that asks this
  // way fails on its own expectation.
  if (at == std::string::npos) return json::object();
  // With false as the last argument a malformed line gives a discarded value instead of an
  // exception. If no newline follows, the length is far too large and substr cuts it to what is
  // there.
  return json::parse(r.output.substr(at, r.output.find('\n', at) - at), nullptr, false);
}

json verify(const std::string& file, std::vector<std::string> extra = {}) {
  test::TempDir home;
  std::vector<std::string> args = {"--verify", file};
  args.insert(args.end(), extra.begin(), extra.end());
  test::RunResult r = test::runProgram(ZEVHEADLESS, args, {"APPDATA=" + home.path().string()});
  // Refused replays are held to exit code 0 as well: the outcome is told by the JSON alone, not by
  // the exit code.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return verdict(r);
}

std::vector<std::string> committed() {
  std::vector<std::string> names;
  std::ifstream in(REPLAYS + "hashes.txt");
  // The file holds pairs of name and hash. The hash is read here only to step over it.
  for (std::string name, hash; in >> name >> hash;) names.push_back(name);
  return names;
}

TEST(Verifier, PlaysEveryCommittedReplayToTheRecordItEnded) {
  // A missing or empty hashes.txt gives no names, and the loop below would then pass without
  // playing anything.
  ASSERT_FALSE(committed().empty());
  for (const std::string& name : committed()) {
    SCOPED_TRACE(name);
    Replay replay;
    // The expected values come from the record stored in the replay itself, read here in the
    // test's own process.
    ASSERT_EQ(loadReplay(REPLAYS + name + ".zrp", replay), 0);
    const json v = verify(REPLAYS + name + ".zrp");
    // This has to stop the test on failure: v is const, and operator[] on a const json must not be
    // given a key that is absent, as most keys below would be in a refusal.
    ASSERT_EQ(v.value("verdict", ""), "played") << v;
    EXPECT_EQ(v["stopped"], "end-of-replay");
    EXPECT_EQ(v["start"], "game-top");
    EXPECT_EQ(v["frames"], replay.frames.size());
    EXPECT_EQ(v["replay_frames"], replay.frames.size());
    EXPECT_EQ(v["rules"]["version"], PROGRAM_VERSION);
    ASSERT_TRUE(v["record"].is_object());
    EXPECT_EQ(v["record"]["score"], replay.record.score);
    // The sign of the stored level carries the hidden flag and its magnitude the level: -3 has to
    // be reported as hidden with level 3.
    EXPECT_EQ(v["record"]["hidden"], replay.record.level < 0);
    EXPECT_EQ(v["record"]["level"], std::abs(replay.record.level));
    EXPECT_EQ(v["record"]["character"], replay.record.character);
    EXPECT_EQ(v["games"], 1);
    EXPECT_EQ(v["trace"].get<std::string>().size(), 16u);
  }
  // The same replay, the same game, on every run.
  const json hidden = verify(REPLAYS + "hidden.zrp");
  EXPECT_EQ(hidden["record"]["hidden"], true);
  EXPECT_EQ(verify(REPLAYS + "hidden.zrp")["trace"], hidden["trace"]);
}

TEST(Verifier, AnOlderReplayStillPlaysButNamesNoRules) {
  std::map<std::string, std::string> hashes;
  std::ifstream in(REPLAYS + "hashes.txt");
  for (std::string name, hash; in >> name >> hash;) hashes[name] = hash;
  test::TempDir home;
  // The older file is played the ordinary way first and must give the hash listed for the current
  // hidden replay. That shows the refusal below is about the rules it does not name, not about its
  // controls.
  test::RunResult played = test::runProgram(ZEVHEADLESS, {"--replay", REPLAYS + "v1/hidden.zrp", "--trace-hash"},
                                            {"APPDATA=" + home.path().string()});
  ASSERT_EQ(played.exitCode, 0) << played.output;
  EXPECT_NE(played.output.find("trace " + hashes["hidden"]), std::string::npos) << played.output;
  const json v = verify(REPLAYS + "v1/hidden.zrp");
  EXPECT_EQ(v["verdict"], "refused");
  EXPECT_EQ(v["reason"], "no-rules");
}

// Bytes of a committed replay changed and their check value made to fit again.
std::vector<uint8_t> changed(const std::string& name, const std::function<void(Replay&)>& change) {
  Replay r;
  // An ASSERT cannot be used here, because it returns without a value and this function returns
  // one.
  EXPECT_EQ(loadReplay(REPLAYS + name, r), 0);
  change(r);
  return encodeReplay(r);
}

// Played on from a snapshot of the replay, it ends with the record the whole replay ends with.
TEST(Verifier, PlaysOnFromASnapshotToTheSameRecord) {
  test::TempDir dir;
  // The run ends on the very frame at which the first snapshot is due, so it leaves just the one.
  const test::RunResult taken =
      test::runProgram(ZEVHEADLESS, {"--replay", REPLAYS + "credit.zrp", "--frames", "5000", "--snapshot-every", "5000",
                                     "--snapshots", dir.path().string()},
                       {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
  ASSERT_EQ(taken.exitCode, 0) << taken.output;
  const std::string snapshot = dir.file("snapshot-5000.zsn");
  const json whole = verify(REPLAYS + "credit.zrp");
  const json on = verify(REPLAYS + "credit.zrp", {"--from-snapshot", snapshot});
  EXPECT_EQ(on["verdict"], "played");
  EXPECT_EQ(on["from_frame"], 5000);
  EXPECT_EQ(on["record"], whole["record"]);
  // The frames are counted from the start of the replay even when play began at the snapshot, so
  // both totals agree.
  EXPECT_EQ(on["frames"], whole["frames"]);
  // A snapshot that belongs to another replay and one that cannot be read have reasons of their
  // own.
  EXPECT_EQ(verify(REPLAYS + "hidden.zrp", {"--from-snapshot", snapshot})["reason"], "other-snapshot");
  EXPECT_EQ(verify(REPLAYS + "credit.zrp", {"--from-snapshot", dir.file("none.zsn")})["reason"], "bad-snapshot");
}

TEST(Verifier, RefusesWhatItCannotPlayAndStopsAtItsLimits) {
  test::TempDir dir;
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13};
  std::vector<uint8_t> good = test::readBytes(REPLAYS + "hidden.zrp");
  std::vector<uint8_t> damaged = good;
  // The changed byte lies past the header and the check value is left as it was, so the header
  // still reads as a replay's.
  damaged[REPLAY_HEADER_SIZE + 50] ^= 0x01;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
    const char* verdict;
    // For a refusal this is the expected reason, for a played replay what stopped it.
    const char* reasonOrStop;
  };
  const Case cases[] = {
      {"other rules", changed("hidden.zrp", [](Replay& r) { r.rules.stageMap.crc ^= 1; }), {}, "refused", "other-rules"},
      {"not a replay", png, {}, "refused", "not-a-replay"},
      {"damaged", damaged, {}, "refused", "damaged"},
      {"cut short", {good.begin(), good.end() - 2}, {}, "refused", "cut-short"},
      {"later version", changed("hidden.zrp", [](Replay&) {}), {}, "refused", "later-version"},
      {"over the size limit", good, {"--verify-bytes", "2000"}, "refused", "too-large"},
      {"over the frame limit", good, {"--verify-frames", "500"}, "played", "frame-limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    // The table holds this case as a plain re-encoded replay; its version is raised here in the
    // bytes.
    if (std::string(c.name) == "later version") {
      writeBe16(bytes.data() + 4, REPLAY_VERSION + 1);
      // The last four bytes are the big-endian CRC-32 of all the bytes before them. It must be
      // computed after the version is written: in a file of 1000 bytes it covers the first 996 and
      // is stored at 996.
      const std::size_t body = bytes.size() - 4;
      writeBe32(bytes.data() + body, crc32(std::span(bytes).first(body)));
    }
    test::writeBytes(dir.file("case.zrp"), bytes);
    const json v = verify(dir.file("case.zrp"), c.options);
    EXPECT_EQ(v.value("verdict", ""), c.verdict) << v;
    EXPECT_EQ(v.value(std::string(c.verdict) == "played" ? "stopped" : "reason", ""), c.reasonOrStop) << v;
    if (std::string(c.reasonOrStop) == "other-rules") {
      // The message names both.
      EXPECT_NE(v["message"].get<std::string>().find("played under other rules"), std::string::npos);
      // The verdict gives the verifier's own rules beside the replay's, and the stage map is the
      // entry altered for this case.
      EXPECT_NE(v["verifier_rules"]["zev.map"], v["rules"]["zev.map"]);
    }
    if (std::string(c.reasonOrStop) == "frame-limit") {
      // The limit stops the game at once; the quit that follows takes a few frames more.
      EXPECT_GE(v["frames"].get<int>(), 500);
      EXPECT_LE(v["frames"].get<int>(), 510);
      // A game cut off by the limit reports a null record, not a partial score.
      EXPECT_TRUE(v["record"].is_null());
    }
  }
}

}  // namespace
}  // namespace zev
