/*
 * Checks the sound reader against files whose bytes and expected samples were worked out by hand,
 * so an error shared by encoder and decoder can't hide. Most tests hand readSound a byte vector
 * through SoundSource; the last one gives it an open file handle instead. Between them they cover
 * the arithmetic of each block codec, state carried from block to block, plain PCM, refusal of bad
 * headers and truncated data, and reading from the middle of a larger file.
 */
#include "sfx/sound_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/status.h"
#include "sfx/sound_bytes.h"

namespace zev {
namespace {

using test::blockFile;
using test::samples16;

// A mismatch in status is reported without stopping. The samples are taken as 16-bit, so 8-bit
// files need to be read directly.
std::vector<int16_t> decode(const std::vector<uint8_t>& file, int32_t expectStatus = STATUS_OK) {
  Sound sound;
  SoundSource source;
  source.bytes = file;
  EXPECT_EQ(readSound(source, sound), expectStatus);
  return samples16(sound);
}

// A channel's part of a block starts with three bytes: code width in the high four bits, shift in
// the low four, then a signed big-endian base. Codes of that width follow, and base plus shifted
// code is the value or the correction to a prediction. In 0x43, 0x00, 0x10, 0x78 the width is 4,
// the shift 3 and the base 16: code 7 gives 16 + 56 = 72, and code 8 reads as -8, giving 16 - 64 =
// -48.
TEST(SoundFile, BlockCodecsDecodeBitExactly) {
  struct Case {
    const char* name;
    // With shift 0 the codes are unsigned and the result wraps; with a higher shift they are
    // signed and it clamps. So byte 0xFF adds 255 to base 32767 and wraps to -32514, but with
    // shift 15 it is -1 and takes 16384 to -16384. The base itself isn't shifted: base 300 with
    // shift 5 and width 0 yields 300.
    std::vector<uint8_t> file;
    // Interleaved for stereo. The DPM codecs predict twice the previous value minus the one
    // before, starting from zeros. In the straight-line case base -90 plus code 190 gives 100,
    // then 2 * 100 - 0 - 90 = 110, then 2 * 110 - 100 + 0 = 120.
    std::vector<int16_t> samples;
  };
  // In the DPM2 clamping case the mid is limited to 32767 before it is used, while the side is
  // used in full and limited only in the stored state. In frame 3 the side is 2 * 30000 - 15000 +
  // 5000 = 50000, so right is 32767 - 50000 = -17233. Frame 4 predicts from the stored 32767: 2 *
  // 32767 - 30000 + 5000 = 40534, so right is -7767. Keeping 50000 instead would change every
  // later frame.
  const Case cases[] = {
      {"FPCM width 4 shift 3 base 16: codes 7 and 8",
       blockFile(ENCODING_FPCM, 1, 8, 8, {0x43, 0x00, 0x10, 0x78, 0x00, 0x00, 0x00}),
       {72, -48, 16, 16, 16, 16, 16, 16}},
      {"FPCM shift 0 wraps instead of clamping",
       blockFile(ENCODING_FPCM, 1, 8, 8, {0x80, 0x7F, 0xFF, 1, 0, 0xFF, 2, 0, 0, 0, 0}),
       {-32768, 32767, -32514, -32767, 32767, 32767, 32767, 32767}},
      {"FPCM shift above 0 clamps",
       blockFile(ENCODING_FPCM, 1, 8, 8, {0x8F, 0x40, 0x00, 0x01, 0xFF, 0x80, 0x7F, 0, 0, 0, 0}),
       {32767, -16384, -32768, 32767, 16384, 16384, 16384, 16384}},
      {"codes of width 3 straddle bytes, most significant bit first",
       blockFile(ENCODING_FPCM, 1, 8, 8, {0x30, 0x00, 0x00, 0x29, 0xCB, 0x80}), {1, 2, 3, 4, 5, 6, 0, 0}},
      {"width 0 stores no codes",
       blockFile(ENCODING_FPCM, 1, 16, 8, {0x00, 0xFF, 0x9C, 0x05, 0x01, 0x2C}),
       {-100, -100, -100, -100, -100, -100, -100, -100, 300, 300, 300, 300, 300, 300, 300, 300}},
      {"fPCM keeps the clamped sum: it stays at the top, and a step down starts from there",
       blockFile(ENCODING_FPCM_SUM, 1, 16, 8, {0x01, 0x3E, 0x80, 0x01, 0xFF, 0x9C}),
       {16000, 32000, 32767, 32767, 32767, 32767, 32767, 32767, 32667, 32567, 32467, 32367, 32267, 32167, 32067,
        31967}},
      {"fPCM with shift 0 lets the sum wrap",
       blockFile(ENCODING_FPCM_SUM, 1, 8, 8, {0x00, 0x3E, 0x80}),
       {16000, 32000, -17536, -1536, 14464, 30464, -19072, -3072}},
      {"DPM1 with codes 0 and base 0 continues the straight line",
       blockFile(ENCODING_DPM1, 1, 16, 8, {0x80, 0xFF, 0xA6, 190, 0, 90, 90, 90, 90, 90, 90, 0x00, 0x00, 0x00}),
       {100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250}},
      {"DPM1 with shift above 0 clamps the prediction's result and keeps it",
       blockFile(ENCODING_DPM1, 1, 8, 8, {0x01, 0x75, 0x30}),
       {30000, 32767, 32767, 32767, 32767, 32767, 32767, 32767}},
      {"DPM2: the mid goes to both samples, the side is added left and taken right",
       blockFile(ENCODING_DPM2, 2, 8, 8, {0x00, 0x00, 0x64, 0x80, 0x00, 0x00, 50, 0, 0, 0, 0, 0, 0, 0}),
       {150, 50, 400, 200, 750, 450, 1200, 800, 1750, 1250, 2400, 1800, 3150, 2450, 4000, 3200}},
      {"DPM2 clamps each side of the frame and the mid",
       blockFile(ENCODING_DPM2, 2, 8, 8, {0x00, 0x75, 0x30, 0x00, 0x13, 0x88}),
       {32767, 25000, 32767, 17767, 32767, 2767, 32767, -17233, 32767, -7767, 32767, -5000, 32767, -5000, 32767,
        -5000}},
      {"the last block is stored whole; only the frames asked for come out",
       blockFile(ENCODING_FPCM, 1, 3, 8, {0x80, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(decode(k.file), k.samples);
  }
}

TEST(SoundFile, StatePersistsAcrossBlocksPerChannel) {
  // Two channels of fPCM over two blocks: each channel's sum goes on from where its own ended.
  std::vector<uint8_t> file = blockFile(ENCODING_FPCM_SUM, 2, 16, 8,
                                        {0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF,    // block 1: +1 left, -1 right
                                         0x00, 0x00, 0x0A, 0x00, 0x00, 0x00});  // block 2: +10 left, 0 right
  std::vector<int16_t> want;
  for (int i = 0; i < 8; ++i) want.insert(want.end(), {int16_t(i + 1), int16_t(-(i + 1))});
  // Left ended block 1 at 8 and goes on to 18, 28 and so forth. Right stays at -8, because a base
  // of 0 with no codes adds nothing; a reset would give 0.
  for (int i = 0; i < 8; ++i) want.insert(want.end(), {int16_t(8 + 10 * (i + 1)), int16_t(-8)});
  EXPECT_EQ(decode(file), want);
}

TEST(SoundFile, PcmSamples) {
  // 0x0102 has two different bytes, so a missing byte swap would show as 0x0201.
  std::vector<uint8_t> big = test::pcm16File({0x0102, -2, 32767, -32768}, 2);
  EXPECT_EQ(decode(big), (std::vector<int16_t>{0x0102, -2, 32767, -32768}));
  Sound sound;
  SoundSource source;
  std::vector<uint8_t> small = test::pcm8File({0, 128, 255}, 1, 11025);
  source.bytes = small;
  ASSERT_EQ(readSound(source, sound), STATUS_OK);
  // 8-bit samples stay unsigned, one byte each, with 128 as the middle.
  EXPECT_EQ(sound.samples, (std::vector<uint8_t>{0, 128, 255}));
  EXPECT_EQ(sound.bits, 8);
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(sound.rate, 11025u << 16);
  EXPECT_EQ(sound.frames, 3u);
  EXPECT_EQ(sound.byteSize, 3u);
  EXPECT_EQ(sound.encoding, ENCODING_PCM);
  // The two header words at offsets 24 and 28 are passed through as stored.
  EXPECT_EQ(sound.headerValues[0], 0x11223344u);
  EXPECT_EQ(sound.headerValues[1], 0x55667788u);
}

TEST(SoundFile, RefusesWhatItCannotDecode) {
  auto withHeader = [](uint32_t encoding, uint16_t bits, uint16_t channels, uint32_t frames, uint32_t rate = 44100) {
    std::vector<uint8_t> f = test::soundHeader(encoding, bits, channels, frames, rate);
    if (isBlockEncoding(encoding)) test::appendBe16(f, 8);
    // Enough zero bytes for the small frame counts used here, so a refusal comes from the header
    // field under test and not from the data running out. Zero bytes are also valid blocks: width
    // 0, base 0.
    for (int i = 0; i < 64; ++i) f.push_back(0);
    return f;
  };
  auto withBlock = [](uint16_t blockFrames) {
    std::vector<uint8_t> f = test::soundHeader(ENCODING_DPM1, 16, 1, 8);
    test::appendBe16(f, blockFrames);
    for (int i = 0; i < 64; ++i) f.push_back(0);
    return f;
  };
  // 64 bytes in all: 48 of header, 2 of block length and two blocks of 3 + 4 bytes. The truncation
  // cases below cut this file: 49 splits the block length, 52 the first block's header, 55 its
  // codes, and 57 ends exactly between the blocks.
  std::vector<uint8_t> good = blockFile(ENCODING_FPCM, 1, 16, 8, {0x40, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x40, 0, 0, 0x12, 0x34, 0x56, 0x78});
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t status;
  };
  // The size that wraps is 0x40000000 frames * 2 channels * 2 bytes = 2^32, which is 0 in 32 bits.
  // It has to be caught before memory is reserved, or a tiny buffer would be filled with a huge
  // sound.
  const Case cases[] = {
      {"signature", test::soundHeader(ENCODING_PCM, 16, 1, 1, 44100, soundTag("CSF2")), STATUS_BAD_FORMAT},
      {"unknown encoding", withHeader(soundTag("ADPC"), 16, 1, 4), STATUS_BAD_FORMAT},
      {"block length 0", withBlock(0), STATUS_BAD_FORMAT},
      {"block length not a multiple of 8", withBlock(12), STATUS_BAD_FORMAT},
      {"code width 9", blockFile(ENCODING_FPCM, 1, 8, 8, {0x90, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), STATUS_BAD_FORMAT},
      {"code width 15", blockFile(ENCODING_DPM1, 1, 8, 8, {0xF0, 0, 0}), STATUS_BAD_FORMAT},
      {"rate 0", withHeader(ENCODING_PCM, 16, 1, 4, 0), STATUS_BAD_PARAMETER},
      {"no channels", withHeader(ENCODING_PCM, 16, 0, 4), STATUS_BAD_PARAMETER},
      {"no frames", withHeader(ENCODING_FPCM, 16, 1, 0), STATUS_BAD_PARAMETER},
      {"bits 0", withHeader(ENCODING_PCM, 0, 1, 4), STATUS_BAD_PARAMETER},
      {"bits 12", withHeader(ENCODING_PCM, 12, 1, 4), STATUS_BAD_PARAMETER},
      {"PCM bits 24", withHeader(ENCODING_PCM, 24, 1, 4), STATUS_BAD_PARAMETER},
      {"block codec with 8 bits", withHeader(ENCODING_FPCM, 8, 1, 4), STATUS_BAD_PARAMETER},
      {"block codec with 32 bits", withHeader(ENCODING_DPM1, 32, 1, 4), STATUS_BAD_PARAMETER},
      {"mid/side in mono", withHeader(ENCODING_DPM2, 16, 1, 4), STATUS_BAD_PARAMETER},
      {"mid/side in three channels", withHeader(ENCODING_DPM2, 16, 3, 4), STATUS_BAD_PARAMETER},
      {"256 channels", withHeader(ENCODING_PCM, 8, 256, 4), STATUS_BAD_PARAMETER},
      {"frames beyond memory", withHeader(ENCODING_PCM, 16, 2, 0xFFFFFFFF), STATUS_NO_MEMORY},
      {"byte size that wraps 32 bits", withHeader(ENCODING_FPCM, 16, 2, 0x40000000), STATUS_NO_MEMORY},
      {"empty", {}, STATUS_READ_FAILED},
      {"half a header", std::vector<uint8_t>(good.begin(), good.begin() + 30), STATUS_READ_FAILED},
      {"no block length", std::vector<uint8_t>(good.begin(), good.begin() + 49), STATUS_READ_FAILED},
      {"block header cut", std::vector<uint8_t>(good.begin(), good.begin() + 52), STATUS_READ_FAILED},
      {"codes cut", std::vector<uint8_t>(good.begin(), good.begin() + 55), STATUS_READ_FAILED},
      {"second block missing", std::vector<uint8_t>(good.begin(), good.begin() + 57), STATUS_READ_FAILED},
      {"PCM cut", std::vector<uint8_t>(test::soundHeader(ENCODING_PCM, 16, 1, 4)), STATUS_READ_FAILED},
  };
  for (const Case& k : cases) {
    Sound sound;
    SoundSource source;
    source.bytes = k.file;
    EXPECT_EQ(readSound(source, sound), k.status) << k.name;
    // A failed read hands out no partly decoded samples, even when the first block was complete.
    EXPECT_TRUE(sound.samples.empty()) << k.name;
  }
  // The uncut file decodes, so the truncated copies fail only because they are short. Code 8 stays
  // 8 here, since shift 0 makes it unsigned.
  EXPECT_EQ(decode(good), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SoundFile, ReadsThroughTheFileLayerFromTheCurrentPosition) {
  namespace fs = std::filesystem;
  fs::path path = fs::temp_directory_path() / "zev_sound_file_layer.bin";
  std::vector<uint8_t> sound = blockFile(ENCODING_FPCM, 1, 8, 8, {0x43, 0x00, 0x10, 0x78, 0x00, 0x00, 0x00});
  {
    std::ofstream out(path, std::ios::binary);
    out << "archive entries before it";
    out.write(reinterpret_cast<const char*>(sound.data()), static_cast<std::streamsize>(sound.size()));
  }
  FileHandle file = fileOpen(path.string().c_str(), FILE_READ);
  ASSERT_NE(file, INVALID_FILE);
  // 25 is the length of the text written before the sound.
  ASSERT_EQ(fileSeek(file, SEEK_FROM_START, 25), 0);
  Sound out;
  SoundSource source;
  source.file = file;
  EXPECT_EQ(readSound(source, out), STATUS_OK);
  EXPECT_EQ(samples16(out), (std::vector<int16_t>{72, -48, 16, 16, 16, 16, 16, 16}));
  // The same file read from its start is not a sound file; cut short it ends early.
  ASSERT_EQ(fileSeek(file, SEEK_FROM_START, 0), 0);
  EXPECT_EQ(readSound(source, out), STATUS_BAD_FORMAT);
  fileClose(file);
  // Keeps 52 of the sound's 57 bytes, which ends inside the first block's 3-byte header. The
  // handle is closed before the file is resized.
  fs::resize_file(path, 25 + 52);
  file = fileOpen(path.string().c_str(), FILE_READ);
  fileSeek(file, SEEK_FROM_START, 25);
  source.file = file;
  EXPECT_EQ(readSound(source, out), STATUS_READ_FAILED);
  fileClose(file);
  fs::remove(path);
}

}  // namespace
}  // namespace zev
