/*
 * Checks the WAV writer and parser against each other in memory. Bytes from wavBytes are parsed
 * directly, or first rebuilt or damaged at fixed offsets, and the resulting samples or status are
 * compared. The offsets rely on the writer's 44-byte layout: RIFF header at 0, fmt chunk at 12,
 * data chunk at 36, samples from 44.
 */
#include "sfx/wav_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/endian.h"
#include "common/status.h"

namespace zev {
namespace {

// Three stereo frames, so 12 data bytes and a 56-byte file. The values include both 16-bit limits,
// and bits keeps its default of 16.
PcmAudio stereo16() {
  PcmAudio a;
  a.rate = 22050;
  a.channels = 2;
  a.samples = {1, -1, 32767, -32768, 1000, -1000};
  return a;
}

TEST(WavFile, RoundTripsEightAndSixteenBit) {
  PcmAudio a = stereo16();
  PcmAudio back;
  ASSERT_EQ(parseWav(wavBytes(a), back), STATUS_OK);
  EXPECT_EQ(back.samples, a.samples);
  EXPECT_EQ(back.rate, 22050u);
  EXPECT_EQ(back.channels, 2);
  EXPECT_EQ(back.bits, 16);
  PcmAudio e;
  e.rate = 11025;
  e.channels = 1;
  e.bits = 8;
  // Multiples of 256 survive the loss of the low byte, so the comparison below can be exact.
  e.samples = {-32768, 0, 256, 32512, -256};  // odd count: the data chunk gets a pad byte
  std::vector<uint8_t> bytes = wavBytes(e);
  EXPECT_EQ(bytes.size(), 44u + 5 + 1);
  // Eight-bit samples are stored unsigned around 128: -32768 becomes 0 and 0 becomes 128.
  EXPECT_EQ(bytes[44], 0);
  EXPECT_EQ(bytes[45], 128);
  ASSERT_EQ(parseWav(bytes, back), STATUS_OK);
  EXPECT_EQ(back.samples, e.samples);
  EXPECT_EQ(back.bits, 8);
}

TEST(WavFile, SkipsOtherChunksAndReadsTheExtensibleFormat) {
  std::vector<uint8_t> plain = wavBytes(stereo16());
  // RIFF header, a LIST chunk of odd length (padded), then fmt and data.
  std::vector<uint8_t> w(plain.begin(), plain.begin() + 12);
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  w.insert(w.end(), std::begin(list), std::end(list));
  // The extensible form of the same format: size 40, tag 0xFFFE, sub-format PCM.
  std::vector<uint8_t> fmt(8 + 40, 0);
  std::memcpy(fmt.data(), "fmt ", 4);
  writeLe32(fmt.data() + 4, 40);
  std::memcpy(fmt.data() + 8, plain.data() + 20, 16);
  writeLe16(fmt.data() + 8, 0xFFFE);
  // The sub-format starts 24 bytes into the chunk body; its first two bytes carry the real format
  // tag.
  writeLe16(fmt.data() + 8 + 24, 1);
  w.insert(w.end(), fmt.begin(), fmt.end());
  w.insert(w.end(), plain.begin() + 36, plain.end());
  PcmAudio back;
  ASSERT_EQ(parseWav(w, back), STATUS_OK);
  EXPECT_EQ(back.samples, stereo16().samples);
}

TEST(WavFile, RefusesWhatIsNotPlainPcm) {
  std::vector<uint8_t> good = wavBytes(stereo16());
  // Overwrites two bytes of a copy, so good stays intact for the next case. At 26 this is the
  // upper half of the rate: 22050 + 65536 = 87586.
  auto changed = [&](std::size_t at, uint16_t value) {
    std::vector<uint8_t> w = good;
    writeLe16(w.data() + at, value);
    return w;
  };
  auto cut = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  std::vector<uint8_t> noData = cut(36);
  std::vector<uint8_t> dataFirst = good;
  // Renaming the fmt chunk makes a data chunk come first.
  std::memcpy(dataFirst.data() + 12, "data", 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t status;
  };
  const Case cases[] = {
      {"not RIFF", changed(0, 0x5858), STATUS_BAD_FORMAT},
      {"floating point", changed(20, 3), STATUS_BAD_FORMAT},
      {"24-bit", changed(34, 24), STATUS_BAD_FORMAT},
      {"no channels", changed(22, 0), STATUS_BAD_PARAMETER},
      {"a rate a sound file cannot hold", changed(26, 1), STATUS_BAD_PARAMETER},
      {"data before its format", dataFirst, STATUS_BAD_FORMAT},
      {"empty", {}, STATUS_READ_FAILED},
      {"cut in the header", cut(10), STATUS_READ_FAILED},
      {"cut in the format", cut(30), STATUS_READ_FAILED},
      {"no data chunk", noData, STATUS_READ_FAILED},
  };
  for (const Case& k : cases) {
    PcmAudio back;
    EXPECT_EQ(parseWav(k.file, back), k.status) << k.name;
  }
  // A data size running past the end keeps the whole frames that are there.
  std::vector<uint8_t> longer = good;
  writeLe32(longer.data() + 40, 1000);
  // Leaves 11 data bytes: two whole 4-byte frames, so 4 samples, and the 3 left over are dropped.
  longer.pop_back();
  PcmAudio back;
  ASSERT_EQ(parseWav(longer, back), STATUS_OK);
  EXPECT_EQ(back.samples.size(), 4u);
}

}  // namespace
}  // namespace zev
