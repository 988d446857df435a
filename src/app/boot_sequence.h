#pragma once
// The power-on boot screen: checks the sound, music and input devices and loads every piece of
// game data, one console line per item. A failure of anything the game cannot run without ends
// in the fatal ending, which waits for Escape and leaves board.running at 0.

#include <cstdint>
#include <span>

#include "input/input.h"

namespace zev {

// The demo recording: a big-endian seed and one input byte per frame.
constexpr uint32_t DEMO_RECORDING_SIZE = 4 + PLAYBACK_FRAMES;
constexpr const char* DEMO_RESOURCE_NAME = "DEMO_DATA";

// Splits the recording into its seed and its frames. 0; STATUS_NOT_FOUND when there is no recording
// (no data); STATUS_BAD_PARAMETER when it is shorter than DEMO_RECORDING_SIZE (nothing is written
// then). Bytes past the recording are ignored.
int32_t loadDemoRecording(std::span<const uint8_t> recording, uint32_t& seed,
                          uint8_t (&frames)[PLAYBACK_FRAMES]);

struct Board;
struct GameData;

// Loads the game's data into data and leaves the devices open on the board.
void bootSequence(Board& board, GameData& data);

}  // namespace zev
