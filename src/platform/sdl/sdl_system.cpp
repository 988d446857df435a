// Time, priority and message boxes of the sdl backend.
#include <cstdio>
#include <ctime>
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
  // A fifth of a millisecond. The remainder is not asked for, so a signal just ends the pause
  // early.
  timespec pause{0, 200000};
  nanosleep(&pause, nullptr);
}

void beginTimerResolution() {}
void endTimerResolution() {}

void setPriorityClass(PriorityClass priority) {
  // Raising the priority needs privileges an ordinary user seldom has; that is fine.
  setpriority(PRIO_PROCESS, 0, priority == PriorityClass::High ? -5 : 0);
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
