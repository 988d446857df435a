// The driver's command table and the game operations built on it.
#include <gtest/gtest.h>

#include <cstring>

#include "music/output/game_music.h"
#include "music/music_driver.h"
#include "music_fixture.h"

namespace zev {
namespace {

using test::SongBuilder;

TEST(MusicCommand, NullHandleRefusesEveryCommand) {
  // The arguments carry 8 channels and 1024 frames, which initialisation accepts, so the missing
  // handle is the sole ground for refusal.
  for (uint32_t code : {0x0u, 0x1u, 0x2u, 0x10u, 0x12u, 0x1001u, 0x2000012u, 0x10000001u, 0x7u}) {
    EXPECT_EQ(musicCommand(nullptr, code, MusicArgs{0, 0, 8, 1024}), STATUS_BAD_PARAMETER) << code;
  }
}

TEST(MusicCommand, EmptyCellAnswersOnlyCheckAndInit) {
  // A handle is the address of a driver pointer. Here the address is valid and the pointer in it
  // null, the state before initialisation and after closing.
  MusicDriver* cell = nullptr;
  EXPECT_EQ(musicCommand(&cell, MUSIC_CHECK), STATUS_OK);
  for (uint32_t code : {0x2u, 0x10u, 0x11u, 0x12u, 0x14u, 0x1Fu, 0x101u, 0x1001u, 0x100002u,
                        0x300011u, 0x2001001u, 0x10000001u, 0x10001001u}) {
    EXPECT_EQ(musicCommand(&cell, code), STATUS_BAD_PARAMETER) << std::hex << code;
  }
  EXPECT_EQ(cell, nullptr);
}

TEST(MusicCommand, InitialisationArguments) {
  struct Case {
    // Accepted channel counts run from 1 to 256, and 257 has a status of its own. A block of 1000
    // frames is refused though 16 and 1024 are accepted, so the size must fit more than a range.
    intptr_t channels, frames;
    int32_t status;
  } cases[] = {{257, 1024, STATUS_TOO_MANY_CHANNELS}, {0, 1024, STATUS_BAD_PARAMETER},
               {-1, 1024, STATUS_BAD_PARAMETER},      {256, 1000, STATUS_BAD_PARAMETER},
               {256, 0, STATUS_BAD_PARAMETER},        {256, -16, STATUS_BAD_PARAMETER},
               {1, 16, STATUS_OK},                    {256, 1024, STATUS_OK}};
  for (const Case& k : cases) {
    MusicDriver* cell = nullptr;
    EXPECT_EQ(musicCommand(&cell, MUSIC_INIT, MusicArgs{0, 0, k.channels, k.frames}), k.status)
        << k.channels << " channels, " << k.frames << " frames";
    EXPECT_EQ(cell != nullptr, k.status == STATUS_OK);
    if (cell != nullptr) {
      // The driver remembers the address of its cell, so the cell has to stay where it is while
      // the driver lives. Closing empties it.
      EXPECT_EQ(cell->handle, &cell);
      EXPECT_EQ(musicCommand(&cell, MUSIC_CLOSE), STATUS_OK);
      EXPECT_EQ(cell, nullptr);
    }
  }
}

TEST(MusicCommand, StateAfterInitialisation) {
  test::TestDriver t;
  MusicDriver& d = t.d();
  EXPECT_EQ(d.renderMode, 0);
  EXPECT_EQ(d.userVolume, 0x8000);
  EXPECT_EQ(d.requestedOrder, -1);
  EXPECT_EQ(d.fadeStep, 0x10000);
  EXPECT_EQ(t.cmd(MUSIC_GET_CHANNEL_ENABLED, 7), 1);
  // 1024 frames of two 16-bit channels take 1024 * 2 * 2 = 4096 bytes.
  EXPECT_EQ(d.blockBytes, 4096);
  EXPECT_EQ(d.blockCount, 4);
  EXPECT_EQ(t.cmd(MUSIC_IS_PLAYING), 0);
}

TEST(MusicCommand, UnknownCodesAreBadParameters) {
  test::TestDriver t;
  // These go to a live driver, so the refusal comes from the command table and not from an empty
  // cell.
  for (uint32_t code : {0x3u, 0x13u, 0x1002u, 0x100003u, 0x2001002u, 0xFFFFFFFFu}) {
    EXPECT_EQ(t.cmd(code), STATUS_BAD_PARAMETER) << std::hex << code;
  }
}

TEST(MusicCommand, SettersAndGetters) {
  test::TestDriver t;
  struct Case {
    uint32_t set, get;
    intptr_t value;
    intptr_t expected;
  } cases[] = {
      {MUSIC_SET_VOLUME, MUSIC_GET_VOLUME, 0x6000, 0x6000},
      {MUSIC_SET_FADE_STEP, MUSIC_GET_FADE_STEP, 0, 0},
      {MUSIC_SET_TUNING, MUSIC_GET_TUNING, 444 * 65536, 444 * 65536},
      {MUSIC_SET_TEMPO_SCALE, MUSIC_GET_TEMPO_SCALE, 100 * 65536, 100 * 65536},
      {MUSIC_SET_TEMPO_SCALE, MUSIC_GET_TEMPO_SCALE, 0, 1},  // 0 becomes 1, not 0
      {MUSIC_SET_HOST_VALUE, MUSIC_GET_HOST_VALUE, -12345, -12345},
      {MUSIC_SET_HOST_VALUE_2, MUSIC_GET_HOST_VALUE_2, 0x12345, 0x2345},  // 16 bits
      {MUSIC_SET_RENDER_MODE, MUSIC_GET_RENDER_MODE, 0x10003, 3},
      {MUSIC_SET_CAPTURE, MUSIC_GET_CAPTURE, 1, 1},
  };
  // The rows run in order on one driver and their settings stay in force, which the checks after
  // the loop rely on. Values kept in 16 bits lose their upper part: 0x10003 reads back as 3.
  for (const Case& k : cases) {
    EXPECT_EQ(t.cmd(k.set, k.value), STATUS_OK) << std::hex << k.set;
    EXPECT_EQ(t.cmd(k.get), k.expected) << std::hex << k.get;
  }
  // Setting the render mode also selects the renderer that belongs to it.
  EXPECT_EQ(t.d().renderPlain, plainRenderer(3));
  EXPECT_EQ(t.d().masterVolume, 0) << "not opened: the fade level is still 0";
}

TEST(MusicCommand, TempoScaleOfZeroBecomesOneAndTempoZeroBecomes125) {
  test::TestDriver t;
  // The zero is written straight into the field, to show that setting the tempo scale also repairs
  // the tempo and leaves a tick at least one sample long.
  t.d().tempo = 0;
  t.cmd(MUSIC_SET_TEMPO_SCALE, 0);
  EXPECT_EQ(t.d().tempoScale, 1);
  EXPECT_EQ(t.d().tempo, 125);
  EXPECT_GE(t.d().samplesPerTick, 1u);
}

TEST(MusicCommand, ChannelEnableWords) {
  test::TestDriver t(4);
  // The low 16 bits of 0x10000 are zero, so the channel is switched off. 0x8001 below comes back
  // unchanged, without sign extension.
  EXPECT_EQ(t.cmd(MUSIC_SET_CHANNEL_ENABLED, 2, 0x10000), STATUS_OK);
  EXPECT_EQ(t.cmd(MUSIC_GET_CHANNEL_ENABLED, 2), 0) << "16 bits";
  t.cmd(MUSIC_SET_CHANNEL_ENABLED, 2, 0x8001);
  EXPECT_EQ(t.cmd(MUSIC_GET_CHANNEL_ENABLED, 2), 0x8001);
  // Channel 4 is one past the end of a four-channel driver: setting it is accepted without effect,
  // and reading it or channel -1 gives 0.
  EXPECT_EQ(t.cmd(MUSIC_SET_CHANNEL_ENABLED, 4, 0), STATUS_OK);
  EXPECT_EQ(t.cmd(MUSIC_GET_CHANNEL_ENABLED, 4), 0);
  EXPECT_EQ(t.cmd(MUSIC_GET_CHANNEL_ENABLED, -1), 0);
  t.cmd(MUSIC_RESET);
  EXPECT_EQ(t.cmd(MUSIC_GET_CHANNEL_ENABLED, 2), 1);
}

SongBuilder toneSong() {
  SongBuilder b;
  std::vector<int16_t> saw(100);
  // The wave climbs from -10000 to 9800 in steps of 200 and loops over its whole length, so the
  // voices go on sounding through the blocks the tests render.
  for (int32_t i = 0; i < 100; ++i) saw[i] = static_cast<int16_t>(i * 200 - 10000);
  b.sample(0, saw, LOOP_FORWARD, 0, 100);
  b.instrument(0, 0);
  std::vector<test::Event> events;
  for (int32_t ch = 0; ch < 3; ++ch) {
    events.push_back({0, ch, 0x821, 0});
    events.push_back({0, ch, 0x811, 0});
    events.push_back({0, ch, 0xA01, 3});
  }
  // This event on row 127 keeps the pattern going far beyond the few blocks rendered.
  events.push_back({0x7F00, 0, 0, 0});
  b.pattern(0, events);
  // Two positions with the same pattern leave a position 1 that can be requested.
  b.order({0, 0});
  return b;
}

TEST(MusicCommand, VoiceCountsAndThePeak) {
  test::TestDriver t(4);
  ASSERT_EQ(t.play(toneSong()), STATUS_OK);
  t.render(1024);
  EXPECT_EQ(t.cmd(MUSIC_VOICES_IN_USE), 3);
  EXPECT_EQ(t.cmd(MUSIC_TAKE_VOICES_PEAK), 3);
  // Taking the peak clears it to -1, so the next block starts a new measurement. The 2 below would
  // otherwise still be the old 3.
  EXPECT_EQ(t.cmd(MUSIC_VOICES_PEAK), -1);
  t.cmd(MUSIC_SET_CHANNEL_ENABLED, 1, 0);
  t.render(1024);
  EXPECT_EQ(t.cmd(MUSIC_VOICES_PEAK), 2);
}

TEST(MusicCommand, CaptureCopiesTheNextBlockOnce) {
  test::TestDriver t(4);
  ASSERT_EQ(t.play(toneSong()), STATUS_OK);
  t.cmd(MUSIC_SET_CAPTURE, 1);
  std::vector<int16_t> block = t.render(1024);
  auto* capture = reinterpret_cast<const int16_t*>(t.cmd(MUSIC_CAPTURE_BUFFER));
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(std::memcmp(capture, block.data(), block.size() * 2), 0);
  // The switch goes from 1 to -1 once a block has been copied, and the buffer stays readable after
  // that.
  EXPECT_EQ(t.cmd(MUSIC_GET_CAPTURE), -1);
  t.render(1024);
  EXPECT_EQ(std::memcmp(capture, block.data(), block.size() * 2), 0) << "one block only";
}

TEST(MusicCommand, SecondsPlayedAndOrderPosition) {
  test::TestDriver t(4);
  ASSERT_EQ(t.play(toneSong()), STATUS_OK);
  // 215 blocks of 1024 frames at 44100 are about 4.99 seconds, so the expected 5 rests on counting
  // a whole 43 blocks to the second.
  t.d().blocksPlayed = 43 * 5;
  EXPECT_EQ(t.cmd(MUSIC_SECONDS_PLAYED), 5);
  t.cmd(MUSIC_REQUEST_ORDER, 1);
  // A request is only noted when made; the position moves when the next samples are rendered.
  EXPECT_EQ(t.cmd(MUSIC_ORDER_POSITION), 0);
  t.render(16);
  EXPECT_EQ(t.cmd(MUSIC_ORDER_POSITION), 1);
}

TEST(MusicCommand, ResetAndAttachLeaveTheDriverClosed) {
  for (uint32_t code : {MUSIC_RESET, MUSIC_ATTACH}) {
    test::TestDriver t(4);
    ASSERT_EQ(t.play(toneSong()), STATUS_OK);
    t.d().userVolume = 5;
    ASSERT_EQ(t.cmd(code, reinterpret_cast<intptr_t>(t.song)), STATUS_OK);
    EXPECT_EQ(t.cmd(MUSIC_IS_PLAYING), 0);
    EXPECT_EQ(t.cmd(MUSIC_START), STATUS_NOT_OPEN);
    // Reset puts the volume back to its initial value, while attaching a song keeps the player's
    // setting.
    EXPECT_EQ(t.d().userVolume, code == MUSIC_RESET ? 0x8000 : 5);
    // Opening works again without a further attach, and only then is the start accepted.
    EXPECT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_OK);
    EXPECT_EQ(t.cmd(MUSIC_START), STATUS_OK);
  }
}

TEST(MusicCommand, VersionAndTexts) {
  test::TestDriver t;
  // The top bit is set, so the version comes back as a negative 32-bit number.
  EXPECT_EQ(t.cmd(MUSIC_VERSION), static_cast<int32_t>(0x8000000Bu));
  auto* name = reinterpret_cast<const char*>(t.cmd(MUSIC_NAME));
  auto* maker = reinterpret_cast<const char*>(t.cmd(MUSIC_MAKER));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(maker, nullptr);
  EXPECT_GT(std::strlen(name), 0u);
  EXPECT_GT(std::strlen(maker), 0u);
}

// A song of four tunes: 0 silence at position 1, 1 and 2 at positions 2 and 3.
SongBuilder tuneSong() {
  SongBuilder b;
  // Each entry ends up as a start position one higher, so 0, 1, 2 become 1, 2, 3. A tune without
  // an entry has start 0.
  b.index = {0, 1, 2};
  b.sample(0, std::vector<int16_t>(100, 12000), LOOP_FORWARD, 0, 100);
  b.instrument(0, 0);
  // The second event sends play to position 1. Positions 0 and 1 both hold this pattern, so the
  // boot piece passes into tune 0, which then repeats in silence.
  b.pattern(0, {{0, 0, 0, 0}, {1, 0, 0x111, 1}});
  b.pattern(1, {{0, 0, 0x821, 0}, {0, 0, 0x811, 0}, {0, 0, 0xA01, 3}, {0, 0, 0x119, 2},
                {256, 0, 0, 0}});
  b.order({0, 0, 1, 1});
  return b;
}

// The order of members matters: the folder must exist before path is initialised from it, and the
// device is declared before the music that uses it.
struct GameFixture {
  MemoryRingDevice device;
  GameMusic music;
  test::TempFolder folder;
  std::string path;

  explicit GameFixture(const SongBuilder& b) : path(folder.write("zev.ixm", b.bytes())) {
    EXPECT_EQ(initMusic(music, nullptr, soundDevice(device)), STATUS_OK);
    // The ring operations are replaced before a test starts any music, so the stream runs on the
    // memory device.
    setMusicRingOps(*music.driverCell, &MEMORY_RING);
  }
  // The music is closed here, while the device and the song's folder still exist, as members are
  // destroyed only after this body.
  ~GameFixture() { closeGameMusic(music); }
  MusicDriver& d() { return *music.driverCell; }
};

TEST(GameMusic, BootSequencePlaysPositionZeroAudibly) {
  GameFixture g(tuneSong());
  EXPECT_TRUE(g.music.musicOpen);
  ASSERT_EQ(loadSongFile(g.music, g.path.c_str()), STATUS_OK);
  EXPECT_EQ(g.music.songStart[0], 1);
  EXPECT_EQ(g.music.songStart[2], 3);
  EXPECT_EQ(g.music.songStart[3], 0);
  ASSERT_EQ(startGameMusic(g.music, DEFAULT_TUNING, DEFAULT_TEMPO, true), STATUS_OK);
  EXPECT_TRUE(g.music.song->ready);
  EXPECT_EQ(g.d().tuning, 444 * 65536);
  EXPECT_EQ(g.d().tempoScale, 100 * 65536);
  EXPECT_EQ(g.d().fadeStep, 0);
  EXPECT_EQ(g.d().userVolume, AUDIBLE_VOLUME);
  EXPECT_EQ(g.d().playing, 1);
  // The answers fall from 2 to 0 over pumps made back to back. A stopped or closed game answers 0
  // from the first pump.
  EXPECT_EQ(pumpMusic(g.music), 2);
  EXPECT_EQ(pumpMusic(g.music), 1);
  EXPECT_EQ(pumpMusic(g.music), 0);
}

TEST(GameMusic, MusicSwitchedOffStaysStopped) {
  GameFixture g(tuneSong());
  ASSERT_EQ(loadSongFile(g.music, g.path.c_str()), STATUS_OK);
  // With false the song is still loaded and opened and the call succeeds; only playing is left
  // out.
  ASSERT_EQ(startGameMusic(g.music, DEFAULT_TUNING, DEFAULT_TEMPO, false), STATUS_OK);
  EXPECT_EQ(g.d().playing, 0);
  EXPECT_EQ(pumpMusic(g.music), 0);
  playSong(g.music, 1);
  EXPECT_EQ(isSongPlaying(g.music, 1), 0) << "nothing moves the order position";
}

TEST(GameMusic, TunesAreRequestedAndRecognisedByTheirStart) {
  GameFixture g(tuneSong());
  ASSERT_EQ(loadSongFile(g.music, g.path.c_str()), STATUS_OK);
  ASSERT_EQ(startGameMusic(g.music, DEFAULT_TUNING, DEFAULT_TEMPO, true), STATUS_OK);
  EXPECT_EQ(isSongPlaying(g.music, 0), 0) << "position 0 is the boot piece";
  pumpMusic(g.music);
  EXPECT_EQ(isSongPlaying(g.music, 0), 1) << "which went on into tune 0";
  playSong(g.music, 2);
  EXPECT_EQ(g.d().requestedOrder, 3);
  // Rendering a block directly carries out the request without waiting for the device. The buffer
  // holds 1024 frames of two samples.
  renderBlock(g.d(), std::vector<int16_t>(2048).data(), 1024);
  EXPECT_EQ(isSongPlaying(g.music, 2), 1);
  EXPECT_EQ(isSongPlaying(g.music, 1), 0);
  playSong(g.music, 14);  // outside 0..13 plays tune 0
  EXPECT_EQ(g.d().requestedOrder, 1);
  playSong(g.music, -3);
  EXPECT_EQ(g.d().requestedOrder, 1);
  // A number out of range is taken as tune 0 when asking too, so asking agrees with playing.
  EXPECT_EQ(isSongPlaying(g.music, 99), isSongPlaying(g.music, 0));
  playSong(g.music, 5);  // the file has no tune 5: position 0, ignored
  EXPECT_EQ(g.d().requestedOrder, 0);
}

TEST(GameMusic, AudibilityTuningAndTempo) {
  GameFixture g(tuneSong());
  setMusicAudible(g.music, 0);
  EXPECT_EQ(g.d().userVolume, 0);
  // The argument is a switch, not a level: 7 gives the same volume as any other nonzero value
  // should.
  setMusicAudible(g.music, 7);
  EXPECT_EQ(g.d().userVolume, 0x6000);
  setTuningAndTempo(g.music, 440, 150);
  EXPECT_EQ(g.d().tuning, 440 * 65536);
  EXPECT_EQ(g.d().tempoScale, 150 * 65536);
  // Zero selects the defaults of 444 and 100 here, unlike the driver's own tempo command, which
  // turns 0 into 1.
  setTuningAndTempo(g.music, 0, 0);
  EXPECT_EQ(g.d().tuning, 444 * 65536);
  EXPECT_EQ(g.d().tempoScale, 100 * 65536);
}

TEST(GameMusic, FailedStepsLeaveTheGameSilentButSafe) {
  GameMusic music;
  EXPECT_EQ(initMusic(music, nullptr, nullptr), STATUS_OK) << "the driver's own stream";
  closeGameMusic(music);
  // Closing clears the handle, so the calls below reach a null handle and have to answer 0 or do
  // nothing.
  EXPECT_EQ(musicHandle(music), nullptr);
  EXPECT_EQ(pumpMusic(music), 0);
  playSong(music, 1);  // commands on a forgotten handle do nothing
  EXPECT_EQ(isSongPlaying(music, 1), 0);

  GameFixture g(tuneSong());
  EXPECT_NE(loadSongFile(g.music, "/nonexistent/zev.ixm"), STATUS_OK);
  EXPECT_EQ(g.music.song, nullptr);
  // The failed load leaves the music open, and the same object can load another file.
  ASSERT_EQ(loadSongFile(g.music, g.path.c_str()), STATUS_OK);
  g.device.refuseNext = true;
  EXPECT_EQ(startGameMusic(g.music, DEFAULT_TUNING, DEFAULT_TEMPO, true), STATUS_FAILED);
  // After a refused start neither the game nor the driver points to the song any longer, and the
  // pump finds nothing to play.
  EXPECT_EQ(g.music.song, nullptr);
  EXPECT_EQ(g.d().song, nullptr);
  EXPECT_EQ(pumpMusic(g.music), 0);
}

}  // namespace
}  // namespace zev
