#pragma once
// The trace of a headless run: one JSON object per presented frame with the screen, the game's
// variables, the generator's state and a hash of the game bitmap, so that two runs can be
// compared frame by frame and a whole run summed up in one hash.

#include <cstdint>
#include <cstdio>
#include <string>

namespace zev {

struct Bitmap;
struct Board;
struct Game;

// FNV-1a over the visible pixels, row by row.
uint64_t bitmapHash(const Bitmap& bitmap);

// One line (without its newline). game may be none (a frame outside the game proper).
std::string traceLine(uint32_t frame, const char* screen, const Game* game, uint32_t randomState, uint64_t hash);

// A run's trace as it goes: the lines written to a file (when there is one) and summed up in a
// hash (FNV-1a over every line and its newline).
struct Trace {
  std::FILE* file = nullptr;
  uint64_t hash = 1469598103934665603ull;
};

// Adds the line of a presented frame, with the board as that frame left it.
void traceFrame(Trace& trace, const Board& board, uint32_t frame);

}  // namespace zev
