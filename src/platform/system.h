#pragma once
// System services of the platform layer: clocks, process priority, message boxes.
// Two backends implement this interface (sdl for the real game, headless for tests and the
// scripted runner); exactly one is linked into each program.

#include <cstdint>

namespace zev::platform {

// High-resolution counter. False when the system has none (then the outputs are not written).
bool performanceFrequency(int64_t& countsPerSecond);
bool performanceCounter(int64_t& counts);

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t milliseconds();

// Calendar time in whole seconds since 1970-01-01 UTC.
int64_t calendarTime();

// The 1 millisecond timer resolution held for the run; harmless where it means nothing.
void beginTimerResolution();
void endTimerResolution();

// A short pause inside a busy wait (a few microseconds): lets the processor rest without missing
// the moment the wait ends. Does nothing where time is virtual.
void relaxWait();

// Sleeps until shortly before the high-resolution counter passes its next whole multiple of
// `period` counts (the next frame of a frame clock), so that a busy wait for that frame spins only
// the last stretch. Returns at once when that is too close; does nothing where time is virtual.
void sleepBeforeNextPeriod(double period);

enum class ProcessPriority { Normal, High };
// Best effort: a refused change is not an error.
void requestPriority(ProcessPriority priority);

enum class MessageIcon { Error, Warning, Information };
// Shows a modal message box with no owner window; the text also goes to stderr, where a
// message box may never be seen.
void showMessageBox(const char* caption, const char* text, MessageIcon icon);

}  // namespace zev::platform
