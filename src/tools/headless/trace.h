#pragma once
// The trace of a headless run: one JSON object per presented frame with the screen, the game's
// variables, the generator's state and a hash of the game bitmap, so that two runs can be
// compared frame by frame and a whole run summed up in one hash.

#include <cstdint>
#include <string>

namespace zev {

struct Bitmap;
struct Game;

// FNV-1a over the visible pixels, row by row.
uint64_t bitmapHash(const Bitmap& bitmap);

// One line (without its newline). game may be none (a frame outside the game proper).
std::string traceLine(uint32_t frame, const char* screen, const Game* game, uint32_t randomState, uint64_t hash);

}  // namespace zev
