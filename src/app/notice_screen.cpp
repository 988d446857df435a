/*
 * Shows the sequence before a game: ten blank frames, the colour card, ten more blank frames, a
 * test pattern and a wipe to colour 0. Everything is drawn into board.gameBitmap, and time passes
 * only through the presented frames, so each wait is a frame count. The helpers that present
 * return false once presentFrame reports QUIT_STATUS. noticeScreen then returns at once without a
 * result, so its caller has to look at board.running.
 */
#include "app/notice_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_info.h"
#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"

namespace zev {
namespace {

// Indexed by the number pacingName works out, so the order must follow the values 0 to 3 of
// syncMethod.
constexpr const char* PACING_NAMES[4] = {"NO SYNC", "SYSTEM CLOCK SYNC", "VBL START SYNC", "VBL END SYNC"};
constexpr int32_t CARD_FRAMES = 180;
// Lies far above CARD_FRAMES, so a card released early still passes the end test in showCard.
constexpr int32_t CARD_RELEASED = 32767;
constexpr int32_t PATTERN_FRAMES = 60;
constexpr int32_t PATTERN_HELD_FRAMES = 13824;  // about four minutes
constexpr uint8_t SWATCH_GLYPH = 20;

// Only QUIT_STATUS counts as false; a frame that fails in another way does not end the screen.
bool present(Board& board) { return presentFrame(board) != QUIT_STATUS; }
bool present(Board& board, int32_t n) { return presentFrames(board, n) != QUIT_STATUS; }

void text(Board& board, const char* s, int32_t x, int32_t y, uint8_t colour) {
  drawTextShadow(baseFont(board), s, board.gameBitmap, static_cast<int16_t>(x), static_cast<int16_t>(y), colour);
}
// Cells are 8 pixels square: column 2, row 16 starts at x 16, y 128.
void textAt(Board& board, const char* s, int32_t column, int32_t row, uint8_t colour) {
  text(board, s, 8 * column, 8 * row, colour);
}

void drawRamps(Board& board) {
  static constexpr Ramp RAMPS[4] = {Ramp::RED, Ramp::GREEN, Ramp::BLUE, Ramp::GREY};
  for (int32_t c = 0; c < 16; ++c) {
    const auto x = static_cast<int16_t>(48 + 8 * c);
    // One hexadecimal digit for each level: 9 gives 0x39, the character 9, and 10 gives 0x41, the
    // letter A.
    const auto digit = static_cast<uint8_t>(c < 10 ? 0x30 + c : 0x37 + c);
    drawGlyphShadow(baseFont(board), digit, board.gameBitmap, x, 32, 255);
    for (int32_t r = 0; r < 4; ++r)
      drawGlyph(baseFont(board), SWATCH_GLYPH, board.gameBitmap, x, static_cast<int16_t>(40 + 8 * r), rampColour(RAMPS[r], c));
  }
  // The character codes of R, G, B and K, drawn at x 40 and 176, just outside the swatches, which
  // fill x 48 to 175.
  static constexpr uint8_t LETTERS[4] = {0x52, 0x47, 0x42, 0x4B};
  for (int32_t r = 0; r < 4; ++r) {
    const auto y = static_cast<int16_t>(40 + 8 * r);
    drawGlyphShadow(baseFont(board), LETTERS[r], board.gameBitmap, 40, y, 255);
    drawGlyphShadow(baseFont(board), LETTERS[r], board.gameBitmap, 176, y, 255);
  }
}

void drawPacing(Board& board) {
  text(board, "VIDEO SYNC:", 24, 88, 255);
  int32_t index = 0;
  const char* name = pacingName(board.syncMethod, &index);
  char line[40];
  std::snprintf(line, sizeof line, "%s (%d)", name, static_cast<int>(index));
  const auto length = static_cast<int32_t>(std::strlen(line));
  // Right-aligned to x 200, counting 8 pixels a character: "VBL END SYNC (3)" has 16 characters
  // and starts at 8 * (25 - 16) = 72. A negative method, one still on automatic, gets a colour of
  // its own.
  text(board, line, 8 * (25 - length), 96, board.syncMethod < 0 ? 250 : 70);
}

// The controls, in the instruction colour of the service screens.
void drawUsage(Board& board) {
  textAt(board, "STICK    CURSOR KEYS", 2, 16, 255);
  textAt(board, "FIRE     Z / X", 2, 17, 255);
  textAt(board, "SERVICE  SHIFT & ENTER", 2, 18, 255);
  textAt(board, "QUIT     ESC", 2, 19, 255);
  textAt(board, "PRESS Z TO HOLD THE CARD", 2, 22, 225);
  textAt(board, "AND AGAIN TO GO ON.", 2, 23, 225);
}

// The service screens' footer, one row higher, so that the card keeps a margin at the bottom as it
// does at the sides.
void drawFooter(Board& board) {
  textAt(board, MAKER_ADDRESS, 2, 29, 70);
  textAt(board, VERSION_LINE, 2, 32, 75);
  textAt(board, MAKER_LINE_1, 2, 33, 75);
  textAt(board, MAKER_LINE_2, 2, 34, 75);
}

// Shows the card for three seconds; button 0 holds it and the next press ends it.
bool showCard(Board& board) {
  int32_t frames = 0;
  bool held = false;
  for (;;) {
    clearBitmap(board.gameBitmap, 0);
    drawRamps(board);
    drawPacing(board);
    // The first press only sets the hold, while frames goes on counting. The second clears it and
    // lifts frames past the limit, so the card ends after this frame even when both presses came
    // within the first 180.
    if (buttonTriggered(board.input, 0)) {
      if (held) frames = CARD_RELEASED;
      held = !held;
    }
    drawUsage(board);
    drawFooter(board);
    if (!present(board)) return false;
    ++frames;
    if (frames >= CARD_FRAMES && !held) {
      clearBitmap(board.gameBitmap, 0);
      return true;
    }
  }
}

// Covers the whole 224 x 288 picture with 28 x 36 cells. Glyphs 16 to 19 form a block of two by
// two cells that repeats. The colour is set on the font first, because this drawGlyph call passes
// none.
void drawTestPattern(Board& board) {
  clearBitmap(board.gameBitmap, 0);
  setColour(baseFont(board), 255);
  for (int32_t r = 0; r < 36; ++r)
    for (int32_t c = 0; c < 28; ++c)
      drawGlyph(baseFont(board), static_cast<uint8_t>(16 + (c % 2) + 2 * (r % 2)), board.gameBitmap,
                static_cast<int16_t>(8 * c), static_cast<int16_t>(8 * r));
}

// One press holds the pattern for about four minutes, a second press ends it.
bool showTestPattern(Board& board) {
  // The pattern stays in the bitmap from the one drawing in noticeScreen; this loop only presents
  // it. A second press sets the counter to 0, which ends the loop after one more frame, and a held
  // pattern also ends when its count runs out.
  int32_t counter = PATTERN_FRAMES;
  bool held = false;
  for (;;) {
    if (buttonTriggered(board.input, 0)) {
      counter = held ? 0 : PATTERN_HELD_FRAMES;
      held = !held;
    }
    if (!present(board)) return false;
    if (--counter < 1) return true;
  }
}

}  // namespace

// Levels divisible by 3 take evenly spaced entries from 40 up, and the levels between them come
// from a separate run of ten for each ramp. For red, level 6 gives 40 + 36 * 2 = 112 and level 7
// gives 30 + 2 * 2 + 1 = 35.
uint8_t rampColour(Ramp ramp, int32_t level) {
  const int32_t q = level / 3, s = level % 3;
  // Level 0 needs its own case: the formulas would give 40, which is already red's level 14 (30 +
  // 2 * 4 + 2).
  if (s == 0 && q == 0) return 0;
  switch (ramp) {
    case Ramp::RED: return static_cast<uint8_t>(s == 0 ? 40 + 36 * q : 30 + 2 * q + s);
    case Ramp::GREEN: return static_cast<uint8_t>(s == 0 ? 40 + 6 * q : 20 + 2 * q + s);
    case Ramp::BLUE: return static_cast<uint8_t>(s == 0 ? 40 + q : 10 + 2 * q + s);
    case Ramp::GREY: return static_cast<uint8_t>(s == 0 ? 40 + 43 * q : 2 * q + s);
  }
  return 0;
}

const char* pacingName(int32_t method, int32_t* index) {
  int32_t i = std::abs(method);
  if (i > 3) i = 1;  // every other value paces by the frame clock
  if (index) *index = i;
  return PACING_NAMES[i];
}

void noticeScreen(Board& board) {
  clearBitmap(board.gameBitmap, 0);
  if (!present(board, 10)) return;
  if (!showCard(board)) return;
  if (!present(board, 10)) return;
  drawTestPattern(board);
  if (!showTestPattern(board)) return;
  // Clears one band of 8 rows a frame from the top down; the last starts at y 280, so the wipe
  // takes 36 frames.
  for (int32_t y = 0; y <= GAME_HEIGHT - 8; y += 8) {
    fillRect(board.gameBitmap, 0, y, GAME_WIDTH, y + 8, 0);
    if (!present(board)) return;
  }
}

}  // namespace zev
