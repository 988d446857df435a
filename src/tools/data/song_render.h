#pragma once
// Offline rendering of a song file through the music engine, started the way the game starts its
// music, into 16-bit stereo frames at 44100 Hz.

#include <cstdint>
#include <string>
#include <vector>

namespace zev::data {

struct RenderOptions {
  int32_t tune = 0;
  double seconds = 10.0;
  int32_t mode = -1;     // render mode; -1 leaves the game's own
  int32_t tuning = 444;  // Hz
  int32_t tempo = 100;   // percent
};

// Loads the song file at path, opens and starts the engine as the boot starts the driver,
// requests the tune and renders the stream block by block. 0 and the frames (interleaved left,
// right), or a status with a message: STATUS_NOT_FOUND for a tune the file does not hold.
int32_t renderSongFile(const std::string& path, const RenderOptions& options,
                       std::vector<int16_t>& frames, std::string& message);

}  // namespace zev::data
