#pragma once
// Virtual time: the clock of the headless backend, and of the browser's backend when it runs
// repeatably. It moves only by these rules, never by the wall clock, so the same inputs give
// the same frames on every machine (counts of COUNTS_PER_SECOND per second, so that a 60th of a
// second and an audio frame at 44100 Hz are both whole numbers of counts):
// - a vertical-blank wait moves it to the next multiple of COUNTS_PER_FRAME;
// - a changed screen is shown at the next look at the message queue, no sooner than
//   COUNTS_PER_FRAME after the last showing (a monitor's refresh), and time moves to then;
// - every read of a clock (counter, milliseconds, calendar) moves it on by COUNTS_PER_READ, so a
//   loop that waits for a clock always ends.

#include <cstdint>

namespace zev::platform {

constexpr int64_t COUNTS_PER_SECOND = 2646000;  // 44100 * 60
constexpr int64_t COUNTS_PER_FRAME = COUNTS_PER_SECOND / 60;
constexpr int64_t COUNTS_PER_AUDIO_FRAME = COUNTS_PER_SECOND / 44100;
constexpr int64_t COUNTS_PER_READ = COUNTS_PER_FRAME / 100;
// Calendar time at virtual time 0: 2003-04-01 00:00:00 UTC.
constexpr int64_t CALENDAR_EPOCH = 1049155200;

// What the clocks read at virtual time now.
constexpr uint32_t virtualMilliseconds(int64_t now) { return static_cast<uint32_t>(now * 1000 / COUNTS_PER_SECOND); }
constexpr int64_t virtualCalendarTime(int64_t calendarStart, int64_t now) {
  return calendarStart + now / COUNTS_PER_SECOND;
}
// Where a vertical-blank wait at now ends.
constexpr int64_t nextVirtualFrame(int64_t now) { return (now / COUNTS_PER_FRAME + 1) * COUNTS_PER_FRAME; }
// When a screen changed since the showing at lastShown is shown, looked at now.
constexpr int64_t virtualShowingTime(int64_t now, int64_t lastShown) {
  return now > lastShown + COUNTS_PER_FRAME ? now : lastShown + COUNTS_PER_FRAME;
}
// The audio frames that virtual time now has covered.
constexpr int64_t virtualAudioFrames(int64_t now) { return now / COUNTS_PER_AUDIO_FRAME; }

}  // namespace zev::platform
