#pragma once
// The operations the parts of the game call on one another. Every one takes the game it works
// on; none keeps state of its own.

#include <array>
#include <cstdint>

#include "game/game.h"

namespace zev {

// Hides everything but the map's cells: the player, its shots, the pools and the banners.
void hideFigures(Game& g);

// --- random numbers of the game's generator ---
inline int32_t below(Game& g, int32_t n) { return randomBelow(g.random, n); }
inline int32_t half(Game& g) { return halfRandom(g.random); }
// A when A = B, else A + randomBelow(B - A).
inline int32_t between(Game& g, int32_t a, int32_t b) { return a == b ? a : a + below(g, b - a); }

// --- starfield, banners and the title screens ---
void updateStarfield(Game& g, const Figure* player, bool reset);
void drawStars(const Game& g);
void showStageBanner(Game& g, int32_t stage, int32_t mode);  // mode 0 clear, 1 start, 2 lives
void showSideBanner(Game& g, int32_t glyph);                 // 0: the demo legend
// Hides the banners and, on the same layer, the boss.
void hideBannerLayer(Game& g);
// A ranking score in its groups of four digits: the part above ten million (before glyph 62),
// the thousands (before glyph 61) and the rest with its trailing 0 and the unit glyph 87. An
// empty group is not shown.
struct RankingScore {
  char high[8];
  char middle[8];
  char low[8];
};
RankingScore rankingScore(uint32_t score);
void drawRankingColumns(const Game& g, const std::array<RankEntry, RANKING_ROWS>& ranking, int32_t t,
                        int32_t highlightRow, bool levelRanking);
void drawTitlePicture(const Game& g);
void drawSelectScreen(const Game& g);
// The level a character is unlocked at, by index.
int32_t unlockLevel(int32_t index);
bool characterAvailable(const Game& g, int32_t index);

// --- scoring and HUD ---
struct Pulse {
  int32_t u;
  int32_t w;
};
Pulse pulse(const Game& g);
// 40 + 36r + 6g + b from components; 0 when all of them are 0.
uint8_t cubeColour(int32_t r, int32_t gr, int32_t b);
void addScore(Game& g, uint32_t amount);
void transferBonus(Game& g);
void updateHud(Game& g, bool highlight);
void drawHud(const Game& g, bool highlight);

// --- the stage map ---
void initStageMap(Game& g, int32_t hidden);
void setMapMode(Game& g, int32_t mode);  // 1 run and fill, 2 new stage, 3 boss phase, 4 rewind
int32_t mapMode(const Game& g);
void updateStageMap(Game& g, const Figure* player);
void drawMapLayer(const Game& g);
bool shotHitsCells(Game& g, Figure& shot);
int32_t parallax(const Game& g, const Figure* player);
int32_t scrollSpeed(const Game& g);
// The next value of a destroyed bonus cell.
int32_t nextBonusValue(int32_t value);

// --- the player ---
void initShots(Game& g);
void placePlayer(Game& g, int32_t x, int32_t y);
void updatePlayer(Game& g);
void hitPlayer(Game& g);
void collectItem(Game& g, int32_t glyph);
bool playerExploding(const Game& g);

// --- enemies, bullets, the fortress and the boss ---
void initEnemies(Game& g, int32_t escalation, int32_t hidden);
void startStage(Game& g, int32_t delay);
void updateDirector(Game& g, const Figure& player);
void updateEnemies(Game& g, const Figure& player);
void updateBullets(Game& g, const Figure& player);
bool shotHitsEnemies(Game& g, Figure& shot);
void fireBullet(Game& g, const Figure& shooter, const EnemyRecord& record, const Figure& player);

// The pools that enemies, rocks and the boss are spawned into.
enum class Pool : int32_t { ENEMY, ROCK, BOSS };
Entity& poolEntity(Game& g, Pool pool, int32_t index);
// Spawns the record's type on its figure: the delay before the next spawn of its kind, or -1
// when a formation type is refused.
int32_t spawnEnemy(Game& g, Pool pool, int32_t index, const Figure& player, int32_t noParallax);
void fortressDamage(Game& g, int32_t part, int32_t n, bool shotOnCore);
void endFortress(Game& g, int32_t escalationAdded);
void updateFortressPart(Game& g, Figure& f, EnemyRecord& r, const Figure& player);
// The stage's song: 13, 8 or 4 by the player's items.
int32_t stageSong(const GameState& s);
void explode(Figure& f, EnemyRecord& r, int32_t timer);
// An enemy destroyed by a shot or by the player's body: its points, its sound and the chain.
void destroyEnemy(Game& g, Figure& f, EnemyRecord& r);

}  // namespace zev
