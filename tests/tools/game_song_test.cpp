// The game's song file as the build makes it: the rules the game relies on, where each tune
// starts and where it goes, and how every tune sounds through the driver started the way the game
// starts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "music/output/game_music.h"
#include "music/output/music_command.h"
#include "music/music_driver.h"
#include "music/output/memory_ring.h"
#include "music/song.h"
#include "support/temp_dir.h"
#include "tools/command_runner.h"
#include "tools/data/song_check.h"
#include "tools/data/song_render.h"

namespace zev::data {
namespace {

constexpr int32_t TUNES = 14;
constexpr double RATE = 44100.0;

std::string songPath() { return std::string(ZEV_BINARY_DIR) + "/" + SONG_FILE_NAME; }

// A file that cannot be opened gives an empty vector here rather than a failure; the trouble shows
// later, when SetUp finds no song loaded.
std::vector<uint8_t> songBytes() {
  std::ifstream in(songPath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Full scale, 1.0, is 0 dB and half of it about -6 dB. A level of zero has no logarithm, so -200
// stands in and keeps the comparisons finite.
double decibels(double level) { return level > 0 ? 20.0 * std::log10(level) : -200.0; }

// Peak and RMS of interleaved frames from..to (in frames), as fractions of full scale.
struct Level {
  // All three are fractions of 32768; dc is the mean of the signed samples, so it shows a wave
  // that sits off centre.
  double peak = 0, rms = 0, dc = 0;
  int32_t clippedRun = 0;  // longest run of full-scale values on one side
};

// Both bounds count stereo frames, while the vector holds two samples per frame. An end past the
// buffer is pulled back to it, and an empty range returns all zeros, which decibels() turns into
// -200.
Level levelOf(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
  Level l;
  to = std::min(to, s.size() / 2);
  if (to <= from) return l;
  double sum = 0, squares = 0;
  int32_t run[2] = {0, 0};
  for (std::size_t i = from * 2; i < to * 2; ++i) {
    const int32_t v = s[i];
    l.peak = std::max(l.peak, std::abs(v) / 32768.0);
    sum += v;
    squares += double(v) * v;
    // Samples alternate between the two channels, so the low bit of the index picks the channel
    // whose run grows; one value below 32767 sets that run back to zero.
    int32_t& r = run[i & 1];
    r = std::abs(v) >= 32767 ? r + 1 : 0;
    l.clippedRun = std::max(l.clippedRun, r);
  }
  const double n = double(to - from) * 2;
  l.rms = std::sqrt(squares / n) / 32768.0;
  l.dc = sum / n / 32768.0;
  return l;
}

// Nothing at all to listen to does not count as silence.
bool allSilent(const std::vector<int16_t>& s, std::size_t fromFrame) {
  if (s.size() <= fromFrame * 2) return false;
  for (std::size_t i = fromFrame * 2; i < s.size(); ++i) {
    if (s[i] != 0) return false;
  }
  return true;
}

// A failed render is reported by the EXPECT but does not stop the caller, which gets whatever
// frames were filled in. An empty result cannot pass as silence, because allSilent refuses it.
std::vector<int16_t> render(int32_t tune, double seconds) {
  std::vector<int16_t> frames;
  std::string message;
  RenderOptions options;
  options.tune = tune;
  options.seconds = seconds;
  EXPECT_EQ(renderSongFile(songPath(), options, frames, message), STATUS_OK) << message;
  return frames;
}

// The game's music on a memory ring, pumped block by block the way the frame presentation does,
// keeping what would be heard.
class Player {
 public:
  Player() {
    if (initMusic(music_, nullptr, soundDevice(device_)) != STATUS_OK) return;
    setMusicRingOps(*music_.driverCell, &MEMORY_RING);
    if (loadSongFile(music_, songPath().c_str()) != STATUS_OK) return;
    if (startGameMusic(music_, DEFAULT_TUNING, DEFAULT_TEMPO, true) != STATUS_OK) return;
    ring_ = device_.last;
  }
  ~Player() { closeGameMusic(music_); }
  bool ready() const { return ring_ != nullptr; }

  void play(int32_t tune) { playSong(music_, tune); }
  bool on(int32_t tune) { return isSongPlaying(music_, tune) == 1; }
  int32_t position() { return static_cast<int32_t>(musicCommand(musicHandle(music_), MUSIC_ORDER_POSITION)); }
  // The driver's fading flag is what serves as the mark of a first jump back.
  bool looped() const { return music_.driverCell->fading; }
  // Time is counted from the bytes heard, four to a stereo frame of 16-bit samples. It moves only
  // in block(), so every time measured here is a whole number of blocks.
  double seconds() const { return double(heard_.size()) / 4 / RATE; }
  std::size_t frames() const { return heard_.size() / 4; }

  // Pumps the music, a second time only if the first call returns non-zero, then moves one block
  // of bytes from the ring to the end of heard_. Tests advance time by calling this in a loop.
  void block() {
    if (pumpMusic(music_) != 0) pumpMusic(music_);
    if (playMemoryRing(*ring_, GAME_MUSIC_BLOCK_FRAMES * 4, &heard_) == 0) {
      // A stream that stopped: time still passes, as silence.
      if (!stalled_) ADD_FAILURE() << "the music stream stopped";
      // The failure is reported once per player, however many blocks come back empty. The silence
      // added below keeps seconds() growing, so loops that wait for a time still end.
      stalled_ = true;
      heard_.resize(heard_.size() + GAME_MUSIC_BLOCK_FRAMES * 4, 0);
    }
  }
  // The heard frames from the given frame on.
  std::vector<int16_t> heardFrom(std::size_t frame) const {
    // A frame at or past the end gives an empty vector, which allSilent treats as a failure; a
    // test must play on long enough to have something to check.
    std::vector<int16_t> out;
    if (frame * 4 >= heard_.size()) return out;
    out.resize((heard_.size() - frame * 4) / 2);
    std::memcpy(out.data(), heard_.data() + frame * 4, out.size() * 2);
    return out;
  }

 private:
  MemoryRingDevice device_;  // before the music, which releases its ring on it
  GameMusic music_;
  MemoryRing* ring_ = nullptr;
  std::vector<uint8_t> heard_;
  bool stalled_ = false;
};

// Seconds from the request until the tune first jumps back, to its own start or into its loop:
// the driver marks the song as looped then.
double firstLoopSeconds(int32_t tune) {
  // The answer is late by up to one block, since the mark is looked at between blocks. Both a
  // player that is not ready and a tune with no jump within 120 seconds give -1, which fails the
  // caller's lower limit.
  Player p;
  if (!p.ready()) return -1;
  p.play(tune);
  while (!p.looped() && p.seconds() < 120) p.block();
  return p.looped() ? p.seconds() : -1;
}

// Seconds from the request until the tune reaches the given order position (at once for the
// position it starts on), to within a block.
double secondsUntil(int32_t tune, int32_t position) {
  Player p;
  if (!p.ready()) return -1;
  p.play(tune);
  p.block();
  while (p.position() != position && p.seconds() < 120) p.block();
  return p.position() == position ? p.seconds() - GAME_MUSIC_BLOCK_FRAMES / RATE : -1;
}

class GameSong : public ::testing::Test {
 protected:
  // The song is parsed once and shared by all tests of the suite, so they must only read it. A
  // failed load leaves song_ null and the starts at zero.
  static void SetUpTestSuite() {
    bytes_ = new std::vector<uint8_t>(songBytes());
    int32_t starts[SONG_START_COUNT] = {};
    // The loader fills SONG_START_COUNT entries, so it gets an array of that size; only the first
    // TUNES of them are kept.
    if (loadSongBytes(*bytes_, &song_, starts) == STATUS_OK) std::copy(starts, starts + TUNES, start_);
  }
  static void TearDownTestSuite() {
    freeSong(song_);
    song_ = nullptr;
    delete bytes_;
    bytes_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so the tests can use song_ without
  // checking it.
  void SetUp() override { ASSERT_NE(song_, nullptr) << "cannot load " << songPath(); }

  // If position 5 leads to 6, 6 to 7 and 7 back to 6, the path is 5, 6, 7 and loopsTo is 6. A
  // loopsTo equal to the first position means the whole path repeats.
  struct Walk {
    std::vector<int32_t> path;  // positions in the order they play
    int32_t loopsTo = -1;       // the position the walk comes back to
  };
  // Follows each pattern's move from a position until a position repeats.
  static Walk walk(int32_t from) {
    Walk w;
    // Position and entry are remembered together, because the exit of a pattern is worked out from
    // both: the same position entered elsewhere may lead somewhere else.
    std::set<std::pair<int32_t, int32_t>> seen;
    int32_t position = from, entry = 0;
    while (position >= 0 && position < song_->orderLength && seen.insert({position, entry}).second) {
      w.path.push_back(position);
      const PatternExit e = patternExit(patternAtOrder(*song_, position), position, entry);
      // A pattern without a move leaves loopsTo at -1, which the shape test reads as the end of
      // the song.
      if (e.kind == PatternExit::RunsOut) return w;
      position = e.target;
      entry = e.entry;
    }
    w.loopsTo = position;
    return w;
  }
  static bool visits(const Walk& w, int32_t position) {
    return std::find(w.path.begin(), w.path.end(), position) != w.path.end();
  }

  static std::vector<uint8_t>* bytes_;
  static Song* song_;
  static int32_t start_[TUNES];
};

std::vector<uint8_t>* GameSong::bytes_ = nullptr;
Song* GameSong::song_ = nullptr;
int32_t GameSong::start_[TUNES] = {};

TEST_F(GameSong, LoadsThroughTheGamesLoaderWithEveryTuneInside) {
  Song* song = nullptr;
  int32_t starts[SONG_START_COUNT] = {};
  ASSERT_EQ(loadSongFile(songPath().c_str(), &song, starts), STATUS_OK);
  EXPECT_GE(readBe32(bytes_->data()), uint32_t(TUNES));
  for (int32_t n = 0; n < TUNES; ++n) {
    EXPECT_GE(starts[n], 1) << "tune " << n << " would start at the boot's position";
    EXPECT_LT(starts[n], song->orderLength) << "tune " << n;
  }
  freeSong(song);
}

TEST_F(GameSong, PassesTheSongCheckWithoutErrorsOrWarnings) {
  const SongCheck check = checkSongFile(*bytes_, true);
  // The lines of the check are joined so that a failure prints the whole report and not just a
  // count.
  std::string report;
  for (const std::string& line : check.lines) report += line + "\n";
  EXPECT_EQ(check.errors, 0) << report;
  EXPECT_EQ(check.warnings, 0) << report;
}

enum class Shape { Silence, Loops, LeadsIn, EndsInSilence };
struct TuneShape {
  int32_t tune;
  Shape shape;
  int32_t into;  // LeadsIn: the tune whose loop follows, -1 for a loop of its own
};
const TuneShape SHAPES[] = {
    {0, Shape::Silence, -1},   {1, Shape::LeadsIn, -1},        {2, Shape::LeadsIn, -1},
    {3, Shape::LeadsIn, 4},    {4, Shape::Loops, -1},          {5, Shape::EndsInSilence, -1},
    {6, Shape::LeadsIn, 8},    {7, Shape::Loops, -1},          {8, Shape::Loops, -1},
    {9, Shape::EndsInSilence, -1}, {10, Shape::Loops, -1},     {11, Shape::Loops, -1},
    {12, Shape::LeadsIn, 13},  {13, Shape::Loops, -1},
};

TEST_F(GameSong, EachTuneStartsAndGoesWhereTheGameExpects) {
  const int32_t silence = start_[0];
  // Tests below ask whether tunes 0, 5 and 9 are on, which goes by the start position; a start
  // shared with another tune would make that answer ambiguous.
  for (int32_t tested : {0, 5, 9}) {
    for (int32_t n = 0; n < TUNES; ++n) {
      if (n != tested) {
        EXPECT_NE(start_[n], start_[tested]) << "tunes " << tested << " and " << n;
      }
    }
  }
  for (const TuneShape& t : SHAPES) {
    SCOPED_TRACE("tune " + std::to_string(t.tune));
    const int32_t start = start_[t.tune];
    const Walk w = walk(start);
    ASSERT_GE(w.loopsTo, 0) << "the song ends";
    switch (t.shape) {
      case Shape::Silence: {
        // The silent pattern must repeat itself and take time. A jump to itself after no time
        // would go round without the song advancing.
        const PatternExit e = patternExit(patternAtOrder(*song_, start), start, 0);
        EXPECT_EQ(e.kind, PatternExit::Jump);
        EXPECT_EQ(e.target, start);
        EXPECT_GT(e.time, 0);
        break;
      }
      case Shape::Loops:
        EXPECT_EQ(w.loopsTo, start) << "a looping tune comes back to its start";
        EXPECT_FALSE(visits(w, silence));
        break;
      case Shape::LeadsIn:
        // The start is the first position on the path, so a walk that comes back to any later one
        // never plays the start again.
        EXPECT_NE(w.loopsTo, start) << "the lead-in plays once";
        EXPECT_FALSE(visits(w, silence));
        if (t.into >= 0) {
          EXPECT_TRUE(visits(w, start_[t.into])) << "goes on into tune " << t.into;
          // Passing through the other tune's start is not enough; both walks must also come back
          // to the same position. As tunes 4, 8 and 13 loop to their own starts, that position is
          // the start itself.
          EXPECT_EQ(w.loopsTo, walk(start_[t.into]).loopsTo);
        }
        break;
      case Shape::EndsInSilence:
        // This has to be fatal, because the next check reads the second entry of the path.
        ASSERT_GE(w.path.size(), 2u);
        EXPECT_EQ(w.path[1], silence) << "one position, then tune 0's start";
        EXPECT_EQ(w.loopsTo, silence);
        break;
    }
  }
}

TEST_F(GameSong, EveryPatternIsReachedAndEndsWithAMoveAfterTimeHasPassed) {
  // Position 0 is added by hand: the boot piece begins there without a request, and no tune may
  // start there.
  std::vector<int32_t> todo = {0};
  for (int32_t n = 0; n < TUNES; ++n) todo.push_back(start_[n]);
  std::set<int32_t> reached;
  while (!todo.empty()) {
    const int32_t position = todo.back();
    todo.pop_back();
    // A position already followed is skipped, which ends the search even though the tunes loop.
    if (!reached.insert(position).second) continue;
    const PatternExit e = patternExit(patternAtOrder(*song_, position), position, 0);
    EXPECT_NE(e.kind, PatternExit::RunsOut) << "position " << position << " ends the song";
    EXPECT_GT(e.time, 0) << "position " << position << " takes no time";
    // The target is checked before it is queued, since the next round looks up its pattern by that
    // number.
    ASSERT_GE(e.target, 0);
    ASSERT_LT(e.target, song_->orderLength) << "position " << position << " leaves the order list";
    // The exits above are worked out for entry 0 only, so a move to another entry would not be
    // covered by them.
    EXPECT_EQ(e.entry, 0) << "position " << position;
    todo.push_back(e.target);
  }
  // The set holds distinct positions, so a size equal to the order length means that none is left
  // over.
  EXPECT_EQ(int32_t(reached.size()), song_->orderLength) << "order positions no tune reaches";
}

// A request silences every channel but keeps their instrument, volume and pan: a tune that took
// them from whatever played before would sound different each time.
TEST_F(GameSong, EveryTuneSetsItsChannelsBeforeTheirFirstNote) {
  for (int32_t n = 0; n < TUNES; ++n) {
    std::map<int32_t, int32_t> set;  // channel -> bits: 1 instrument, 2 volume, 4 pan
    std::set<int32_t> checked;
    // Events are taken in list order from the pattern at the tune's start, so a setting counts
    // only if it stands before the note.
    for (const SongEvent* e = patternAtOrder(*song_, start_[n]); e != nullptr; e = e->next) {
      if (e->code == 0x821) set[e->channel] |= 1;
      if (e->code == 0x1101) set[e->channel] |= 2;
      if (e->code == 0x1201) set[e->channel] |= 4;
      // The insert comes last in the condition, so a channel is marked as checked by its first
      // real note and not by an event with parameter 0.
      if (e->code == 0xA01 && e->parameter != 0 && checked.insert(e->channel).second) {
        // 7 is 1 + 2 + 4, all three settings. A channel with instrument and volume but no pan has
        // 3 and fails.
        EXPECT_EQ(set[e->channel], 7) << "tune " << n << ", channel " << e->channel
                                      << ": instrument, volume or pan left from before";
      }
    }
  }
}

TEST_F(GameSong, TuneZeroIsSilentEvenWhenRequestedAtEveryBlock) {
  EXPECT_TRUE(allSilent(render(0, 10), 0));

  Player p;
  ASSERT_TRUE(p.ready());
  // Tune 4 plays first so that there are sounding notes for the requests of tune 0 to cut off.
  p.play(4);
  while (p.seconds() < 2) p.block();
  const std::size_t cut = p.frames();
  while (p.seconds() < 5) {  // a dying player: the game asks for tune 0 at every frame
    p.play(0);
    p.block();
    EXPECT_TRUE(p.on(0));
  }
  // The music must have been audible before the cut, or the silence after it would prove nothing.
  // Notes get one second to die away.
  EXPECT_GT(levelOf(p.heardFrom(0), 0, cut).rms, 0.01);
  EXPECT_TRUE(allSilent(p.heardFrom(cut + std::size_t(RATE)), 0)) << "the stage music goes on";
}

TEST_F(GameSong, BootPiecePlaysAndFallsIntoTuneZero) {
  Player p;
  ASSERT_TRUE(p.ready());
  while (!p.on(0) && p.seconds() < 10) p.block();
  // No tune was requested: the player begins with the boot piece by itself, and this is when it
  // reached tune 0's start.
  const double arrival = p.seconds();
  EXPECT_GT(arrival, 1.0);
  EXPECT_LT(arrival, 6.0);
  EXPECT_GT(levelOf(p.heardFrom(0), 0, std::size_t(RATE)).peak, 0.1) << "no power-on jingle";
  while (p.seconds() < arrival + 4) {
    p.block();
    EXPECT_TRUE(p.on(0));
  }
  // Playing goes on for four seconds after the arrival and the first two are left for notes to
  // ring out, so about two seconds are checked.
  EXPECT_TRUE(allSilent(p.heardFrom(std::size_t((arrival + 2) * RATE)), 0));
}

// Tune 5 holds the stage clear until it leaves its start; tune 9 holds the game over until it
// arrives on tune 0's start.
TEST_F(GameSong, JinglesEndOnTuneZerosStartWithinTheirLength) {
  const struct {
    int32_t tune;
    double shortest, longest;  // seconds
  } jingles[] = {{5, 2.5, 6.0}, {9, 3.0, 6.0}};
  for (const auto& j : jingles) {
    SCOPED_TRACE("tune " + std::to_string(j.tune));
    Player p;
    ASSERT_TRUE(p.ready());
    p.play(j.tune);
    // One block is played before the loop asks about the tune, so that the request has had time to
    // take effect and the jingle is not taken for finished at once.
    p.block();
    while (p.on(j.tune) && p.seconds() < 20) p.block();
    const double ended = p.seconds();
    EXPECT_TRUE(p.on(0)) << "left for position " << p.position();
    EXPECT_GE(ended, j.shortest);
    EXPECT_LE(ended, j.longest);
    while (p.seconds() < ended + 4) {
      p.block();
      EXPECT_TRUE(p.on(0));
    }
    const std::vector<int16_t> heard = p.heardFrom(0);
    // Checks half-second windows and leaves the tail out, where the jingle may fade. With an end
    // at 4.0 s the last window starts at 2.0 s, because 2.5 + 1 is no longer below 3.5.
    for (double t = 0; t + 1 < ended - 0.5; t += 0.5) {
      EXPECT_GT(levelOf(heard, std::size_t(t * RATE), std::size_t((t + 0.5) * RATE)).rms, 0.01)
          << "a gap at " << t << " s";
    }
    EXPECT_TRUE(allSilent(heard, std::size_t((ended + 2) * RATE))) << "a note rings on into the silence";
  }
}

TEST_F(GameSong, EveryTuneIsAudibleBalancedAndKeepsPlayingAfterItsLoop) {
  std::map<int32_t, double> loudness;
  for (int32_t tune = 1; tune < TUNES; ++tune) {
    if (tune == 5 || tune == 9) continue;
    SCOPED_TRACE("tune " + std::to_string(tune));
    const double loop = firstLoopSeconds(tune);
    ASSERT_GT(loop, 5.0);
    ASSERT_LT(loop, 100.0);
    const double leadIn = std::max(0.0, secondsUntil(tune, walk(start_[tune]).loopsTo));
    const std::vector<int16_t> s = render(tune, loop + 8);
    const std::size_t loopFrame = std::size_t(loop * RATE);
    const Level whole = levelOf(s, 0, loopFrame);
    EXPECT_LT(decibels(whole.peak), -2.0) << "too close to full scale";
    EXPECT_GT(decibels(whole.peak), -12.0);
    EXPECT_EQ(whole.clippedRun, 0);
    EXPECT_LT(std::abs(whole.dc), 0.01);
    EXPECT_GT(decibels(whole.rms), -26.0);
    EXPECT_LT(decibels(whole.rms), -15.0);
    for (std::size_t f = 0; f + std::size_t(RATE) <= loopFrame; f += std::size_t(RATE)) {
      EXPECT_GT(decibels(levelOf(s, f, f + std::size_t(RATE)).rms), -32.0) << "a gap at " << f / RATE << " s";
    }
    // A lead-in is heard once; what follows the loop's jump is compared with the loop's start.
    const std::size_t loopStart = std::size_t(leadIn * RATE);
    const Level after = levelOf(s, loopFrame + std::size_t(RATE), loopFrame + std::size_t(7 * RATE));
    EXPECT_NEAR(decibels(after.rms), decibels(levelOf(s, loopStart, loopStart + std::size_t(6 * RATE)).rms), 4.0)
        << "the tune does not sound the same once it has looped";
    loudness[tune] = decibels(whole.rms);
  }
  // The stage, boss, fortress and select tunes follow each other in play: about equally loud.
  std::vector<double> levels;
  for (int32_t tune : {1, 2, 4, 8, 10, 11, 13}) levels.push_back(loudness[tune]);
  std::sort(levels.begin(), levels.end());
  const double median = levels[levels.size() / 2];
  for (int32_t tune : {1, 2, 4, 8, 10, 11, 13}) {
    EXPECT_NEAR(loudness[tune], median, 2.0) << "tune " << tune << " stands out of the mix";
  }
}

// The powered stage (tune 8) and the boss (tune 1) are most of what is heard in play: loops
// shorter than a minute repeat every few stages.
TEST_F(GameSong, TheTunesHeardMostInPlayLoopForAtLeastAMinute) {
  for (int32_t tune : {1, 8}) {
    SCOPED_TRACE("tune " + std::to_string(tune));
    const double leadIn = std::max(0.0, secondsUntil(tune, walk(start_[tune]).loopsTo));
    EXPECT_GE(firstLoopSeconds(tune) - leadIn, 60.0);
  }
}

// The game asks for tune 1 as the boss phase begins; the escorts come once the map has run on to
// its next 16-row boundary (1 to 16 rows), six barrier rows more have passed (4 or 8 frames a
// row, by the scroll speed) and then 300 to 399 frames: 5.5 to 9.6 s. The lead-in is the warning
// that fills that wait, so it lasts about as long and the loop is under way when the fight is.
TEST_F(GameSong, TheBossTunesWarningLastsAsLongAsTheWaitForTheEscorts) {
  const double shortest = (300 + 7 * 4) / 60.0, longest = (399 + 22 * 8) / 60.0;
  const int32_t loop = walk(start_[1]).loopsTo;
  ASSERT_NE(loop, start_[1]);
  const double leadIn = secondsUntil(1, loop);
  EXPECT_GE(leadIn, shortest);
  EXPECT_LE(leadIn, longest);
  // It builds: quieter at its start than where it leads into the loop.
  const std::vector<int16_t> s = render(1, leadIn + 2);
  EXPECT_LT(decibels(levelOf(s, 0, std::size_t(2 * RATE)).rms) + 4.0,
            decibels(levelOf(s, std::size_t((leadIn - 2) * RATE), std::size_t(leadIn * RATE)).rms));
}

// zevdata renders a tune with the engine alone; the game plays it through its output. Both must
// give the same stream, or a render no longer tells what the game sounds like.
TEST_F(GameSong, TheOfflineRenderIsWhatTheGamePlays) {
  // These cover the silent tune, two lead-ins that run into another tune, and a jingle that ends
  // in silence.
  for (int32_t tune : {0, 3, 5, 12}) {
    SCOPED_TRACE("tune " + std::to_string(tune));
    const std::vector<int16_t> offline = render(tune, 4);
    Player p;
    ASSERT_TRUE(p.ready());
    p.play(tune);
    while (p.frames() * 2 < offline.size()) p.block();
    std::vector<int16_t> heard = p.heardFrom(0);
    // The player stops on a block boundary, which may lie past the end of the render, so the
    // surplus is cut off before the exact comparison.
    heard.resize(offline.size());
    ASSERT_EQ(heard, offline);
  }
}

TEST_F(GameSong, RenderingATuneTheFileDoesNotHoldFailsAndWritesNothing) {
  test::TempDir folder;
  // 14 is the first number past the end and -1 the last one before the start, so both edges of the
  // range are tried.
  for (const char* tune : {"14", "-1", "100"}) {
    SCOPED_TRACE(tune);
    const std::string out = folder.file("tune.wav");
    const test::CommandResult r = test::runCommand(songCommand, {"render", songPath(), tune, "1", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(std::string("has no tune ") + tune + " (its tunes are 0 to 13)"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The last valid tune must still render, which shows that the refusals above come from the tune
  // number and not from the other arguments.
  const test::CommandResult r = test::runCommand(songCommand, {"render", songPath(), "13", "1", folder.file("13.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(folder.file("13.wav")));
}

}  // namespace
}  // namespace zev::data
