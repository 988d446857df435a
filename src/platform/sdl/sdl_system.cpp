// Time, priority and message boxes of the sdl backend.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/sdl/sdl_internal.h"
#include "platform/system.h"

namespace zev::platform {

// The frequency is the unit of performanceCounter: a difference of two counts divided by it gives
// seconds.
bool performanceFrequency(int64_t& countsPerSecond) {
  Uint64 f = SDL_GetPerformanceFrequency();
  if (f == 0) return false;
  countsPerSecond = static_cast<int64_t>(f);
  return true;
}

bool performanceCounter(int64_t& counts) {
  counts = static_cast<int64_t>(SDL_GetPerformanceCounter());
  return true;
}

// SDL's count has 32 bits and wraps after about 49.7 days; an unsigned difference of two readings
// stays right across that point.
uint32_t milliseconds() { return SDL_GetTicks(); }

int64_t calendarTime() { return static_cast<int64_t>(std::time(nullptr)); }

void relaxWait() {
#if defined(__x86_64__) || defined(__i386__)
  for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
#endif
}

void sleepBeforeNextPeriod(double period) {
  // The sleep ends this long before the period does: a wake-up is late by some tens of
  // microseconds once the timer slack is small (beginTimerResolution), and the busy wait after it
  // takes up the rest.
  constexpr double MARGIN_SECONDS = 80e-6;
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  if (!(period > 0.0) || !(frequency > 0.0)) return;
  const double now = static_cast<double>(SDL_GetPerformanceCounter());
  const double next = (std::floor(now / period) + 1.0) * period;
  const double seconds = (next - now) / frequency - MARGIN_SECONDS;
  if (seconds <= 0.0) return;
  const auto nanoseconds = static_cast<int64_t>(seconds * 1e9);
  timespec pause{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) == EINTR) {
  }
}

// The timer slack is what stands for the timer resolution here: with the default 50 microseconds
// a sleep ends up to a tenth of a millisecond late; the game's sleeps are few and short.
void beginTimerResolution() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }
void endTimerResolution() { prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL); }

void requestPriority(ProcessPriority priority) {
  // Raising the priority needs privileges an ordinary user seldom has; that is fine.
  setpriority(PRIO_PROCESS, 0, priority == ProcessPriority::High ? -5 : 0);
}

void showMessageBox(const char* caption, const char* text, MessageIcon icon) {
  // Printed first, since the box holds up the caller until it is closed; its result is ignored, so
  // if it cannot open, this line is all that is left.
  std::fprintf(stderr, "%s: %s\n", caption, text);
  Uint32 flags = icon == MessageIcon::Error     ? SDL_MESSAGEBOX_ERROR
                 : icon == MessageIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION;
  SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
}

}  // namespace zev::platform
