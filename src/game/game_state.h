#pragma once
// The variables of one game, shared by the flow, the map, the player, the enemies and the
// scoring. One GameState lives in each Game (game.h); nothing here is global.

#include <cstdint>

#include "game/backup_data.h"

namespace zev {

// Songs by number.
constexpr int32_t SONG_SILENCE = 0;
constexpr int32_t SONG_BOSS = 1;
constexpr int32_t SONG_FORTRESS_WARNING = 2;
constexpr int32_t SONG_STAGE_START = 3;
constexpr int32_t SONG_STAGE = 4;
constexpr int32_t SONG_BOSS_DESTROYED = 5;
constexpr int32_t SONG_FIRST_POWER_UP = 6;
constexpr int32_t SONG_POWERED_STAGE = 8;
constexpr int32_t SONG_GAME_OVER = 9;
constexpr int32_t SONG_SELECT = 10;
constexpr int32_t SONG_SELECT_HIDDEN = 11;
constexpr int32_t SONG_SPECIAL_ITEM = 12;
constexpr int32_t SONG_FULLY_POWERED = 13;

// Sound effects by number.
constexpr int32_t SFX_EXPLOSION_A = 1;
constexpr int32_t SFX_BIG_EXPLOSION = 2;
constexpr int32_t SFX_EXPLOSION_B = 3;
constexpr int32_t SFX_REFUSE = 4;
constexpr int32_t SFX_SHOT = 5;
constexpr int32_t SFX_SHOT_POWERED = 6;
constexpr int32_t SFX_HIT = 7;
constexpr int32_t SFX_ITEM = 8;
constexpr int32_t SFX_CURSOR = 9;
constexpr int32_t SFX_FORTRESS = 10;
constexpr int32_t SFX_POP_A = 11;
constexpr int32_t SFX_POP_B = 12;
constexpr int32_t SFX_BONUS_TICK = 14;
constexpr int32_t SFX_EXTRA_LIFE = 15;

constexpr int32_t SCORE_CAP = 999999999;
// The statistics record a game keeps: a character's of the backup data by its index, or these.
constexpr int32_t STATS_NONE = -1;
constexpr int32_t STATS_SCRATCH = -2;  // the game's own, kept nowhere (the demo's)
constexpr int32_t PLAYER_START_X = 112;
constexpr int32_t PLAYER_START_Y = 256;

struct GameState {
  int32_t level = 1;
  int32_t escalation = 0;
  int32_t lives = 3;
  uint32_t score = 0;
  int32_t multiplier = 1;
  int32_t shotPower = 1;
  int32_t rapidMode = 0;
  int32_t calmMode = 0;
  int32_t chain = 0;            // modulo 256
  uint32_t pendingBonus = 0;
  int32_t bonusShown = 0;
  int32_t thousandsReached = 0;
  int32_t scoreDigits = 4;
  uint32_t topScore = 0;
  int32_t highestLevel = 0;
  int32_t character = FIRST_CHARACTER;
  int32_t statsRecord = STATS_NONE;  // where the game's statistics go (statsOf in game.h)
  int32_t hiddenMode = 0;
  int32_t demoMode = 0;
  int32_t deathTimer = 0;       // 90 at a hit, 300 in the game-over pass, -1 ends a pass
  int32_t stageRunning = 0;
  int32_t enemiesUntilBoss = -1;
  int32_t stageTimeBonus = -1;
  int32_t stageFrame = 0;
  int32_t clearTimer = 0;
  int32_t itemBonus = 200;
  int32_t newScoreRank = -1;
  int32_t newLevelRank = -1;
  int32_t savedLevel = 1;
};

inline int32_t effectiveLevel(const GameState& s) { return s.level + s.escalation; }

}  // namespace zev
