// The head-up display drawn over every game, title and select frame: the character, the
// multiplier, the score, the chain or bonus being counted, the record and the stage and lives.
#include <cstdio>
#include <cstring>

#include "game/game_parts.h"
#include "graphics/font.h"

namespace zev {
namespace {

// The four states of HudState's chainColumn, set by updateHud and read by drawHud: nothing, a
// stage bonus, a chain still growing, or an ended chain whose bonus is being counted.
constexpr int32_t CHAIN_NONE = 0;
constexpr int32_t CHAIN_STAGE_BONUS = 1;
constexpr int32_t CHAIN_LIVE = 2;
constexpr int32_t CHAIN_SHOWN = 3;

constexpr uint8_t PLAIN = 169;

// Passes on the length that drawTextVerticalShadow returns, which callers add to y to continue the
// same column in another colour.
int32_t column(const Game& g, int32_t font, const char* text, int32_t x, int32_t y, uint8_t colour) {
  return drawTextVerticalShadow(gameFont(g, font), text, g.res.bitmap, static_cast<int16_t>(x),
                                static_cast<int16_t>(y), colour);
}

// A score-like value with its field width, as the score column shows it.
void formatScore(char* out, std::size_t size, uint32_t value, int32_t digits) {
  // The field is one wider than the digit count, held between 5 and 9, and a fixed 0 follows it:
  // value 1234 with 4 digits gives " 12340". A longer value widens the text and is not cut.
  const int width = digits <= 4 ? 5 : digits >= 8 ? 9 : digits + 1;
  std::snprintf(out, size, "%*u0", width, value);
}

}  // namespace

void updateHud(Game& g, bool highlight) {
  const GameState& s = g.state;
  HudState& h = g.hud;
  // A chain needs 10 hits to show. Once shown, it stays after the chain itself is back at 0, for
  // as long as its bonus is pending.
  const bool shown = (s.chain >= 10 && highlight) || (h.chainShown >= 10 && s.pendingBonus > 0) ||
                     (s.bonusShown > 0 && s.pendingBonus > 0);
  if (!shown) {
    // Forgetting the old count keeps a later pending bonus from bringing an ended chain back into
    // the column.
    h.chainShown = 0;
    h.chainColumn = CHAIN_NONE;
  } else if (s.bonusShown > 0) {
    h.chainColumn = CHAIN_STAGE_BONUS;
  } else if (s.chain >= 10 && highlight) {
    h.chainColumn = CHAIN_LIVE;
    h.chainShown = s.chain;
    // The same product that flyShots adds to pendingBonus, kept here because the chain is zeroed
    // when it ends: 20 hits at multiplier 3 give 1200, shown as 12000.
    h.chainValue = s.chain * s.chain * s.multiplier;
  } else {
    h.chainColumn = CHAIN_SHOWN;
  }
}

// Changes no state: it relies on updateHud having settled the chain column, and draws the parts
// that highlight affects in their plain colour when it is false.
void drawHud(const Game& g, bool highlight) {
  const GameState& s = g.state;
  const HudState& h = g.hud;
  const Pulse p = pulse(g);
  const int32_t u = p.u, w = p.w;
  char text[48];

  uint8_t face = PLAIN;
  if (highlight) {
    if (s.rapidMode || s.calmMode || s.shotPower == 3)
      face = cubeColour(u, w, w);
    else if (s.shotPower == 2)
      face = cubeColour(w, w, u);
    else
      face = cubeColour(w, u, w);
  }
  drawGlyphShadow(gameFont(g, 5), static_cast<uint8_t>(s.character), g.res.bitmap, 200, 0, face);

  const Font& f2 = gameFont(g, 2);
  const int32_t gw = f2.glyphWidth;
  const int32_t y0 = 292 - 22 * f2.glyphHeight;
  const bool multiplied = s.multiplier > 1 && highlight;
  const char caption[5] = {86, 87, 88, 89, 0};
  int32_t y = y0 + column(g, 2, caption, 224 - gw, y0, multiplied ? cubeColour(u, u, u) : PLAIN);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(s.multiplier));
  column(g, 2, text, 224 - gw, y, multiplied ? cubeColour(u, w, u) : PLAIN);

  const char unit[2] = {87, 0};
  formatScore(text, sizeof text, s.score, s.scoreDigits);
  y = y0 + column(g, 2, text, 222 - 2 * gw, y0, highlight ? 255 : PLAIN);
  column(g, 2, unit, 222 - 2 * gw, y, PLAIN);

  if (h.chainColumn != CHAIN_NONE) {
    const int32_t x = 220 - 3 * gw;
    if (h.chainColumn == CHAIN_STAGE_BONUS) {
      // The casts are needed because 128 and 129 do not fit a signed char, and a braced
      // initialiser rejects narrowing.
      const char bonus[3] = {static_cast<char>(128), static_cast<char>(129), 0};
      column(g, 2, bonus, x, y0, 243);
    } else {
      const bool live = h.chainColumn == CHAIN_LIVE;
      std::snprintf(text, sizeof text, "%d", static_cast<int>(live ? s.chain : h.chainShown));
      y = y0 + column(g, 2, text, x, y0, live ? cubeColour(u, u, w) : 181);
      const char chainCaption[3] = {90, 91, 0};
      column(g, 2, chainCaption, x, y, live ? cubeColour(u, u, u) : PLAIN);
    }
    // A live chain shows its count alone; the amount joins it once the chain has ended or a stage
    // bonus is counted.
    if (h.chainColumn != CHAIN_LIVE) {
      const bool stageBonus = s.bonusShown != 0;
      formatScore(text, sizeof text, static_cast<uint32_t>(stageBonus ? s.bonusShown : h.chainValue), s.scoreDigits);
      y = y0 + column(g, 2, text, 218 - 4 * gw, y0, stageBonus ? 243 : 181);
      column(g, 2, unit, 218 - 4 * gw, y, PLAIN);
    }
  }

  const Font& f1 = gameFont(g, 1);
  std::snprintf(text, sizeof text, "%c%c %d%c %u0%c", 84, 85, static_cast<int>(s.highestLevel), 108, s.topScore, 87);
  // Both the level and the score must have reached the record; one alone leaves the line plain.
  const bool onRecord = s.highestLevel <= s.level && s.topScore <= s.score && highlight;
  const int32_t recordLength = static_cast<int32_t>(std::strlen(text));
  // Starting one glyph height per character before 288 makes the line end there whatever its
  // length.
  column(g, 1, text, 224 - f1.glyphWidth, 288 - recordLength * f1.glyphHeight,
         onRecord ? static_cast<uint8_t>(45 + 42 * u) : PLAIN);

  const int32_t stage = s.demoMode ? s.savedLevel : s.level;
  const int32_t remaining = s.lives - 1 < 0 ? 0 : s.lives - 1;
  // The whole line is formatted first just to measure it. The pieces drawn below must add up to
  // the same characters, or the line no longer ends at 288.
  std::snprintf(text, sizeof text, "%c%d%c %c%c%d", 110, static_cast<int>(stage), 108, 92, 93, static_cast<int>(remaining));
  y = 288 - static_cast<int32_t>(std::strlen(text)) * f2.glyphHeight;
  const char prefix[2] = {110, 0};
  y += column(g, 2, prefix, 0, y, PLAIN);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(stage));
  y += column(g, 2, text, 0, y, highlight ? 255 : PLAIN);
  std::snprintf(text, sizeof text, "%c %c%c", 108, 92, 93);
  y += column(g, 2, text, 0, y, PLAIN);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(remaining));
  column(g, 2, text, 0, y, highlight ? 255 : PLAIN);
}

}  // namespace zev
