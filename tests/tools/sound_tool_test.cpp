/*
 * Covers sound effects from a text recipe to samples, and from a WAV file to the packed format and
 * back. The synthesizer tests parse a recipe and measure the samples for length, loudness, silence
 * and pitch, with pitch found by counting zero crossings. The command tests go through files in a
 * folder of their own, where synth makes the WAV that encode packs and decode restores. Error
 * cases look at messages or exit codes and at whether an output file was left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sfx/sound_file.h"
#include "sfx/wav_file.h"
#include "tools/data/commands.h"
#include "tools/data/sfx_synth.h"

namespace zev::data {
namespace {

namespace fs = std::filesystem;

// A bad recipe is recorded as a failure with its message, but the function still returns, so the
// caller's later checks may fail as well.
SynthRecipe recipe(const std::string& text) {
  SynthRecipe r;
  std::string error;
  EXPECT_TRUE(parseRecipe(text, r, error)) << error;
  return r;
}

// Upward zero crossings between two frames: the pitch, counted.
int crossings(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
  // Counts each step from a negative sample to one that is zero or above, once per period for a
  // plain wave. The end is exclusive and is clipped to the number of samples.
  int n = 0;
  for (std::size_t i = from + 1; i < to && i < s.size(); ++i) n += s[i - 1] < 0 && s[i] >= 0;
  return n;
}

TEST(SfxSynth, RefusesBadRecipesNamingTheLine) {
  // Mistakes tied to one setting are expected with their line; those that show only in the whole
  // recipe, such as 50 + 20 = 70 seconds against the limit of 60, are given without one. "3OO" is
  // spelled with letters, and "nan" needs refusing because common number parsers accept it.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"wave sine\nhold 0.1\nfreqency 300\n", "line 3: unknown setting 'freqency'"},
      {"wave sine\nfreq 3OO\n", "line 2: '3OO' is not a number"},
      {"wave organ\n", "line 1: unknown wave 'organ'"},
      {"freq 30000\n", "line 1: '30000' for 'freq' is outside"},
      {"vibrato 0.5\n", "line 1: wrong number of values for 'vibrato'"},
      {"# nothing but a comment\nrate 22050\n", "the recipe has no voice"},
      {"voice\nhold 0\n", "the recipe lasts no time"},
      {"voice x\n", "line 1: 'voice' takes no values"},
      {"freq_min 500\nfreq_max 100\n", "freq_min is above freq_max"},
      {"hold 50\nrelease 20\n", "more than 60 seconds"},
      {"bits 0\nhold 1\n", "line 1: '0' for 'bits' is outside"},
      {"notes 0.1\n", "line 1: wrong number of values for 'notes'"},
      {"freq nan\n", "line 1: 'nan' is not a number"},
  };
  for (const auto& k : cases) {
    SynthRecipe r;
    std::string error;
    EXPECT_FALSE(parseRecipe(k.text, r, error)) << k.text;
    EXPECT_NE(error.find(k.message), std::string::npos) << "got: " << error;
  }
}

TEST(SfxSynth, LengthRateResolutionAndPeak) {
  // Attack, decay, hold and release add up to 0.01 + 0.02 + 0.03 + 0.04 = 0.1 s, which at 22050
  // frames a second is 2205 samples. Sustain is a level and adds no time.
  PcmAudio a = synthesize(recipe(
      "rate 22050\nbits 8\npeak 0.5\nwave saw\nfreq 300\nattack 0.01\ndecay 0.02\nsustain 0.5\nhold 0.03\n"
      "release 0.04\n"));
  EXPECT_EQ(a.rate, 22050u);
  EXPECT_EQ(a.channels, 1);
  EXPECT_EQ(a.samples.size(), 2205u);
  int largest = 0;
  for (int16_t s : a.samples) {
    // Samples keep their 16-bit scale, so 8-bit resolution means steps of 256.
    ASSERT_EQ(s % 256, 0) << "8-bit resolution";
    largest = std::max(largest, std::abs(int{s}));
  }
  // Half of 32768 is 16384; one step of 256 is allowed for rounding.
  EXPECT_NEAR(largest, 16384, 256);
  EXPECT_EQ(a.samples.back(), 0) << "the release ends in silence";
  // With no rate given, 0.5 s is 22050 samples, so the default is 44100. The sound itself takes
  // 0.1 s or 4410 samples, and the check for padding starts a little later, at 4500.
  PcmAudio longer = synthesize(recipe("length 0.5\nwave sine\nhold 0.1\n"));
  EXPECT_EQ(longer.samples.size(), 22050u);
  for (std::size_t i = 4500; i < longer.samples.size(); ++i) ASSERT_EQ(longer.samples[i], 0);
}

TEST(SfxSynth, DeterministicNoiseFromItsSeed) {
  const std::string noise = "wave noise\nfreq 2000\nhold 0.05\n";
  PcmAudio a = synthesize(recipe(noise));
  PcmAudio b = synthesize(recipe(noise));
  // The seed line is the sole difference between the recipes, so the change in samples must come
  // from it.
  PcmAudio c = synthesize(recipe("seed 7\n" + noise));
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_NE(a.samples, c.samples);
}

TEST(SfxSynth, PitchFollowsSlideNotesAndArpeggio) {
  // 441 Hz for 1 s: 441 periods.
  PcmAudio steady = synthesize(recipe("wave sine\nfreq 441\nhold 1\n"));
  EXPECT_NEAR(crossings(steady.samples, 0, 44100), 441, 2);
  // One octave up per second: the second half holds about twice as many periods as the first.
  PcmAudio slide = synthesize(recipe("wave triangle\nfreq 200\nslide 1\nhold 1\n"));
  int first = crossings(slide.samples, 0, 22050), second = crossings(slide.samples, 22050, 44100);
  // The pitch after t seconds is 200 * 2^t, so at any moment of the second half it is 2^0.5 times
  // what it was half a second earlier. The counts therefore stand in the ratio 1.41, about 169 to
  // 120.
  EXPECT_NEAR(static_cast<double>(second) / first, std::sqrt(2.0), 0.1);
  // Notes: 0, 12 and 7 semitones over 0.1 s each.
  PcmAudio notes = synthesize(recipe("wave square\nfreq 400\nnotes 0.1 0 12 7\nhold 0.3\n"));
  // 400 Hz for 0.1 s gives 40 periods. Twelve semitones double that to 80, and seven multiply it
  // by 2^(7/12), giving about 60. The tolerance of 2 covers periods cut at the borders.
  EXPECT_NEAR(crossings(notes.samples, 0, 4410), 40, 2);
  EXPECT_NEAR(crossings(notes.samples, 4410, 8820), 80, 2);
  EXPECT_NEAR(crossings(notes.samples, 8820, 13230), 40 * std::exp2(7.0 / 12), 2);
  PcmAudio arp = synthesize(recipe("wave sine\nfreq 300\narp 0.1 2\nhold 0.2\n"));
  // After 0.1 s the arpeggio multiplies the pitch by 2, so 600 Hz over the second 0.1 s gives 60
  // periods.
  EXPECT_NEAR(crossings(arp.samples, 4410, 8820), 60, 2);
  // Two voices, the second delayed, mix into one sound as long as the later one.
  PcmAudio two = synthesize(recipe("voice\nwave sine\nhold 0.1\nvoice\nwave noise\ndelay 0.2\nhold 0.1\n"));
  // The later voice ends at 0.2 + 0.1 = 0.3 s, or 13230 samples. Sample 6615 is at 0.15 s, after
  // the first voice has ended and before the second starts.
  EXPECT_EQ(two.samples.size(), 13230u);
  EXPECT_EQ(two.samples[6615], 0) << "nothing sounds between the voices";
}

class SoundCommand : public testing::Test {
 protected:
  // The test's name is part of the folder name, so tests of this fixture don't share files.
  // Removing the folder first clears what an interrupted run may have left.
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("zev_sound_command_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string path(const char* name) { return (folder / name).string(); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // command opens the file.
  void write(const char* name, const std::string& text) { std::ofstream(folder / name) << text; }
  // Opened as binary so that no bytes are translated. A file that can't be opened gives an empty
  // vector, which the parser or size check then has to catch.
  std::vector<uint8_t> read(const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path folder;
};

TEST_F(SoundCommand, SynthEncodeDecodeRoundTrip) {
  write("tick.txt", "bits 10\npeak 0.8\nwave triangle\nfreq 1200\nslide -4\nattack 0.001\nhold 0.005\nrelease 0.008\n");
  ASSERT_EQ(soundCommand({"synth", path("tick.txt"), path("tick.wav")}), 0);
  for (const char* encoding : {"auto", "PCM_", "FPCM", "fPCM", "DPM1"}) {
    SCOPED_TRACE(encoding);
    ASSERT_EQ(soundCommand({"encode", path("tick.wav"), path("tick.csf"), "--encoding", encoding}), 0);
    ASSERT_EQ(soundCommand({"decode", path("tick.csf"), path("back.wav")}), 0);
    PcmAudio source, back;
    ASSERT_EQ(parseWav(read("tick.wav"), source), 0);
    ASSERT_EQ(parseWav(read("back.wav"), back), 0);
    // Exact samples are required for these two encodings. For the other three the test asks for
    // the same length and rate but makes no claim about the sample values.
    if (std::string(encoding) == "auto" || std::string(encoding) == "PCM_") {
      EXPECT_EQ(back.samples, source.samples);
    }
    EXPECT_EQ(back.samples.size(), source.samples.size());
    EXPECT_EQ(back.rate, source.rate);
  }
  ASSERT_EQ(soundCommand({"encode", path("tick.wav"), path("small.csf"), "--block", "64"}), 0);
  EXPECT_LT(read("small.csf").size(), read("tick.wav").size() / 2) << "a smooth 10-bit wave packs into fewer bytes";
  EXPECT_EQ(soundCommand({"info", path("small.csf")}), 0);
}

TEST_F(SoundCommand, ErrorsAndUsage) {
  write("not.wav", "this is text, not sound");
  write("bad.txt", "wave sine\nfreq loud\n");
  // Code 2 is for arguments that don't fit the command, 1 for work that failed. The block size of
  // 12 gives 2 although not.wav would give 1, so that option has to be checked before the input is
  // read.
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 2},
      {{"play"}, 2},
      {{"encode", path("not.wav")}, 2},
      {{"encode", path("not.wav"), path("o.csf")}, 1},
      {{"encode", path("missing.wav"), path("o.csf")}, 1},
      {{"encode", path("not.wav"), path("o.csf"), "--block", "12"}, 2},
      {{"encode", path("not.wav"), path("o.csf"), "--encoding", "MP3_"}, 1},
      {{"decode", path("not.wav"), path("o.wav")}, 1},
      {{"synth", path("bad.txt"), path("o.wav")}, 1},
      {{"synth", path("bad.txt")}, 2},
  };
  for (const auto& k : cases) EXPECT_EQ(soundCommand(k.args), k.code) << (k.args.empty() ? "" : k.args[0]);
  // Checked after the whole table has run, so none of the failed commands may have left an output
  // behind.
  EXPECT_FALSE(fs::exists(folder / "o.csf"));
  EXPECT_FALSE(fs::exists(folder / "o.wav"));
}

}  // namespace
}  // namespace zev::data
