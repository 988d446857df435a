#pragma once
// The browser's half of the web backend (web_platform.js), as the C++ half calls it. The
// functions marked as waits suspend the program (Asyncify) until the browser resumes it.

#include <cstdint>

extern "C" {

double zev_web_now();        // performance.now(), milliseconds
double zev_web_date_now();   // Date.now(), milliseconds since 1970

// Waits: WAIT_FRAME until the display's next 60 Hz frame (or the page's chosen pace),
// WAIT_MOMENT until the browser has handled what is pending.
void zev_web_wait(int32_t kind);
// A wait: gives the browser its turn for about this long.
void zev_web_sleep(double milliseconds);
// How many vertical-blank waits may still pass without waiting in this frame of the display
// (the page plays a replay faster than one game frame per display frame).
int32_t zev_web_frame_budget();

void zev_web_canvas_size(int32_t width, int32_t height);
// rows of width RGBA pixels from firstRow on, from rgba (the whole picture).
void zev_web_present(const uint8_t* rgba, int32_t width, int32_t height, int32_t firstRow, int32_t rows);
void zev_web_show_cursor(int32_t visible);
void zev_web_screen_size(int32_t* width, int32_t* height);

// The page's key presses since the last call: pairs of (1 down | 2 up, key code); returns pairs.
int32_t zev_web_take_key_events(int32_t* out, int32_t maxPairs);
void zev_web_read_keys(uint8_t* state256);
int32_t zev_web_focused();
void zev_web_send_key(const char* code, int32_t down);

// Game pads by the browser's gamepad index.
int32_t zev_web_list_pads(int32_t* indices, int32_t max);
int32_t zev_web_take_attached_pad();  // -1: none
// Axes in -1..1 and the first eight buttons; 0 when no pad is at that index.
int32_t zev_web_read_pad(int32_t index, double* axes2, uint8_t* buttons8);

// The stream frame up to which mixing is due now, given how far it has been mixed: the audio
// output's reported play position plus its lead, or the wall clock while there is no output.
double zev_web_audio_due(double mixedFrames);
// Whether chunks go anywhere (the output has started).
int32_t zev_web_audio_running();
void zev_web_audio_feed(const int16_t* samples, int32_t frames, double firstFrame);

// A wait: shows a message over the page until the player dismisses it.
void zev_web_message_box(const char* caption, const char* text, int32_t icon);

// The path of a credit's replay the game kept since the last call (1), or none (0).
int32_t zev_web_take_kept_replay(char* path, int32_t size);

void zev_web_offer_entry(const char* replayPath, const char* password, const char* record);

void zev_web_frame(uint32_t frame, uint32_t replayPlayed, uint32_t replayFrames);
void zev_web_finish(int32_t exitCode, const char* result);

}

namespace zev::web {
constexpr int32_t WAIT_FRAME = 0;
constexpr int32_t WAIT_MOMENT = 1;
}  // namespace zev::web
