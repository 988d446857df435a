/*
 * Times how fast the display shows frames and picks the pacing from that. calibrateSync first
 * paces by the vertical blank, measure presents frames under a sprite load, and syncMethodForRate
 * turns the frame count and elapsed time into a method, which is then named on the screen. The
 * steps share the board: its sprite layers, bitmap, random generator, frame counter and
 * syncMethod. A present that returns false means the program is quitting, and the caller then
 * returns at once.
 */
#include "app/calibration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
#include "game/random.h"
#include "platform/system.h"

namespace zev {
namespace {

constexpr const char* SYNC_NAMES[4] = {"-", "SYSTEM CLOCK", "VBL START", "VBL END"};
constexpr int32_t GRID_SPRITES = 64;
constexpr uint8_t GRID_GLYPH = 20;
// Passes drawn in white before the load sprites take random colours.
constexpr uint32_t WHITE_PASSES = 40;

bool present(Board& board) { return presentFrame(board) != QUIT_STATUS; }
bool present(Board& board, int32_t n) { return presentFrames(board, n) != QUIT_STATUS; }

// Places an 8 by 8 grid, 16 pixels apart, from (32, 32): sprite 9 is column 1, row 1 and lands at
// (48, 48). A layer with fewer sprites fills only the first places.
void layOutGrid(Board& board) {
  SpriteLayer& layer = board.spriteLayers[0];
  for (int32_t k = 0; k < GRID_SPRITES && k < static_cast<int32_t>(layer.spriteCount); ++k) {
    Sprite& s = layer.sprites[k];
    s.glyph = GRID_GLYPH;
    s.colour = 255;
    s.x = static_cast<int16_t>(32 + 16 * (k % 8));
    s.y = static_cast<int16_t>(32 + 16 * (k / 8));
    s.flags = SPRITE_VISIBLE | SPRITE_NO_SHADOW;
  }
}

void moveGrid(Board& board) {
  SpriteLayer& layer = board.spriteLayers[0];
  for (int32_t k = 0; k < GRID_SPRITES && k < static_cast<int32_t>(layer.spriteCount); ++k) {
    Sprite& s = layer.sprites[k];
    s.y = static_cast<int16_t>(s.y + 2);
    if (s.y >= GAME_HEIGHT) s.y = -8;
  }
}

uint8_t loadColour(Random& random, uint32_t pass) {
  if (pass < WHITE_PASSES) return 255;
  // Colour 0 needs three draws of 0 to 5 that all give 0, about one time in 216. The other colours
  // run from 40 to 40 + 180 + 30 + 5 = 255, which still fits the byte.
  int32_t sum = randomBelow(random, 6);
  sum += randomBelow(random, 6);
  sum += randomBelow(random, 6);
  if (sum == 0) return 0;
  int32_t a = randomBelow(random, 6);
  int32_t b = randomBelow(random, 6);
  int32_t c = randomBelow(random, 6);
  return static_cast<uint8_t>(40 + 36 * a + 6 * b + c);
}

// Layers 1 to 7 scatter random glyphs over the picture; layer L shows on every (L + 1)-th pass.
void scatterLoad(Board& board, uint32_t pass) {
  for (int32_t l = 1; l <= 7; ++l) {
    SpriteLayer& layer = board.spriteLayers[l];
    for (uint32_t i = 0; i < layer.spriteCount; ++i) {
      Sprite& s = layer.sprites[i];
      s.x = static_cast<int16_t>(randomBelow(board.random, GAME_WIDTH));
      s.y = static_cast<int16_t>(randomBelow(board.random, GAME_HEIGHT));
      s.glyph = static_cast<uint8_t>(randomBelow(board.random, 128));
      s.colour = loadColour(board.random, pass);
      s.flags = pass % static_cast<uint32_t>(l + 1) == 0 ? SPRITE_VISIBLE : 0;
    }
  }
}

void drawProgressBar(Board& board, uint32_t framesSoFar) {
  // The bar gains a mark every 15 frames and starts with one: frame 179 gives n = 11, and frame
  // 180 gives n = 12, where the colour changes.
  const uint32_t n = framesSoFar / 15;
  // A bar longer than the picture is cut off at its right edge anyway.
  constexpr uint32_t VISIBLE = (GAME_WIDTH - 16) / 8 + 1;
  char bar[VISIBLE + 1];
  const uint32_t length = n + 1 < VISIBLE ? n + 1 : VISIBLE;
  std::memset(bar, '=', length);
  bar[length] = 0;
  // Past the 180 frames of a 60 Hz display the bar turns red.
  drawTextShadow(baseFont(board), bar, board.gameBitmap, 16, 16, n < 12 ? 70 : 220);
}

// One pass per frame until three seconds have passed; false once the program is quitting.
bool measure(Board& board) {
  const uint32_t t0 = platform::milliseconds();
  const uint32_t f0 = board.frameCounter;
  for (uint32_t pass = 0;; ++pass) {
    scatterLoad(board, pass);
    clearBitmap(board.gameBitmap, 0);
    drawText(baseFont(board), "CALIBRATING...", board.gameBitmap, 0, 0, 255);
    drawProgressBar(board, board.frameCounter - f0);
    moveGrid(board);
    if (!present(board)) return false;
    const uint32_t now = platform::milliseconds();
    // Unsigned differences stay right when the counter wraps. The true elapsed time is passed on,
    // since the last frame may end past the three seconds.
    if (now - t0 >= CALIBRATION_MILLISECONDS) {
      board.syncMethod = syncMethodForRate(board.frameCounter - f0, now - t0);
      return true;
    }
  }
}

}  // namespace

int32_t syncMethodForRate(uint32_t frames, uint32_t milliseconds) {
  // Caught first, as the rate below divides by it. 180 frames in 3000 ms give 0.06 and keep the
  // vertical blank; 225 frames give 0.075 and fall to the clock.
  if (milliseconds == 0) return -SYNC_CLOCK;
  const double rate = static_cast<double>(frames) / static_cast<double>(milliseconds);
  return rate >= 0.058 && rate < 0.062 ? -SYNC_VBL_END : -SYNC_CLOCK;
}

void calibrateSync(Board& board) {
  // The frames have to wait for the blank, or their count would not tell the display's rate.
  // measure replaces this with the negative, automatically chosen method.
  board.syncMethod = SYNC_VBL_END;
  platform::requestPriority(platform::ProcessPriority::High);

  clearBitmap(board.gameBitmap, 0);
  if (!present(board)) return;
  drawText(baseFont(board), "CALIBRATING", board.gameBitmap, 0, 0, 255);
  if (!present(board)) return;

  board.overlayRestore = 1;
  layOutGrid(board);
  if (!measure(board)) return;

  for (int32_t l = 1; l <= 7; ++l) hideAllSprites(board.spriteLayers[l]);
  if (!present(board, 2)) return;
  hideAllSprites(board.spriteLayers[0]);
  clearBitmap(board.gameBitmap, 0);
  if (!present(board, 2)) return;

  // The sign only marks an automatic choice, so it is dropped before the value indexes the names.
  const int32_t method = std::abs(board.syncMethod);
  char text[40];
  std::snprintf(text, sizeof text, "SYNC = %d (%s)", static_cast<int>(method),
                SYNC_NAMES[method <= 3 ? method : 1]);
  drawText(baseFont(board), text, board.gameBitmap, 0, 0, 255);
  layOutGrid(board);
  if (!present(board)) return;

  for (int32_t i = 0; i < 60; ++i) {
    moveGrid(board);
    if (!present(board)) return;
    if (buttonHeld(board.input, 0) || buttonHeld(board.input, 1)) break;
  }

  if (!present(board, 5)) return;
  hideAllSprites(board.spriteLayers[0]);
  clearBitmap(board.gameBitmap, 0);
  if (!present(board)) return;
  platform::requestPriority(platform::ProcessPriority::Normal);
}

}  // namespace zev
