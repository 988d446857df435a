// Time, priority and message boxes of the headless backend.
#include <cstdio>

#include "platform/common/objects.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/system.h"

namespace zev::headless {
namespace detail {

// Keeps the single State of the headless backend and answers the platform's clock calls from its
// virtual time. advanceTime and the clock reads go through moveTime, which adds the counts and
// then tells the time hook, so the audio can follow. reset() closes the window and empties the
// queue before it replaces the State, then resets input and audio.
State& state() {
  static State s = [] {
    State fresh;
    fresh.modes = defaultDisplayModes();
    return fresh;
  }();
  return s;
}

void moveTime(int64_t counts) {
  if (counts <= 0) return;
  State& s = state();
  s.now += counts;
  // Called after now is updated, so a hook that asks now() sees the new time.
  if (s.timeHook) s.timeHook(s.now);
}

}  // namespace detail

using detail::state;

void reset() {
  if (platform::Window* w = platform::currentWindow()) platform::destroyWindow(w);
  platform::Message m;
  // Also takes out a quit message, which destroyWindow leaves in the queue.
  while (platform::peekMessage(m, true)) {
  }
  detail::State& s = state();
  // Drops both hooks too, and time returns to 0 without a hook call; resetAudio() below picks up
  // the change by its own sync.
  s = detail::State{};
  s.modes = defaultDisplayModes();
  detail::resetInput();
  detail::resetAudio();
}

int64_t now() { return state().now; }
void setCalendarStart(int64_t seconds) { state().calendarStart = seconds; }
void advanceTime(int64_t counts) { detail::moveTime(counts); }
void setTimeHook(std::function<void(int64_t)> hook) { state().timeHook = std::move(hook); }
void setPerformanceCounterAvailable(bool available) { state().counterAvailable = available; }
const std::vector<std::string>& shownMessages() { return state().messages; }

}  // namespace zev::headless

namespace zev::platform {

using headless::detail::state;

bool performanceFrequency(int64_t& countsPerSecond) {
  if (!state().counterAvailable) return false;
  countsPerSecond = headless::COUNTS_PER_SECOND;
  return true;
}

bool performanceCounter(int64_t& counts) {
  if (!state().counterAvailable) return false;
  counts = state().now;
  // Moved after the value is taken: from time 0, successive reads give 0, 441, 882.
  headless::detail::moveTime(headless::COUNTS_PER_READ);
  return true;
}

uint32_t milliseconds() {
  // Six reads make 2646 counts, which is exactly 1 ms, so several reads in a row can return the
  // same value.
  const uint32_t ms = virtualMilliseconds(state().now);
  headless::detail::moveTime(headless::COUNTS_PER_READ);
  return ms;
}

int64_t calendarTime() {
  const int64_t t = virtualCalendarTime(state().calendarStart, state().now);
  headless::detail::moveTime(headless::COUNTS_PER_READ);
  return t;
}

// Waiting passes no virtual time here; a loop that polls a clock advances through its reads.
void relaxWait() {}
void sleepBeforeNextPeriod(double) {}
void beginTimerResolution() {}
void endTimerResolution() {}
void requestPriority(ProcessPriority) {}

void showMessageBox(const char* caption, const char* text, MessageIcon) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  state().messages.push_back(std::string(caption) + ": " + text);
}

}  // namespace zev::platform
