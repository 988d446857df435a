// What the title screen and the character select draw: the scrolling ranking columns, the title
// picture with its captions and the list of characters. All text runs top to bottom.
#include <cstdio>

#include "game/game_parts.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"

namespace zev {
namespace {

// Draws the ranking, the title picture and the character list into g.res.bitmap, and holds the
// rule for which characters may be played. The two column helpers draw downwards and return a
// height, which rankingColumn adds to y to place the next piece. rankingScore splits a score into
// digit groups for it, an empty group meaning nothing to draw. The drawing functions take Game as
// const, so scrolling and sliding come from positions their callers advance.
int32_t column(const Game& g, int32_t font, const char* text, int32_t x, int32_t y, uint8_t colour) {
  return drawTextVerticalShadow(gameFont(g, font), text, g.res.bitmap, static_cast<int16_t>(x),
                                static_cast<int16_t>(y), colour);
}

int32_t glyphColumn(const Game& g, int32_t font, uint8_t glyph, int32_t x, int32_t y, uint8_t colour) {
  drawGlyphShadow(gameFont(g, font), glyph, g.res.bitmap, static_cast<int16_t>(x), static_cast<int16_t>(y), colour);
  return gameFont(g, font).glyphHeight;
}

void rankingColumn(const Game& g, const RankEntry& row, int32_t r, int32_t x, bool flashing) {
  // Bit 1 of pictureFrame switches a flashing row between two colour pairs, each lasting two
  // counts.
  const bool lit = flashing && (g.pictureFrame & 2) != 0;
  const uint8_t text = flashing ? (lit ? 252 : 167) : 255;
  const uint8_t face = flashing ? (lit ? 255 : 70) : 70;
  const char label[4] = {static_cast<char>(49 + r), static_cast<char>(115), ' ', 0};
  int32_t y = 40;
  y += column(g, 3, label, x, y, text);
  y += glyphColumn(g, 5, row.character, x - 5, y, face);

  char level[16];
  if (row.level < 0)
    std::snprintf(level, sizeof level, " %c%d%c ", 193, -row.level, 108);
  else
    std::snprintf(level, sizeof level, " %2d%c ", row.level, 108);
  // The height is not added to y, because the score starts at the same y, 16 pixels to the left of
  // the level.
  column(g, 2, level, x + 9, y, text);

  const RankingScore score = rankingScore(row.score);
  const int32_t digitHeight = gameFont(g, 2).glyphHeight;
  const int32_t separatorHeight = gameFont(g, 1).glyphHeight;
  if (score.high[0]) {
    y += column(g, 2, score.high, x - 7, y, text) + 1;
    y += glyphColumn(g, 1, 62, x - 5, y, 169) + 1;
  } else {
    y += separatorHeight;
  }
  if (score.middle[0]) {
    y += column(g, 2, score.middle, x - 7, y, text) + 1;
    y += glyphColumn(g, 1, 61, x - 5, y, 169) + 1;
  } else {
    // A missing middle group still takes the height of four digits and a separator, so that the
    // low group stays below its place.
    y += 4 * digitHeight + separatorHeight;
  }
  column(g, 2, score.low, x - 7, y, text);
}

}  // namespace

// The text shows ten times s, since a 0 is appended to the low group. For 12345678 the groups are
// " 1", "2345" and "6780" plus glyph 87. Below 1000 only the low group is filled; zeros pad a
// group only when a higher one precedes it, otherwise blanks do.
RankingScore rankingScore(uint32_t s) {
  RankingScore r{};
  if (s >= 10000000) std::snprintf(r.high, sizeof r.high, "%2u", s / 10000000);
  if (s >= 1000) std::snprintf(r.middle, sizeof r.middle, s >= 10000000 ? "%04u" : "%4u", s / 1000 % 10000);
  std::snprintf(r.low, sizeof r.low, s >= 1000 ? "%03u0%c" : "%3u0%c", s % 1000, 87);
  return r;
}

void drawRankingColumns(const Game& g, const std::array<RankEntry, RANKING_ROWS>& ranking, int32_t t,
                        int32_t highlightRow, bool levelRanking) {
  for (int32_t r = 0; r < RANKING_ROWS; ++r) {
    // Row 0 starts furthest right, at 268 + 44 * 9 = 664, so higher row numbers scroll in first.
    // It is last drawn at t = 708, where x is -44; titleFrame uses the same limits to end the
    // phase.
    const int32_t x = 268 - t + 44 * (9 - r);
    if (x - 8 < 224 && x >= -44) rankingColumn(g, ranking[static_cast<std::size_t>(r)], r, x, r == highlightRow);
  }
  const char score[5] = {86, 87, 113, 114, 0};
  const char level[5] = {126, 127, 113, 114, 0};
  column(g, 5, levelRanking ? level : score, 168, 28, 255);
}

void drawTitlePicture(const Game& g) {
  // Hidden mode falls back to the usual picture when it has none of its own.
  const Bitmap* image = g.state.hiddenMode && g.hiddenTitle ? g.hiddenTitle.get() : g.res.titleImage;
  if (image) blitMasked(image, g.res.bitmap, 128, 40);
  const char caption1[5] = {static_cast<char>(157), 58, 54, static_cast<char>(177), 0};
  const char caption2[9] = {static_cast<char>(160), static_cast<char>(162), static_cast<char>(161),
                            static_cast<char>(162), 32, static_cast<char>(179), static_cast<char>(180),
                            static_cast<char>(182), 0};
  const char caption3[12] = {32, 32, static_cast<char>(163), 83, 32, static_cast<char>(164),
                             static_cast<char>(166), static_cast<char>(168), 54, 56, static_cast<char>(170), 0};
  column(g, 3, caption1, 136, 180, 255);
  column(g, 2, caption2, 70, 120, 255);
  column(g, 2, caption3, 50, 120, 255);
}

int32_t unlockLevel(int32_t index) {
  static constexpr int32_t LEVELS[CHARACTER_COUNT] = {0, 0, 0, 0, 4, 4, 8, 8, 12, 12, 16, 16, 16, 20, 32};
  // An index outside the table gets the largest level instead of reading past the array.
  return index >= 0 && index < CHARACTER_COUNT ? LEVELS[index] : INT32_MAX;
}

bool characterAvailable(const Game& g, int32_t index) { return unlockLevel(index) <= g.state.highestLevel; }

void drawSelectScreen(const Game& g) {
  const char heading[5] = {static_cast<char>(205), 93, 111, 112, 0};
  column(g, 6, heading, 132, 40, 255);

  const Flow& f = g.flow;
  const int32_t offset = f.selectOffset;
  const Font& neighbourFont = gameFont(g, 4);
  for (int32_t side = -1; side <= 1; side += 2) {
    for (int32_t k = 1;; ++k) {
      // Neighbours sit 30 pixels apart on both sides of the selection. The loop has no count of
      // its own: it ends at the first glyph wholly off the screen, and the list repeats if it is
      // shorter than that.
      const int32_t y = 96 + offset + side * 30 * k;
      if (y >= 288 || y + neighbourFont.glyphHeight <= 0) break;
      // The second modulo is for negative values: selection 0 with side -1 and k 1 gives -1, which
      // becomes CHARACTER_COUNT - 1.
      const int32_t index = ((f.selection + side * k) % CHARACTER_COUNT + CHARACTER_COUNT) % CHARACTER_COUNT;
      glyphColumn(g, 4, static_cast<uint8_t>(FIRST_CHARACTER + index), 60, y,
                  characterAvailable(g, index) ? 169 : 83);
    }
  }
  uint8_t colour = 169;
  if (f.confirmed) {
    colour = 255;
  } else if (characterAvailable(g, f.selection)) {
    const int32_t u = pulse(g).u;
    // A pulse value of 5 gives 255, the most that fits in the byte.
    colour = u == 0 ? 0 : static_cast<uint8_t>(40 + 43 * u);
  }
  glyphColumn(g, 5, static_cast<uint8_t>(FIRST_CHARACTER + f.selection), 57, 93 + offset, colour);
}

}  // namespace zev
