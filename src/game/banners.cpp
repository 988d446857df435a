// The stage banner (a stage's start or clear, the lives left) and the side banner (a boss
// destroyed, the game over, the demo), both big glyphs of the banner layer.
#include <climits>
#include <cstdio>

#include "game/game_parts.h"

namespace zev {
namespace {

void setColumn(Game& g, int32_t first, int32_t x, const int32_t (&ys)[4], const char* text) {
  bool ended = false;
  for (int32_t k = 0; k < 4; ++k) {
    Figure& s = g.banners.glyphs[first + k];
    // The first four bytes of the text; the terminating zero and what follows show glyph 0.
    const uint8_t code = ended ? 0 : static_cast<uint8_t>(text[k]);
    if (code == 0) ended = true;
    s.glyph = code;
    s.colour = 255;
    s.x = static_cast<int16_t>(x);
    s.y = static_cast<int16_t>(ys[k]);
    s.shown = true;
  }
}

}  // namespace

void showStageBanner(Game& g, int32_t stage, int32_t mode) {
  BannerState& b = g.banners;
  if (stage == b.lastStage && mode == b.lastMode) return;
  b.lastStage = stage;
  b.lastMode = mode;
  char first[32];
  char second[32];
  if (mode == 2) {
    std::snprintf(first, sizeof first, "%c %c%c", g.state.character, 131, 91);
    if (g.state.lives == 1)
      std::snprintf(second, sizeof second, "%c%c%c", 84, 105, 93);
    else
      std::snprintf(second, sizeof second, "%c%c%2d", 92, 93, static_cast<int>(g.state.lives - 1));
  } else {
    std::snprintf(first, sizeof first, "%c%d%c", 110, static_cast<int>(stage), 108);
    if (mode == 0)
      std::snprintf(second, sizeof second, "%c%c%c%c", 124, 125, 126, 127);
    else
      std::snprintf(second, sizeof second, "%c%c%c%c", 99, 100, 103, 104);
  }
  setColumn(g, 0, 115, {48, 80, 112, 144}, first);
  setColumn(g, 4, 77, {80, 112, 144, 176}, second);
}

void showSideBanner(Game& g, int32_t glyph) {
  char text[5];
  if (glyph == 0) {
    text[0] = static_cast<char>(190);
    text[1] = 0;
    text[2] = static_cast<char>(189);
    text[3] = 0;
  } else {
    text[0] = static_cast<char>(glyph);
    text[1] = 0;
    text[2] = static_cast<char>(119);
    text[3] = static_cast<char>(41);
  }
  for (int32_t k = 0; k < 4; ++k) {
    Figure& s = g.banners.glyphs[k];
    s.glyph = static_cast<uint8_t>(text[k]);
    s.colour = 255;
    s.x = 96;
    s.y = static_cast<int16_t>(53 + 32 * k);
    s.shown = true;
  }
}

void hideBannerLayer(Game& g) {
  for (Figure& f : g.banners.glyphs) f.shown = false;
  g.boss.figure.shown = false;
  // The stage banner skips a call that asks for what it shows; hidden, it shows nothing. Without
  // this a clear banner hidden at the end of a pending bonus stayed hidden when asked for again.
  g.banners.lastStage = g.banners.lastMode = INT32_MIN;
}

}  // namespace zev
