// The block loop, tick timing, the song-wide moves and the song's requests.
#include <gtest/gtest.h>

#include "music/music_driver.h"
#include "music_fixture.h"

namespace zev {
namespace {

using test::Event;
using test::SongBuilder;

// Plays small event lists through the whole driver and checks the sequencer's state after an exact
// number of frames. Event times count 256 to a row, with the tick within the row in the low byte.
// At the default tempo and speed a tick is 882 frames and a row is six ticks, 5292 frames, and
// most frame counts below are built from these. Commands sent between renders change the fade step
// or request an order position, and the following render shows their effect.
constexpr int32_t ROW = 256;
constexpr int32_t FAR = 0x7F00;  // a late filler event keeps a pattern from running out

// Renders frames in blocks of at most 1024 and returns everything.
std::vector<int16_t> renderFrames(test::TestDriver& t, int32_t frames) {
  std::vector<int16_t> all;
  while (frames > 0) {
    int32_t n = frames < 1024 ? frames : 1024;
    std::vector<int16_t> block = t.render(n);
    all.insert(all.end(), block.begin(), block.end());
    frames -= n;
  }
  return all;
}

// The sample is a looped constant of 8000, so an audible note gives a level output that can be
// predicted from gain alone. The order list repeats pattern 0 unless a test passes its own.
SongBuilder songWith(const std::vector<Event>& events, const std::vector<int32_t>& order = {0}) {
  SongBuilder b;
  b.sample(0, std::vector<int16_t>(200, 8000), LOOP_FORWARD, 0, 200);
  b.instrument(0, 0);
  b.pattern(0, events);
  b.order(order);
  return b;
}

TEST(Sequencer, TickAndRowLengthsAtTheNaturalTempo) {
  test::TestDriver t;
  ASSERT_EQ(t.play(songWith({{0, 0, 0, 0}, {FAR, 0, 0, 0}})), STATUS_OK);
  EXPECT_EQ(t.d().samplesPerTick, 882u);
  struct Step {
    int32_t frames, tickPosition;
  } steps[] = {{881, 0}, {1, 1}, {5291 - 882, 5}, {1, ROW}, {5292, 2 * ROW}};
  // The frames add up over the steps: 881, 882, 5291, 5292 and 10584. The pairs one frame apart
  // pin the exact frame on which a tick and a row begin.
  for (const Step& s : steps) {
    renderFrames(t, s.frames);
    EXPECT_EQ(t.d().tickPosition, s.tickPosition);
  }
}

// The block is exactly one tick long. The event of tick 1 must have run by its end, which the
// volume 0x2000 shows, and the next tick then needs a full 882 frames, so 881 more do not reach
// it.
TEST(Sequencer, TickOnTheLastFrameOfABlockIsProcessedBeforeTheBlockEnds) {
  test::TestDriver t;
  ASSERT_EQ(t.play(songWith({{0, 0, 0x401, 0x1000}, {1, 0, 0x401, 0x2000}, {FAR, 0, 0, 0}})),
            STATUS_OK);
  t.render(882);
  EXPECT_EQ(t.d().songVolume, 0x2000);
  EXPECT_EQ(t.d().tickSamples, 0);
  t.render(881);
  EXPECT_EQ(t.d().tickPosition, 1);
}

TEST(Sequencer, EventsAtTimeZeroSoundFromTheFirstFrame) {
  test::TestDriver t;
  ASSERT_EQ(t.play(songWith({{0, 0, 0x821, 0}, {0, 0, 0x811, 0}, {0, 0, 0xA01, 3}, {FAR, 0, 0, 0}})),
            STATUS_OK);
  std::vector<int16_t> out = t.render(16);
  // A centred channel gets half the gain on each side, so 8000 comes out as 4000.
  EXPECT_EQ(out[0], (8000 * 32768) >> 16);
  EXPECT_EQ(out[1], out[0]);
}

TEST(Sequencer, DoubleSpeedRequestHalvesTheTick) {
  test::TestDriver t;
  ASSERT_EQ(t.play(songWith({{0, 0, 0, 0}, {FAR, 0, 0, 0}})), STATUS_OK);
  t.cmd(MUSIC_REQUEST_ORDER, -2);
  t.render(441);
  EXPECT_EQ(t.d().tickPosition, 1);
  // Half of a one-sample tick is 0 in integers, yet a tick must still take a frame. Five frames
  // lead from tick 1 through tick 5 to the next row.
  t.d().samplesPerTick = 1;
  t.render(5);
  EXPECT_EQ(t.d().tickPosition, ROW);
}

// Each pass over row 1 adds 1 to the song volume, which starts from 0 and so counts the plays. A
// count of 3 means three repeats after the first play, 4 in total, and without a count the loop
// back is taken once.
TEST(Sequencer, LoopBackRepeatsAsCounted) {
  struct Case {
    bool counted;
    int32_t plays;
  } cases[] = {{true, 4}, {false, 2}};
  for (const Case& k : cases) {
    std::vector<Event> events = {
        {0, 0, 0x409, 0x7FFFFFFF}, {0, 0, 0x401, 0}, {ROW, 0, 0x402, 1},
        {2 * ROW, 0, 0x148, ROW},  {FAR, 0, 0, 0}};
    // Goes in before the other event of row 1, which keeps the list ordered by time.
    if (k.counted) events.insert(events.begin() + 2, Event{ROW, 0, 0x141, 3});
    test::TestDriver t;
    ASSERT_EQ(t.play(songWith(events)), STATUS_OK);
    renderFrames(t, 5292 * 20);
    EXPECT_EQ(t.d().songVolume, k.plays) << (k.counted ? "counted" : "uncounted");
  }
}

// The delay of two rows holds position 0 for 12 ticks before the row's own six run, so row 1
// starts after 18. The volume slides by 1 on five ticks of each six: 10 after the delay and 15 at
// row 1.
TEST(Sequencer, RowDelayHoldsThePositionWhileSlidesGoOn) {
  test::TestDriver t;
  ASSERT_EQ(t.play(songWith({{0, 0, 0x1101, 0},
                             {0, 0, 0x1111, 1},
                             {0, 0, 0x1115, 1000},
                             {0, 0, 0x1119, 1},
                             {0, 0, 0x131, 2 * ROW},
                             {ROW, 0, 0, 0},
                             {FAR, 0, 0, 0}})),
            STATUS_OK);
  renderFrames(t, 882 * 12);
  EXPECT_EQ(t.d().tickPosition, 0);
  EXPECT_EQ(t.d().rowDelay, 0);
  EXPECT_EQ(t.d().channels[0].volume, 10);  // no slide on the two first ticks of the delayed rows
  renderFrames(t, 882 * 5);
  EXPECT_EQ(t.d().tickPosition, 5);
  renderFrames(t, 882);
  EXPECT_EQ(t.d().tickPosition, ROW);
  EXPECT_EQ(t.d().channels[0].volume, 15);
}

// The deferred jump at time 0 is taken a row later, so each pattern lasts one row. The first jump
// goes forward to position 1, and the second one starts the fade.
TEST(Sequencer, JumpingBackSetsFadingAndJumpingForwardDoesNot) {
  SongBuilder b;
  b.pattern(0, {{0, 0, 0x119, 1}, {ROW, 0, 0, 0}});
  b.pattern(1, {{0, 0, 0x119, 1}, {ROW, 0, 0, 0}});
  b.order({0, 1});
  test::TestDriver t;
  ASSERT_EQ(t.play(b), STATUS_OK);
  // A step of 0 leaves the fade level where it is, so fading is set without ending the song.
  t.cmd(MUSIC_SET_FADE_STEP, 0);
  renderFrames(t, 5292 + 10);
  EXPECT_EQ(t.d().orderPosition, 1);
  EXPECT_FALSE(t.d().fading);
  renderFrames(t, 5292);
  EXPECT_TRUE(t.d().fading);
  renderFrames(t, 5292 * 10);
  EXPECT_FALSE(t.d().ended) << "with fade step 0 a looping song plays on";

  // With the fade step of a reset the song ends in the block in which it loops.
  test::TestDriver u;
  ASSERT_EQ(u.play(b), STATUS_OK);
  renderFrames(u, 2 * 5292 + 10);
  EXPECT_TRUE(u.d().ended);
  EXPECT_EQ(u.d().fadeLevel, 0);
}

TEST(Sequencer, RequestsOfPositionZeroOrBelowAreIgnored) {
  SongBuilder b = songWith({{0, 0, 0x821, 0}, {0, 0, 0x811, 0}, {0, 0, 0xA01, 3}, {FAR, 0, 0, 0}},
                           {0, 0});
  for (int32_t request : {0, -1}) {
    test::TestDriver t;
    ASSERT_EQ(t.play(b), STATUS_OK);
    t.render(1024);
    t.cmd(MUSIC_REQUEST_ORDER, request);
    t.render(1024);
    EXPECT_EQ(t.d().channels[0].keyFlags, 3);
    // 2048 frames hold two full ticks of 882, so tick 2 shows that the request did not restart the
    // pattern.
    EXPECT_EQ(t.d().tickPosition, 2);
  }
}

// Pattern 0 sets up a sounding note, a pitch LFO and a pending jump, so that the request has
// something to clear. Song volume 0x4000 proves that the time 0 event of the requested position
// ran in the same block.
TEST(Sequencer, RequestCutsEveryChannelAndStartsThePosition) {
  SongBuilder b;
  b.sample(0, std::vector<int16_t>(200, 8000), LOOP_FORWARD, 0, 200);
  b.instrument(0, 0);
  b.pattern(0, {{0, 0, 0x821, 0}, {0, 0, 0x811, 0}, {0, 0, 0xA01, 3}, {0, 0, 0x1349, 1},
                {0, 0, 0x119, 0}, {FAR, 0, 0, 0}});
  b.pattern(1, {{0, 0, 0x401, 0x4000}, {FAR, 0, 0, 0}});
  b.order({0, 1});
  test::TestDriver t;
  ASSERT_EQ(t.play(b), STATUS_OK);
  t.render(1024);
  // Row 1 is not reached after 1024 frames, so the jump is still waiting when the request arrives.
  EXPECT_NE(t.d().deferredJump.time, 0);
  t.cmd(MUSIC_REQUEST_ORDER, 1);
  std::vector<int16_t> out = t.render(1024);
  EXPECT_EQ(t.d().orderPosition, 1);
  EXPECT_EQ(t.d().channels[0].keyFlags, 0);
  EXPECT_EQ(t.d().channels[0].pitchLfo.on, 0);
  EXPECT_EQ(t.d().deferredJump.time, 0);
  EXPECT_EQ(t.d().songVolume, 0x4000);
  EXPECT_EQ(t.d().requestedOrder, -1);
  // The cut comes before the first frame of the block, so nothing of the old note is heard.
  EXPECT_EQ(out[0], 0);
}

TEST(Sequencer, SlidesWaitForTheSecondTickOfARowAndIgnoreTheBounds) {
  test::TestDriver t;
  ASSERT_EQ(t.play(songWith({{0, 0, 0x1109, 0x8000},
                             {0, 0, 0x1101, 0x7000},
                             {0, 0, 0x1111, 0x1000},
                             {0, 0, 0x1115, 0x10000},
                             {0, 0, 0x1119, 1},
                             {FAR, 0, 0, 0}})),
            STATUS_OK);
  struct Step {
    int32_t frames, volume;
  } steps[] = {
      {881, 0x7000},      // the first tick of the row does not slide
      {1, 0x8000},        // the second does
      {882 * 4, 0xC000},  // past volumeMax
      {882, 0xC000},      // first tick of row 1
      {882, 0xD000},
  };
  for (const Step& s : steps) {
    t.render(s.frames);
    EXPECT_EQ(t.d().channels[0].volume, s.volume);
  }
}

// Five ticks pass, but each slide moves once: the pitch rises by 100 and not by 500, and the song
// volume falls by a single 0x100.
TEST(Sequencer, SingleStepSlidesMoveOnce) {
  test::TestDriver t;
  ASSERT_EQ(t.play(songWith({{0, 0, 0x1311, 100},
                             {0, 0, 0x1315, 20000},
                             {0, 0, 0x1319, 3},
                             {0, 0, 0x411, 0x100},
                             {0, 0, 0x415, 0},
                             {0, 0, 0x419, 2},
                             {FAR, 0, 0, 0}})),
            STATUS_OK);
  t.render(882 * 5);
  EXPECT_EQ(t.d().channels[0].pitch, ROOT_PITCH + 100);
  EXPECT_EQ(t.d().songVolume, 0x10000 - 0x100);
}

// Six ticks are rendered and five of them slide, as the sixth is the first of row 1. At 50 a tick
// that makes 250, while in the first case the bound stops the pitch at 120.
TEST(Sequencer, PitchAndPeriodSlides) {
  struct Case {
    std::vector<Event> events;
    int32_t pitch;
  } cases[] = {
      // Up by 50 per tick for five ticks, stopped by the bound.
      {{{0, 0, 0x1312, 50}, {0, 0, 0x1309, ROOT_PITCH + 120}, {0, 0, 0x1319, 8}}, ROOT_PITCH + 120},
      {{{0, 0, 0x1312, 50}, {0, 0, 0x1313, 70}, {0, 0, 0x1319, 16 | 8 | 1}}, ROOT_PITCH + 250},
      {{{0, 0, 0x1313, 50}, {0, 0, 0x1319, 16 | 1}}, ROOT_PITCH - 250},
      // Period slides work in periods and set the pitch from the table.
      {{{0, 0, 0x1412, 100}, {0, 0, 0x1419, 8}}, 0},
  };
  for (const Case& k : cases) {
    std::vector<Event> events = k.events;
    events.push_back({FAR, 0, 0, 0});
    test::TestDriver t;
    ASSERT_EQ(t.play(songWith(events)), STATUS_OK);
    t.render(882 * 6);
    // A pitch of 0 in the table marks the period case, where five slides of 100 give
    // DEFAULT_PERIOD + 500, looked up in the period table.
    int32_t expected = k.pitch != 0 ? k.pitch : t.d().tables->periodPitch[DEFAULT_PERIOD + 500];
    EXPECT_EQ(t.d().channels[0].pitch, expected);
  }
}

// The last event is at tick 2, so the song still runs 10 frames into that tick and has ended by
// the time tick 3 is due.
TEST(Sequencer, PatternWithoutAJumpEndsTheSongATickAfterItsLastEvent) {
  test::TestDriver t;
  ASSERT_EQ(t.play(songWith({{0, 0, 0, 0}, {2, 0, 0, 0}})), STATUS_OK);
  t.render(882 * 2 + 10);
  EXPECT_FALSE(t.d().ended);
  t.render(882);
  EXPECT_TRUE(t.d().ended);
  std::vector<int16_t> out = t.render(1024);
  for (int16_t v : out) ASSERT_EQ(v, 0);
}

// A jump to row 3 made at row 1 is at row 4 after the remaining row, while a deferred one to row 2
// has just arrived there. The mask drops the tick within the row, and the tick is not compared
// once the song has ended.
TEST(Sequencer, MovesBetweenOrderPositions) {
  struct Case {
    Event move;
    int32_t position;
    int32_t tick;
    bool ended;
  } cases[] = {
      // The immediate moves happen at row 1, the deferred ones a row later; then a row and a
      // frame pass.
      {{ROW, 0, 0x111, 2}, 2, ROW, false},
      {{ROW, 0, 0x111, 7}, 0, 0, true},  // past the order list
      {{ROW, 0, 0x180, 3 * ROW}, 1, 4 * ROW, false},
      {{ROW, 0, 0x188, 2 * ROW}, 1, 2 * ROW, false},
      {{ROW, 0, 0x1F0, 0}, 1, ROW, false},
      {{ROW, 0, 0x119, static_cast<int32_t>(0x80000002u)}, 2, 0, false},
  };
  for (const Case& k : cases) {
    SongBuilder b;
    b.pattern(0, {{0, 0, 0, 0}, k.move, {FAR, 0, 0, 0}});
    b.pattern(1, {{0, 0, 0, 0}, {FAR, 0, 0, 0}});
    b.order({0, 1, 1});
    test::TestDriver t;
    ASSERT_EQ(t.play(b), STATUS_OK);
    t.render(5292 * 2 + 1);
    EXPECT_EQ(t.d().orderPosition, k.position) << std::hex << k.move.code;
    EXPECT_EQ(t.d().ended, k.ended) << std::hex << k.move.code;
    if (!k.ended) {
      EXPECT_EQ(t.d().tickPosition & ~0xFF, k.tick) << std::hex << k.move.code;
    }
  }
}

// The pattern jumps to its own start at time 0, so no time would ever pass. The fade step of 0
// rules out the fade as the reason for the end.
TEST(Sequencer, ZeroTimeSelfJumpEndsTheSongInsteadOfHanging) {
  SongBuilder b;
  b.pattern(0, {{0, 0, 0x111, 0}});
  b.order({0});
  test::TestDriver t;
  ASSERT_EQ(t.play(b), STATUS_OK);
  t.cmd(MUSIC_SET_FADE_STEP, 0);
  t.render(1024);
  EXPECT_TRUE(t.d().ended);
}

TEST(Sequencer, TempoAndSpeedEvents) {
  test::TestDriver t;
  // The later events with value 0 must leave speed 3 and tempo 150 in place. The tick then is
  // 110250 / 150 = 735 frames, and three ticks, 2205 frames, make a row.
  ASSERT_EQ(t.play(songWith({{0, 0, 0x221, 150}, {0, 0, 0x211, 3}, {0, 0, 0x211, 0},
                             {0, 0, 0x221, 0}, {FAR, 0, 0, 0}})),
            STATUS_OK);
  t.render(1);
  EXPECT_EQ(t.d().tempo, 150);
  EXPECT_EQ(t.d().speed, 3);
  EXPECT_EQ(t.d().samplesPerTick, 735u);
  t.render(734 + 735 * 2);
  EXPECT_EQ(t.d().tickPosition, ROW);
  // A tempo that would give less than a sample per tick still moves on.
  t.d().tempo = 0x7FFFFFFF;
  updateRates(t.d());
  EXPECT_EQ(t.d().samplesPerTick, 1u);
}

}  // namespace
}  // namespace zev
