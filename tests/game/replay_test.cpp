/*
 * Builds replays in memory, sends them through encodeReplay and decodeReplay, and checks that they
 * come back equal or are refused with the right status. Generated frames serve most tests, and a
 * fuller sample adds the header parts that a credit's replay carries. The refusal tests patch
 * encoded bytes, so they depend on the file's layout: big-endian header fields first, then the
 * frames, then a four-byte CRC over everything before it. A patch meant to reach a check other
 * than the CRC has to recompute that value.
 */
#include "game/replay.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "common/crc32.h"
#include "common/endian.h"
#include "common/status.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

// The same seed gives the same replay on every platform, as the standard fixes the output of
// std::mt19937. Adding or reordering a random() call changes all the values after it.
Replay sample(uint32_t seed, int frames) {
  std::mt19937 random(seed);
  Replay r;
  r.randomState = static_cast<uint32_t>(random());
  r.frameCounter = static_cast<uint32_t>(random());
  r.flags = REPLAY_SERVICE_HELD;
  for (std::size_t i = 0; i < r.settings.size(); ++i) r.settings[i] = static_cast<uint8_t>(random());
  int64_t clock = 1049155200;
  for (int i = 0; i < frames; ++i) {
    ReplayFrame f;
    f.stickX = static_cast<int8_t>(static_cast<int>(random() % 3) - 1);
    f.stickY = static_cast<int8_t>(static_cast<int>(random() % 3) - 1);
    f.buttons = random() % 4 ? 0 : static_cast<uint8_t>(random());
    // The clock mostly stands still between frames; about one frame in 60 moves it, usually on by
    // 1 and sometimes back by 3, so negative steps are encoded as well.
    if (random() % 60 == 0) clock += random() % 5 == 0 ? -3 : 1;
    f.clockSeconds = clock;
    if (random() % 7 == 0) {
      f.answers.count = static_cast<int32_t>(random() % MAX_AUDIO_ANSWERS) + 1;
      f.answers.bits = static_cast<uint32_t>(random());
      // Bits past the count are cleared: a count of 3 keeps the low three. A count of 32 is left
      // out because shifting a 32-bit value by 32 is undefined.
      if (f.answers.count < 32) f.answers.bits &= (1u << f.answers.count) - 1;
    }
    r.frames.push_back(f);
  }
  return r;
}

// A replay as version 1 wrote it: the same frames after the first 328 bytes of the header.
std::vector<uint8_t> asVersion1(const std::vector<uint8_t>& v2) {
  std::vector<uint8_t> v1(v2.begin(), v2.begin() + REPLAY_V1_HEADER_SIZE);
  // Skips the header part that version 1 lacks and leaves out the old check value, which no longer
  // fits.
  v1.insert(v1.end(), v2.begin() + REPLAY_HEADER_SIZE, v2.end() - 4);
  writeBe16(v1.data() + 4, 1);
  writeBe16(v1.data() + 6, REPLAY_V1_HEADER_SIZE);
  uint8_t check[4];
  // Computed after the version and header size are rewritten and before the check is appended,
  // since it covers everything but itself.
  writeBe32(check, crc32(v1));
  v1.insert(v1.end(), check, check + 4);
  return v1;
}

// A credit's replay with every part of the header filled.
Replay creditSample() {
  Replay r = sample(5, 200);
  r.hasRules = true;
  setRulesVersion(r.rules, "9.8.7");
  r.rules.archive = {108522, 0x0f081456};
  r.rules.stageMap = {5045, 0x3dc1019e};
  r.rules.song = {626677, 0x0b5a7c0e};
  r.rules.demo = {3604, 0x6a7c1f21};
  r.record = {true, true, 123456, -7, 205};
  r.start = ReplayStart::TITLE_FIRE;
  clearBackupData(r.backup);
  enterRankings(r.backup, 99999, 12, 204);
  r.backup.characterStats[3].starts = 17;
  // Set after enterRankings, so both are -1 whatever it left there. The credit's own newScoreRank
  // below is 0, which tells the two fields apart.
  r.backup.newScoreRank = r.backup.newLevelRank = -1;
  CreditStart& c = r.credit;
  c.previousHeld = 1;
  c.character = 207;
  c.hiddenMode = true;
  c.topScore = 99999;
  c.highestLevel = 12;
  c.phaseFrames = 321;
  c.codeIndex = 6;
  c.newScoreRank = 0;
  c.type2Allowed = true;
  c.stars.started = true;
  // The values vary with i so that swapped stars or fields show up: star 5 is {5, 185, 45, 2, 65}.
  for (int i = 0; i < 256; ++i) c.stars.stars[i] = {i % 238, (i * 37) % 2304, 40 + i % 100, 1 + i % 4, 60 + i % 180};
  c.stars.cometX = -20;
  c.stars.cometY = 100;
  c.stars.cometColour = 77;
  c.stars.cometSize = 3;
  // Close to the largest 32-bit signed value, so a narrower field in the file would lose it.
  c.stars.cometTimer = 2147483000;
  c.stars.drawFrame = 4567;
  return r;
}

// Leaves out version, rules, record, start, backup and credit, which lets a version 1 replay be
// compared with its source. Tests that care about those parts compare them separately.
bool same(const Replay& a, const Replay& b) {
  if (a.randomState != b.randomState || a.frameCounter != b.frameCounter || a.flags != b.flags ||
      a.settings != b.settings || a.frames.size() != b.frames.size())
    return false;
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    const ReplayFrame &x = a.frames[i], &y = b.frames[i];
    if (x.stickX != y.stickX || x.stickY != y.stickY || x.buttons != y.buttons || x.clockSeconds != y.clockSeconds ||
        x.answers.count != y.answers.count || x.answers.bits != y.answers.bits)
      return false;
  }
  return true;
}

TEST(ReplayFile, EveryFrameComesBackAsRecorded) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (int frames : {0, 1, 1000}) {
      const Replay original = sample(seed, frames);
      Replay back;
      ASSERT_EQ(decodeReplay(encodeReplay(original), back), STATUS_OK) << frames;
      EXPECT_TRUE(same(original, back)) << seed << " " << frames;
    }
  }
}

// 216,000 default frames must take one byte each: beside the header the limit allows 8 bytes more,
// and the check value already uses four of them.
TEST(ReplayFile, AnHourOfQuietPlayStaysSmall) {
  Replay r;
  r.frames.resize(60 * 60 * 60);
  EXPECT_LT(encodeReplay(r).size(), 60u * 60 * 60 + REPLAY_HEADER_SIZE + 8);
}

TEST(ReplayFile, RulesRecordBackupAndCreditStartComeBack) {
  const Replay original = creditSample();
  Replay back;
  ASSERT_EQ(decodeReplay(encodeReplay(original), back), STATUS_OK);
  EXPECT_TRUE(same(original, back));
  EXPECT_TRUE(back.hasRules);
  EXPECT_EQ(back.rules, original.rules);
  EXPECT_EQ(back.record, original.record);
  EXPECT_EQ(back.start, ReplayStart::TITLE_FIRE);
  EXPECT_EQ(back.backup, original.backup);
  EXPECT_TRUE(back.credit == original.credit);
  // rfind from position 0 can match only at the start, so this tests the beginning of the text and
  // leaves the rest open.
  EXPECT_EQ(rulesText(back.rules).rfind("9.8.7; zev.dat 108522 bytes, CRC 0f081456", 0), 0u) << rulesText(back.rules);
}

TEST(ReplayFile, OlderReplaysStillRead) {
  const Replay original = sample(3, 500);
  Replay back;
  ASSERT_EQ(decodeReplay(asVersion1(encodeReplay(original)), back), STATUS_OK);
  EXPECT_TRUE(same(original, back));
  EXPECT_EQ(back.version, 1);
  EXPECT_FALSE(back.hasRules);
  EXPECT_EQ(back.start, ReplayStart::GAME_TOP);
}

// The header's parts are checked like the frames: a start no title has, a start of an unknown
// kind, backup data with a wrong check value.
TEST(ReplayFile, HeadersWhoseStartCannotBeAreRefused) {
  const std::vector<uint8_t> good = encodeReplay(creditSample());
  // These offsets repeat the encoder's layout: after the rules come eight bytes of record, four
  // for the start, the backup data, then the credit. A change to the header must be carried over
  // here.
  constexpr std::size_t START = REPLAY_V1_HEADER_SIZE + REPLAY_RULES_SIZE + 8;
  constexpr std::size_t CREDIT = START + 4 + BACKUP_FILE_SIZE;
  struct Case {
    const char* name;
    std::size_t at;
    uint8_t value;
  };
  const Case cases[] = {
      {"an unknown start", START, 2},
      {"a character past the last", CREDIT + 2, 217},
      {"a star at a speed of 9", CREDIT + 56 + 4, 9},
      {"the title up for 500 frames and more", CREDIT + 18, 0x7F},
      {"a byte of the backup data", START + 4 + 100, 0x00},
      {"a record flag that means nothing", START - 1, 0x80},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // A byte that already held the value would leave the file good, and the refusal below would
    // test nothing.
    ASSERT_NE(bad[c.at], c.value) << c.name;
    bad[c.at] = c.value;
    // The check value made to fit again.
    const std::size_t body = bad.size() - 4;
    // Without this the stale CRC alone could cause the refusal, and the check on the field itself
    // would go untested.
    writeBe32(bad.data() + body, crc32(std::span(bad).first(body)));
    Replay back;
    EXPECT_EQ(decodeReplay(bad, back), STATUS_BAD_FORMAT) << c.name;
  }
}

TEST(ReplayFile, DamagedTruncatedAndForeignFilesAreRefused) {
  const std::vector<uint8_t> good = encodeReplay(sample(7, 300));
  Replay untouched = sample(9, 3);
  // Every decode below writes to the same replay, and the last line compares it with this copy: a
  // refused file must leave the target as it was.
  const Replay before = untouched;
  // Every shorter file is cut short.
  for (std::size_t n = 0; n < good.size(); n += 13) {
    const int32_t status = decodeReplay(std::span(good).first(n), untouched);
    EXPECT_TRUE(status == STATUS_READ_FAILED || status == STATUS_BAD_FORMAT || status == STATUS_BAD_PARAMETER) << n;
    EXPECT_NE(status, STATUS_OK);
  }
  // Every changed byte is noticed.
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> bad = good;
    // XOR with a nonzero value changes every byte, whatever it held; the loop covers the check
    // value's own bytes too.
    bad[i] ^= 0x5A;
    EXPECT_NE(decodeReplay(bad, untouched), STATUS_OK) << "byte " << i;
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t status;
  };
  std::vector<uint8_t> later = good;
  // The low byte of the big-endian version at offset 4. The CRC is left stale, so
  // STATUS_UNSUPPORTED also shows that the version is judged first.
  later[5] = REPLAY_VERSION + 1;
  const Case cases[] = {
      {"a settings file", std::vector<uint8_t>(288, 0), STATUS_BAD_FORMAT},
      {"a picture", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}, STATUS_BAD_FORMAT},
      {"empty", {}, STATUS_READ_FAILED},
      {"a later version", later, STATUS_UNSUPPORTED},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeReplay(c.bytes, untouched), c.status) << c.name;
  EXPECT_TRUE(same(untouched, before));
}

// A clock step that takes the clock past what 64 bits hold (the fuzzer's find: INT64_MIN - 41)
// is damage, refused before the check value is even looked at; the far ends themselves are fine.
TEST(ReplayFile, AClockBeyondSixtyFourBitsIsRefused) {
  struct Case {
    int64_t first;
    uint8_t step;  // the zigzag varint of the second frame's clock step
    int32_t status;
  };
  // Zigzag turns 81 into -41 and 82 into +41, which pass the lower and upper end. The value 2 is
  // +1, which from INT64_MAX - 1 lands exactly on the maximum.
  for (Case c : {Case{INT64_MIN, 81, STATUS_BAD_FORMAT}, Case{INT64_MAX - 1, 82, STATUS_BAD_FORMAT},
                 Case{INT64_MIN, 2, STATUS_OK}, Case{INT64_MAX - 1, 2, STATUS_OK}}) {
    Replay r;
    r.frames.resize(2);
    r.frames[0].clockSeconds = c.first;
    // One second later, so the encoder writes a single step byte of 2, which the assertion below
    // confirms before it is replaced.
    r.frames[1].clockSeconds = c.first + 1;
    std::vector<uint8_t> bytes = encodeReplay(r);
    // The second frame is its lead byte and the step, just before the four bytes of the check.
    ASSERT_EQ(bytes[bytes.size() - 5], 2);
    bytes[bytes.size() - 5] = c.step;
    Replay back;
    const int32_t status = decodeReplay(bytes, back);
    EXPECT_EQ(status, c.status) << c.first << " + step " << int{c.step};
  }
}

TEST(ReplayFile, SavedAndLoadedThroughAFile) {
  test::TempDir dir;
  const Replay original = sample(11, 500);
  ASSERT_EQ(saveReplay(dir.file("run.zrp"), original), STATUS_OK);
  Replay back;
  ASSERT_EQ(loadReplay(dir.file("run.zrp"), back), STATUS_OK);
  EXPECT_TRUE(same(original, back));
  EXPECT_GT(loadReplay(dir.file("missing.zrp"), back), 0);  // the system's error number
}

}  // namespace
}  // namespace zev
