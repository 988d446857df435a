// Time, waits, priority and message boxes of the web backend.
#include <cmath>
#include <cstdio>

#include "platform/common/virtual_time.h"
#include "platform/system.h"
#include "platform/web/web.h"
#include "platform/web/web_imports.h"
#include "platform/web/web_state.h"

namespace zev::web {
namespace detail {

// A wait that never gives the browser its turn (a busy loop, a frame without pacing) still
// does once this long has passed, so that the page never stops answering.
constexpr double LONGEST_WITHOUT_YIELD_MS = 50;
// Counts per second of the live high-resolution counter: microseconds.
constexpr int64_t LIVE_COUNTS_PER_SECOND = 1000000;

State& state() {
  static State s;
  return s;
}

void moveTime(int64_t counts) {
  if (counts <= 0) return;
  state().now += counts;
  catchUpSound();
}

void yieldToBrowser(int32_t kind) {
  flushPicture();
  zev_web_wait(kind);
  state().lastYield = zev_web_now();
  catchUpSound();
}

void waitForDisplayFrame() {
  if (zev_web_frame_budget() <= 0) yieldToBrowser(WAIT_FRAME);
  state().pacedFrame = state().now / platform::COUNTS_PER_FRAME;
}

void yieldIfLong() {
  if (zev_web_now() - state().lastYield >= LONGEST_WITHOUT_YIELD_MS) yieldToBrowser(WAIT_MOMENT);
}

}  // namespace detail

using detail::state;

void setRepeatable(int64_t calendarStart) {
  state().repeatable = true;
  state().calendarStart = calendarStart;
  state().now = 0;
}

bool repeatable() { return state().repeatable; }

void setFrameHook(std::function<void()> hook) { state().frameHook = std::move(hook); }

void sendKey(const char* code, bool down) { zev_web_send_key(code, down ? 1 : 0); }

void showProgress(uint32_t frame, uint32_t replayPlayed, uint32_t replayFrames) {
  zev_web_frame(frame, replayPlayed, replayFrames);
}

bool takeKeptReplay(std::string& path) {
  char text[512];
  if (!zev_web_take_kept_replay(text, sizeof text)) return false;
  path = text;
  return true;
}

void offerEntry(const char* replayPath, const char* password, const char* record) {
  zev_web_offer_entry(replayPath, password, record);
}

void finish(int32_t exitCode, const char* result) {
  detail::flushPicture();
  zev_web_finish(exitCode, result ? result : "");
}

}  // namespace zev::web

namespace zev::platform {

using web::detail::state;

bool performanceFrequency(int64_t& countsPerSecond) {
  countsPerSecond = state().repeatable ? COUNTS_PER_SECOND : web::detail::LIVE_COUNTS_PER_SECOND;
  return true;
}

bool performanceCounter(int64_t& counts) {
  if (state().repeatable) {
    counts = state().now;
    web::detail::moveTime(COUNTS_PER_READ);
    return true;
  }
  counts = std::llround(zev_web_now() * 1000.0);
  return true;
}

uint32_t milliseconds() {
  if (state().repeatable) {
    const uint32_t ms = virtualMilliseconds(state().now);
    web::detail::moveTime(COUNTS_PER_READ);
    return ms;
  }
  return static_cast<uint32_t>(static_cast<int64_t>(zev_web_now()));
}

int64_t calendarTime() {
  if (state().repeatable) {
    const int64_t t = virtualCalendarTime(state().calendarStart, state().now);
    web::detail::moveTime(COUNTS_PER_READ);
    return t;
  }
  return static_cast<int64_t>(std::floor(zev_web_date_now() / 1000.0));
}

// Live, the browser has its turn until shortly before the frame clock's next period (a timer is
// late by a few milliseconds, so the busy wait takes the last of them); repeatable, time is
// virtual.
void sleepBeforeNextPeriod(double period) {
  constexpr double MARGIN_MS = 4;
  if (state().repeatable || !(period > 0.0)) return;
  const double counts = zev_web_now() * 1000.0;  // the live counter's microseconds
  const double next = (std::floor(counts / period) + 1.0) * period;
  const double milliseconds = (next - counts) / 1000.0 - MARGIN_MS;
  if (milliseconds <= 0.0) return;
  web::detail::flushPicture();
  zev_web_sleep(milliseconds);
  state().lastYield = zev_web_now();
  web::detail::catchUpSound();
}

void beginTimerResolution() {}
void endTimerResolution() {}
void requestPriority(ProcessPriority) {}

// A busy wait gives the browser its turn: live, every time (its clock only moves while the
// browser runs); repeatable, whenever virtual time has passed into another frame, so that frames
// paced by a clock still come at the display's pace.
void relaxWait() {
  if (!state().repeatable)
    web::detail::yieldToBrowser(web::WAIT_MOMENT);
  else if (state().now / COUNTS_PER_FRAME > state().pacedFrame)
    web::detail::waitForDisplayFrame();
  else
    web::detail::yieldIfLong();
}

void showMessageBox(const char* caption, const char* text, MessageIcon icon) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  web::detail::flushPicture();
  zev_web_message_box(caption, text, static_cast<int32_t>(icon));
  state().lastYield = zev_web_now();
}

}  // namespace zev::platform
