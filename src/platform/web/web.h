#pragma once
// Control of the web backend, for the page's program (zevweb). The backend runs in one of two
// ways, chosen before the game starts:
// - live: the clocks are the browser's, frames are paced by the display at 60 Hz, the sound's
//   play positions follow what the audio output has played;
// - repeatable: the headless machine in a page. Time is virtual (platform/common/virtual_time.h),
//   the sound is mixed as virtual time passes, no game pad is attached and the window never loses
//   the focus, so the same inputs give the same frames as zevheadless, bit for bit.
// Either way the picture goes to the page's canvas and the page's keyboard is the game's.

#include <cstdint>
#include <functional>
#include <string>

namespace zev::web {

// Before the game starts: repeatable with the calendar at calendarStart at virtual time 0.
void setRepeatable(int64_t calendarStart);
bool repeatable();

// Called once each time the program looks at its message queue (once per presented frame),
// before the page's pending key presses are taken.
void setFrameHook(std::function<void()> hook);

// A key press or release of the page's keyboard, by KeyboardEvent.code ("Escape", "KeyZ"), sent
// through the page as if the player had made it.
void sendKey(const char* code, bool down);

// What the page shows of the run: the presented frame, and how far a replay has played.
void showProgress(uint32_t frame, uint32_t replayPlayed, uint32_t replayFrames);

// A credit's replay the game has kept in the per-user files since the last call (saves go to the
// browser's storage, so the page learns of them there): false when there is none.
bool takeKeptReplay(std::string& path);

// Tells the page of a finished game it may enter in the ranking: the kept replay's path, the
// record's ranking password and the record in words.
void offerEntry(const char* replayPath, const char* password, const char* record);

// The game has ended with its exit code; result is a line for the page ("trace HEX"), may be
// empty.
void finish(int32_t exitCode, const char* result);

}  // namespace zev::web
