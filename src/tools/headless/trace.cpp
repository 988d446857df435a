/*
 * Turns the state of a frame into one line of JSON and folds the lines into a running hash.
 * traceFrame gathers the values from the board, has bitmapHash sum up the picture and traceLine
 * format the text, then feeds the result to the trace. The order and spelling of the fields are
 * part of the hash, so changing either makes new hashes differ from stored ones.
 */
#include "tools/headless/trace.h"

#include <cstdio>

#include "core/board.h"
#include "game/game.h"
#include "graphics/bitmap.h"

namespace zev {

uint64_t bitmapHash(const Bitmap& bitmap) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < bitmap.height; ++y) {
    // Rows start pitch bytes apart but only width bytes are hashed, so padding at a row's end
    // cannot change the result.
    const uint8_t* row = bitmap.pixels + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (int32_t x = 0; x < bitmap.width; ++x) {
      h ^= row[x];
      h *= 1099511628211ull;
    }
  }
  return h;
}

std::string traceLine(uint32_t frame, const char* screen, const Game* game, uint32_t randomState, uint64_t hash) {
  char text[1024];
  int n = std::snprintf(text, sizeof text, "{\"frame\":%u,\"screen\":\"%s\",\"random\":%u,\"bitmap\":\"%016llx\"",
                        frame, screen, randomState, static_cast<unsigned long long>(hash));
  if (game && n > 0 && n < static_cast<int>(sizeof text)) {
    const GameState& s = game->state;
    int bullets = 0;
    for (const Entity& bullet : game->bullets)
      if (bullet.figure.shown) ++bullets;
    n += std::snprintf(
        text + n, sizeof text - static_cast<std::size_t>(n),
        ",\"level\":%d,\"escalation\":%d,\"lives\":%d,\"score\":%u,\"multiplier\":%d,\"shotPower\":%d,"
        "\"rapidMode\":%d,\"calmMode\":%d,\"chain\":%d,\"pendingBonus\":%u,\"bonusShown\":%d,"
        "\"thousandsReached\":%d,\"scoreDigits\":%d,\"topScore\":%u,\"highestLevel\":%d,\"character\":%d,"
        "\"hiddenMode\":%d,\"demoMode\":%d,\"deathTimer\":%d,\"stageRunning\":%d,\"enemiesUntilBoss\":%d,"
        "\"stageTimeBonus\":%d,\"stageFrame\":%d,\"clearTimer\":%d,\"itemBonus\":%d,\"newScoreRank\":%d,"
        "\"newLevelRank\":%d,\"savedLevel\":%d,\"bossPhase\":%d,\"fortress\":%d,\"mapMode\":%d,\"enemies\":%d,"
        "\"bullets\":%d",
        s.level, s.escalation, s.lives, s.score, s.multiplier, s.shotPower, s.rapidMode, s.calmMode, s.chain,
        s.pendingBonus, s.bonusShown, s.thousandsReached, s.scoreDigits, s.topScore, s.highestLevel, s.character,
        s.hiddenMode, s.demoMode, s.deathTimer, s.stageRunning, s.enemiesUntilBoss, s.stageTimeBonus, s.stageFrame,
        s.clearTimer, s.itemBonus, s.newScoreRank, s.newLevelRank, s.savedLevel, game->director.bossPhase,
        game->director.fortressWarning, game->map.mode, game->director.liveEnemies, bullets);
  }
  // snprintf returns the length the whole text would need, so n can pass the buffer's size. Such a
  // text is dropped entirely and the line is just the closing brace.
  std::string line(text, n > 0 && n < static_cast<int>(sizeof text) ? static_cast<std::size_t>(n) : 0);
  line += '}';
  return line;
}

void traceFrame(Trace& trace, const Board& board, uint32_t frame) {
  // A pause hides the name of the game's own screen, though the game's variables are still
  // written.
  const char* screen = board.paused ? "pause" : board.game ? screenName(*board.game) : board.screen;
  const uint64_t hash = board.gameBitmap ? bitmapHash(*board.gameBitmap) : 0;
  std::string line = traceLine(frame, screen, board.game, board.random.state, hash);
  line += '\n';
  if (trace.file) std::fputs(line.c_str(), trace.file);
  // The hash grows even when no file is open.
  for (unsigned char ch : line) trace.hash = (trace.hash ^ ch) * 1099511628211ull;
}

}  // namespace zev
