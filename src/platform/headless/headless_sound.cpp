// Sound of the headless backend: the shared mixer, run in chunks as virtual time passes, with an
// optional WAV capture of the mixed stream.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>
#include <vector>

#include "common/status.h"
#include "common/wav_writer.h"
#include "platform/common/chunk_mixing.h"
#include "platform/common/mixer.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_state.h"
#include "platform/sound.h"

namespace zev::platform {

// Mixes the sound of the open devices in step with virtual time and optionally records the result.
// Time reaches catchUp either through the time hook or through sync(), which the sound calls run
// first; catchUp has the due chunks mixed and passed to appendToCapture. A capture begins with a
// placeholder header in a temporary file, and finishing it rewrites the header and renames the
// file. Devices, chunk size and capture share the one Audio object, so changes to them come after
// a sync().
struct SoundDevice {
  Mixer mixer;
  Window* window = nullptr;
  PcmFormat outputFormat = {};
};

}  // namespace zev::platform

namespace zev::headless {
namespace {

// A non-null file means a capture is running. frames outlives the closing of the file, so
// capturedFrames() can still report the last capture.
struct Capture {
  std::FILE* file = nullptr;
  std::string path;
  std::string temporaryPath;
  int64_t frames = 0;
  bool failed = false;
  int32_t error = 0;
};

struct Audio {
  bool available = true;
  platform::ChunkMixing mixing;  // of every open device: each mixes on its own, the stream is their sum
  std::vector<uint8_t> bytes;
  Capture capture;
};

Audio& audio() {
  static Audio a;
  return a;
}

void appendToCapture(const int16_t* samples, uint32_t frames) {
  Capture& c = audio().capture;
  // After the first failed write nothing more is appended; the stored error waits for
  // finishAudioCapture to return it.
  if (!c.file || c.failed) return;
  // The file is full: keep what fits.
  if (static_cast<uint64_t>(c.frames + frames) * 4 > WAV_MAX_DATA_BYTES) return;
  std::vector<uint8_t>& bytes = audio().bytes;
  // A frame is two 16-bit samples, so 1024 frames are 2048 samples and 4096 bytes.
  bytes.resize(std::size_t{frames} * 4);
  writeWavSamples16(bytes.data(), {samples, std::size_t{frames} * 2});
  if (std::fwrite(bytes.data(), 1, bytes.size(), c.file) != bytes.size()) {
    c.failed = true;
    c.error = errno ? errno : EIO;
    return;
  }
  c.frames += frames;
}

// Mixes every chunk that virtual time has covered.
void catchUp(int64_t time) {
  platform::ChunkMixing& m = audio().mixing;
  const int64_t covered = platform::virtualAudioFrames(time);
  // With covered at 3000 and chunks of 1024 frames, mixedFrames becomes 3000 - 952 = 2048, and
  // this call mixes nothing.
  if (covered < m.mixedFrames) {
    // Time went back (a reset to power-on): the chunk grid starts again from there.
    m.mixedFrames = covered - covered % m.chunkFrames;
    return;
  }
  platform::mixChunksUpTo(m, covered, appendToCapture, audio().capture.file != nullptr);
}

void sync() { catchUp(now()); }

// The hook lives in the State that reset() replaces, so it is set again at each device creation
// and capture start.
void followTime() {
  setTimeHook([](int64_t time) { catchUp(time); });
}

// The capture is the mixed stream: 16-bit stereo at the mixing rate.
void wavHeader(uint8_t* h, int64_t frames) { writeWavHeader(h, 2, platform::MIX_RATE, 16, static_cast<uint32_t>(frames * 4)); }

void dropCapture() {
  Capture& c = audio().capture;
  if (c.file) std::fclose(c.file);
  if (!c.temporaryPath.empty()) ::unlink(c.temporaryPath.c_str());
  c.file = nullptr;
  c.temporaryPath.clear();
}

}  // namespace

namespace detail {

void resetAudio() {
  // reset() has already put the time back to 0, so this brings mixedFrames down to 0 as well.
  sync();
  audio().available = true;
  audio().mixing.chunkFrames = DEFAULT_AUDIO_CHUNK_FRAMES;
}

}  // namespace detail

void setSoundDeviceAvailable(bool available) { audio().available = available; }

bool setAudioChunkFrames(int32_t frames) {
  if (frames < 1 || frames > MAX_AUDIO_CHUNK_FRAMES) return false;
  sync();
  audio().mixing.chunkFrames = frames;
  return true;
}

int32_t audioChunkFrames() { return audio().mixing.chunkFrames; }

int32_t startAudioCapture(const std::string& path) {
  if (audio().capture.file) finishAudioCapture();
  // Chunks already due are mixed while no capture file is open, which keeps sound from before the
  // start out of the new recording.
  sync();
  Capture& c = audio().capture;
  c = Capture{};
  // mkstemp replaces the X's in this string, which then holds the real name. Sharing the directory
  // of path lets the later rename work within one file system.
  std::string temporary = path + ".partial-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return errno;
  c.file = ::fdopen(fd, "wb");
  if (!c.file) {
    // Saved first, since close and unlink may change errno.
    int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return error;
  }
  c.path = path;
  c.temporaryPath = temporary;
  uint8_t header[WAV_HEADER_BYTES];
  // Reserves the header's place for zero frames; the samples follow it, and finishAudioCapture
  // writes the real length over it.
  wavHeader(header, 0);
  if (std::fwrite(header, 1, sizeof header, c.file) != sizeof header) {
    int error = errno ? errno : EIO;
    dropCapture();
    return error;
  }
  followTime();
  return STATUS_OK;
}

int32_t finishAudioCapture() {
  Capture& c = audio().capture;
  if (!c.file) return STATUS_NOT_OPEN;
  // May still append chunks or fail, so it comes before c.failed and c.frames are read.
  sync();
  int32_t error = c.failed ? c.error : 0;
  if (!error) {
    uint8_t header[WAV_HEADER_BYTES];
    wavHeader(header, c.frames);
    // The data is forced to disk before the rename, so the final name does not appear ahead of its
    // contents.
    if (std::fseek(c.file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, c.file) != sizeof header ||
        std::fflush(c.file) != 0 || ::fsync(::fileno(c.file)) != 0)
      error = errno ? errno : EIO;
  }
  // fclose runs even after an earlier error, and can itself fail while flushing; the first error
  // is the one kept.
  if (std::fclose(c.file) != 0 && !error) error = errno ? errno : EIO;
  c.file = nullptr;
  if (!error && std::rename(c.temporaryPath.c_str(), c.path.c_str()) != 0) error = errno;
  if (error) ::unlink(c.temporaryPath.c_str());
  c.temporaryPath.clear();
  return error;
}

bool audioCaptureRunning() { return audio().capture.file != nullptr; }

int64_t capturedFrames() {
  sync();
  return audio().capture.frames;
}

int64_t mixedAudioFrames() {
  sync();
  return audio().mixing.mixedFrames;
}

}  // namespace zev::headless

namespace zev::platform {

using headless::sync;

namespace {
using headless::audio;
}

SoundDevice* createSoundDevice(Window* window) {
  // Chunks due before this moment are mixed without the new device.
  sync();
  if (!audio().available) return nullptr;
  auto* device = new (std::nothrow) SoundDevice;
  if (!device) return nullptr;
  device->window = window;
  audio().mixing.mixers.push_back(&device->mixer);
  headless::followTime();
  return device;
}

void releaseSoundDevice(SoundDevice* device) {
  if (!device) return;
  // Chunks already due still include this device. Its mixer must then leave the list before the
  // delete, because the list holds a plain pointer into the device.
  sync();
  mixerReleaseAll(device->mixer);
  std::erase(audio().mixing.mixers, &device->mixer);
  delete device;
}

int32_t setOutputFormat(SoundDevice* device, const PcmFormat& format) {
  if (device) device->outputFormat = format;
  return STATUS_OK;
}

Mixer& backendDeviceMixer(SoundDevice& device) { return device.mixer; }
void backendBeginSoundCall(SoundDevice*) { sync(); }
void backendEndSoundCall(SoundDevice*) {}

}  // namespace zev::platform
