// The game's sound as a player hears it: the pilot's committed credit played back with the audio
// stream captured, with the music on and with it off in the settings (a replay gives the game the
// sound's answers it got when it was recorded, so both play the very same game). Effects have no
// volume control, so their recipes' levels and the music's must leave the sum headroom.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/status.h"
#include "files/file_layer.h"
#include "files/settings.h"
#include "integration/run_program.h"
#include "sfx/wav_file.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

// The first four minutes of the credit (the boot and the title included): two stages with their
// bosses, a fortress and the items, where the earlier levels saturated several times a minute.
constexpr const char* FRAMES = "14400";

struct FullScale {
  int64_t samples = 0;   // samples at +32767 or at -32767 and below
  int64_t loud = 0;      // samples above a quarter of full scale: the stream carries sound
};

FullScale capture(bool music) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "vaskel");
  Settings settings = defaultSettings();
  if (!music) settings.options &= static_cast<uint16_t>(~OPTION_MUSIC);
  EXPECT_EQ(saveSettings(dir.file("vaskel/zev.ini"), settings), 0);
  const std::string replay = std::string(ZEV_SOURCE_DIR) + "/tests/replays/credit.zrp";
  const test::RunResult r = test::runProgram(
      ZEVHEADLESS, {"--replay", replay, "--frames", FRAMES, "--wav", dir.file("game.wav")},
      {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(readWholeFile(dir.file("game.wav"), bytes, 1u << 30), 0);
  PcmAudio audio;
  EXPECT_EQ(parseWav(bytes, audio), STATUS_OK);
  FullScale f;
  for (int16_t s : audio.samples) {
    if (s >= 32767 || s <= -32767) ++f.samples;
    if (s > 8192 || s < -8192) ++f.loud;
  }
  return f;
}

TEST(GameMix, APilotGameNeverReachesFullScaleWithMusicOrWithout) {
  for (bool music : {true, false}) {
    SCOPED_TRACE(music ? "music on" : "music off");
    const FullScale f = capture(music);
    EXPECT_GT(f.loud, 1000) << "nothing to listen to";
    EXPECT_EQ(f.samples, 0) << "the mix saturates: lower the effects' peaks (content/sounds) or the music";
  }
}

}  // namespace
}  // namespace zev
