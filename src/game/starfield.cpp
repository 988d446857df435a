// The moving starfield behind every game screen, and its comet.
#include "game/game_parts.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"

namespace zev {
namespace {

// Scatters a set of stars and one comet, moves them once per update and draws them shifted against
// the player for depth. updateStarfield scatters on its first call or on a reset, then stores the
// player's x and the frame number in g.stars. drawStars only reads that state, so the update has
// to come first.
constexpr int32_t STAR_FIELD_WIDTH = 238;
constexpr int32_t STAR_FIELD_DEPTH = 2304;  // eighths of a pixel
constexpr int32_t COMET_NEVER = INT32_MAX;
constexpr uint8_t COMET_GLYPH = 76;

int32_t newColour(Game& g) {
  int32_t sum = below(g, 5);
  sum += below(g, 5);
  sum += below(g, 5);
  if (sum == 0) return 0;
  const int32_t a = below(g, 5);
  const int32_t b = below(g, 5);
  const int32_t c = below(g, 5);
  return 40 + 6 * a + 36 * b + c;
}

void scatter(Game& g) {
  Starfield& f = g.stars;
  for (Star& s : f.stars) {
    s.x = below(g, STAR_FIELD_WIDTH);
    s.y = below(g, STAR_FIELD_DEPTH);
    s.colour = newColour(g);
    s.speed = (half(g) & 3) + 1;
    s.period = 60 + below(g, 180);
  }
  f.cometTimer = below(g, 600);
  f.cometY = 288;
  f.started = true;
}

}  // namespace

void updateStarfield(Game& g, const Figure* player, bool reset) {
  Starfield& f = g.stars;
  if (!f.started || reset) scatter(g);
  f.drawPx = player && !reset ? player->x : 0;
  f.drawFrame = g.frame;
  for (Star& s : f.stars) {
    s.y += s.speed;
    if (s.y > STAR_FIELD_DEPTH - 1) {
      s.y = 0;
      s.x = below(g, STAR_FIELD_WIDTH);
      s.speed = (half(g) & 3) + 1;
      s.colour = newColour(g);
    }
  }
  f.cometDrawn = false;
  --f.cometTimer;
  if (f.cometTimer < 1) {
    f.cometY = -32;
    f.cometX = below(g, 270) - 32;
    f.cometColour = newColour(g);
    f.cometSize = (half(g) & 3) + 1;
    f.cometTimer = COMET_NEVER;
  } else if (f.cometY <= 288) {
    ++f.cometY;
    f.cometDrawn = true;
  } else {
    // Reached on every update with the comet below the field, so the wait is drawn anew each time;
    // a draw of 0 or 1 launches it on the next update.
    f.cometTimer = below(g, 600);
  }
}

void drawStars(const Game& g) {
  const Starfield& f = g.stars;
  Bitmap* bitmap = g.res.bitmap;
  // A star stays dark for the first 20 frames of its period. Faster stars shift more: with drawPx
  // 160, speed 4 moves one 10 pixels left, speed 1 only 1.
  for (const Star& s : f.stars)
    if (f.drawFrame % static_cast<uint32_t>(s.period) > 19)
      putPixel(bitmap, s.x - (f.drawPx >> (8 - s.speed)), s.y / 8, static_cast<uint8_t>(s.colour));
  if (f.cometDrawn)
    drawGlyph(gameFont(g, f.cometSize), COMET_GLYPH, bitmap, static_cast<int16_t>(f.cometX - f.drawPx / 16),
              static_cast<int16_t>(f.cometY), static_cast<uint8_t>(f.cometColour));
}

}  // namespace zev
