#include "game/replay.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "common/status.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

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
    if (random() % 60 == 0) clock += random() % 5 == 0 ? -3 : 1;
    f.clockSeconds = clock;
    if (random() % 7 == 0) {
      f.answers.count = static_cast<int32_t>(random() % MAX_AUDIO_ANSWERS) + 1;
      f.answers.bits = static_cast<uint32_t>(random());
      if (f.answers.count < 32) f.answers.bits &= (1u << f.answers.count) - 1;
    }
    r.frames.push_back(f);
  }
  return r;
}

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

TEST(ReplayFile, AnHourOfQuietPlayStaysSmall) {
  Replay r;
  r.frames.resize(60 * 60 * 60);
  EXPECT_LT(encodeReplay(r).size(), 60u * 60 * 60 + 400);
}

TEST(ReplayFile, DamagedTruncatedAndForeignFilesAreRefused) {
  const std::vector<uint8_t> good = encodeReplay(sample(7, 300));
  Replay untouched = sample(9, 3);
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
    bad[i] ^= 0x5A;
    EXPECT_NE(decodeReplay(bad, untouched), STATUS_OK) << "byte " << i;
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t status;
  };
  std::vector<uint8_t> later = good;
  later[5] = 2;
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
  for (Case c : {Case{INT64_MIN, 81, STATUS_BAD_FORMAT}, Case{INT64_MAX - 1, 82, STATUS_BAD_FORMAT},
                 Case{INT64_MIN, 2, STATUS_OK}, Case{INT64_MAX - 1, 2, STATUS_OK}}) {
    Replay r;
    r.frames.resize(2);
    r.frames[0].clockSeconds = c.first;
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
