#pragma once
// Sound of the headless backend. The sound device is mixed by the same mixer as on a real
// machine, but in chunks driven by virtual time instead of an audio callback: a chunk of
// audioChunkFrames() frames at 44100 Hz is mixed once virtual time has reached its end, so play
// positions move in chunk steps exactly as they do under a callback of that size. The mixed
// stream (silence while no device is open) can be captured to a WAV file, 16-bit stereo
// 44100 Hz.
//
// Several devices may be open at once; the stream is their sum.
//
// The audio follows virtual time through the time hook of headless.h, which this backend sets
// whenever a sound device is created or a capture starts; every sound call also catches up with
// virtual time first, so the state it reports never lags behind it.

#include <cstdint>
#include <string>

namespace zev::headless {

constexpr int32_t DEFAULT_AUDIO_CHUNK_FRAMES = 1024;

// Whether the machine has sound: while false, creating a sound device fails. reset() makes it
// true again and the chunk size the default; devices still open stay open (their owners release
// them), and a running capture goes on.
void setSoundDeviceAvailable(bool available);
constexpr int32_t MAX_AUDIO_CHUNK_FRAMES = 65536;

// Frames per mixed chunk (the callback size), 1 to MAX_AUDIO_CHUNK_FRAMES; false when out of
// range. The chunks already due are mixed at the old size first.
bool setAudioChunkFrames(int32_t frames);
int32_t audioChunkFrames();

// Starts appending the mixed stream to a WAV file at path (a capture already running is finished
// first). The file appears only when the capture is finished, complete; until then the samples
// go to a temporary file beside it. Returns 0 or the system's error number.
int32_t startAudioCapture(const std::string& path);
// Catches up with virtual time, completes the WAV file and moves it into place. Returns 0, the
// system's error number, or STATUS_NOT_OPEN when no capture is running.
int32_t finishAudioCapture();
bool audioCaptureRunning();
// Frames appended to the running (or last finished) capture.
int64_t capturedFrames();

// Frames of the stream mixed since virtual time 0 (a whole number of chunks).
int64_t mixedAudioFrames();

}  // namespace zev::headless
