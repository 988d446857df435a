// The enemy director: what comes on screen and when. Formations, stragglers, rocks, the bonus
// ship, the fortress warning, and the boss phase with its escorts and the boss's grace.
#include "game/game_parts.h"

namespace zev {
namespace {

// Runs the spawn schedule one frame at a time. updateDirector redraws the level rules when the
// level changes, runs the boss phase once enemiesUntilBoss is below 1 and the normal phase
// otherwise, then handles rocks. Spawns claim a hidden sprite, reset its record and pass it to
// spawnEnemy, whose result becomes the wait before the next one or reports a refusal. Timers and
// counters live in g.director, so initEnemies must run before the first update of a game and
// startStage before a stage.
constexpr int32_t NEVER = INT32_MAX;

struct FormationKind {
  int32_t minimumLevel;
  int32_t sizeMin;
  int32_t sizeMax;
};

constexpr FormationKind FORMATIONS[FORMATION_TYPES] = {{0, 10, 60}, {3, 3, 50}, {11, 20, 150}, {0, 5, 30},
                                          {6, 10, 40}, {4, 2, 30}, {0, 5, 20},    {10, 3, 18},
                                          {5, 4, 20},  {12, 1, 5}, {0, 7, 20},    {9, 1, 12}};

// Below level 41 this picks levels such as 3, 7, 11 and 15; from 41 to 80 the odd ones; from 81
// on, all of them.
bool rockRule(int32_t level) {
  if (level >= 81) return true;
  if (level >= 41) return (level & 1) != 0;
  return level % 8 == 3 || level % 8 == 7;
}

// Needs e of at least 10: at 8 or 9 the divisor (e - 8) / 2 is zero, so callers choose NEVER
// first. At e = 10 the random part is bounded by 7200 / 1 - 30 = 7170 frames, at e = 30 by 7200 /
// 11 - 30 = 624.
int32_t stragglerWait(Game& g, int32_t e) { return 30 + between(g, 0, 7200 / ((e - 8) / 2) - 30); }

void newFormation(Game& g) {
  Director& d = g.director;
  int32_t type = below(g, FORMATION_TYPES);
  while (type == TYPE_COLUMN && !d.type2Allowed) type = below(g, FORMATION_TYPES);
  if (type == TYPE_COLUMN) d.type2Allowed = 0;
  d.formationType = type;
  d.formationLeft = between(g, FORMATIONS[type].sizeMin, FORMATIONS[type].sizeMax + 1);
  d.formationFirst = 1;
}

// The first entry of the pool that is not shown, or -1.
template <int32_t N>
int32_t firstFree(const Entity (&pool)[N]) {
  for (int32_t i = 0; i < N; ++i)
    if (!pool[i].figure.shown) return i;
  return -1;
}

// A fresh record of the type on a free enemy, with the first two aux words the kind starts from
// (an escort's column and row, a fortress part's number): the spawn's delay, -1 when refused, -2
// when no enemy was free.
int32_t spawnFree(Game& g, int32_t type, const Figure& player, int32_t noParallax, int32_t aux0 = 0,
                  int32_t aux1 = 0) {
  const int32_t i = firstFree(g.enemies);
  if (i < 0) return -2;
  EnemyRecord& r = g.enemies[i].record;
  r = EnemyRecord{};
  r.type = type;
  r.aux[0] = aux0;
  r.aux[1] = aux1;
  return spawnEnemy(g, Pool::ENEMY, i, player, noParallax);
}

// Draws the rules that hold for a whole level. It runs on a change of level, so the random timers
// are not redrawn every frame.
void levelRules(Game& g) {
  Director& d = g.director;
  const GameState& s = g.state;
  const int32_t e = effectiveLevel(s);
  d.rocksNormal = rockRule(s.level) ? 1 : 0;
  d.rocksBoss = rockRule(s.level) && e >= 23 ? 1 : 0;
  d.bonusShipPending = d.bonusShipAvailable && (s.level & 1) == 0 ? 1 : 0;
  if (d.bonusShipPending) d.bonusShipTimer = 80 + below(g, 220);
  // Stragglers need effective level 10, and below 30 they give way to boss-phase rocks. With level
  // and effective level both 27, rocksBoss is 1 and the timer is NEVER; at 26 there are no rocks
  // and a wait is drawn.
  d.stragglerTimer = e < 10 || (e < 30 && d.rocksBoss) ? NEVER : stragglerWait(g, e);
  d.stragglerBurst = between(g, 3, 50);
  if (e & 1) d.type2Allowed = 1;
}

void spawnEscortWave(Game& g, const Figure& player) {
  Director& d = g.director;
  static constexpr int32_t EVEN_COLUMNS[4] = {-4, -3, 2, 3};
  static constexpr int32_t ODD_COLUMNS[4] = {-2, -1, 0, 1};
  const int32_t wave = d.wavesSpawned;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t column = g.state.calmMode ? wave * 4 + i : (wave & 1 ? ODD_COLUMNS[i] : EVEN_COLUMNS[i]);
    spawnFree(g, TYPE_ESCORT, player, 1, column, wave / 2);
  }
  ++d.wavesSpawned;
  if (d.wavesSpawned < d.escortWaves)
    d.escortDelay = g.state.calmMode ? 1 : 7 + below(g, 11);
  else
    d.bossDelay = 60 + below(g, 60);
}

void enterBossPhase(Game& g) {
  Director& d = g.director;
  const GameState& s = g.state;
  d.bossPhase = 1;
  d.escortDelay = 300 + below(g, 100);
  // NEVER parks this countdown until the last escort wave is out. bossGrace is parked the same way
  // until the boss appears.
  d.bossDelay = NEVER;
  // Level 20 passes 3, 15 and 19, giving 5 waves and 20 escorts; above 59 there are 8 waves.
  int32_t waves = 2;
  for (int32_t threshold : {3, 15, 19, 27, 39, 59})
    if (s.level > threshold) ++waves;
  if (s.calmMode) waves = 8;
  d.escortWaves = waves;
  // Seen and left start equal, so bossPhase finds no losses on its first frame.
  d.escortsFull = d.escortsLeft = d.escortsSeen = waves * 4;
  d.wavesSpawned = 0;
  d.bossGrace = NEVER;
  if (s.lives >= 1) playSong(g.audio, SONG_BOSS);
  setMapMode(g, 3);
}

void bossEscapes(Game& g) {
  GameState& s = g.state;
  ++s.escalation;
  s.enemiesUntilBoss = 120 + below(g, 180);
  g.boss.record.state = STATE_LEAVING;
  for (Entity& enemy : g.enemies) enemy.record.state = STATE_LEAVING;
  if (s.lives >= 1) playSong(g.audio, stageSong(s));
  setMapMode(g, 2);
}

void stragglers(Game& g, const Figure& player) {
  Director& d = g.director;
  if (d.stragglerTimer == NEVER || --d.stragglerTimer > 0) return;
  const int32_t delay = spawnFree(g, TYPE_DIVER, player, 1);
  if (delay == -2) return;  // no enemy free: try again next frame
  if (delay < 0) {
    d.stragglerBurst = 0;
  } else {
    d.stragglerTimer = 2 * delay;
    --d.stragglerBurst;
  }
  if (d.stragglerBurst <= 0) {
    const int32_t e = effectiveLevel(g.state);
    d.stragglerBurst = between(g, 3, 50);
    d.stragglerTimer = e < 10 ? NEVER : stragglerWait(g, e);
  }
}

void bossPhase(Game& g, const Figure& player) {
  Director& d = g.director;
  GameState& s = g.state;
  if ((g.frame & 1) && d.escalationTimer < 5800) ++d.escalationTimer;
  if (!d.bossPhase) enterBossPhase(g);
  const int32_t lost = d.escortsSeen - d.escortsLeft;
  d.escortsSeen = d.escortsLeft;
  if (mapMode(g) != 0) return;

  if (d.wavesSpawned < d.escortWaves && --d.escortDelay <= 0) spawnEscortWave(g, player);
  if (d.bossGrace != NEVER) d.bossGrace -= 1 + 90 * (lost > 0 ? lost : 0);
  if (d.bossDelay != NEVER && --d.bossDelay <= 0) {
    d.bossDelay = NEVER;
    EnemyRecord& r = g.boss.record;
    r = EnemyRecord{};
    r.type = TYPE_BOSS;
    spawnEnemy(g, Pool::BOSS, 0, player, 1);
    d.bossGrace = (d.escortsLeft < 24 ? d.escortsLeft : 24) * 100 + 500;
  }
  if (!s.stageRunning) return;
  if (d.bossGrace < 1) bossEscapes(g);
  stragglers(g, player);
}

void spawnFortress(Game& g, const Figure& player) {
  Director& d = g.director;
  int32_t last = -1;
  for (int32_t part = 0; part < 8; ++part)
    if (spawnFree(g, TYPE_FORTRESS, player, 1, part) != -2) last = part;
  // The last of the eight, number 7, draws the stay and ends the fortress after it. With too
  // few enemies free it is refused, and nothing would ever end the warning: the formations
  // would stay blocked and the warning song play on. The last part that came stands in for it,
  // after a stay of its own drawing; when no part came at all, there is no fortress to wait for.
  d.fortressEnder = last;
  if (last < 0)
    endFortress(g, 0);
  else if (last < 7)
    d.fortressStay = 500 + below(g, 1300);
}

void advanceWarning(Game& g, const Figure& player) {
  Director& d = g.director;
  if (!d.fortressWarning || !d.formationsEnabled || g.state.lives < 1) return;
  if (++d.warningCounter == 250) spawnFortress(g, player);
}

void formations(Game& g, const Figure& player) {
  Director& d = g.director;
  GameState& s = g.state;
  if (!d.formationsEnabled || d.fortressWarning || --d.formationTimer > 0) return;
  const int32_t first = d.formationFirst;
  const int32_t delay = spawnFree(g, d.formationType, player, 0);
  if (delay == -2) return;  // no enemy free: try again next frame
  d.formationTimer = delay;
  if (delay < 0) d.formationLeft = 0;
  if (--d.formationLeft <= 0) {
    newFormation(g);
    if (d.fortressCountdown < 1) {
      if (!d.fortressWarning) {
        d.fortressWarning = 1;
        d.warningCounter = 0;
      }
      if (s.lives >= 1) playSong(g.audio, SONG_FORTRESS_WARNING);
      d.fortressCountdown = 18 + below(g, 14);
    }
  } else if (first && delay >= 0) {
    --d.fortressCountdown;
  }
}

void normalPhase(Game& g, const Figure& player) {
  Director& d = g.director;
  d.bossPhase = 0;
  formations(g, player);
  advanceWarning(g, player);
  if (d.bonusShipPending && --d.bonusShipTimer <= 0) {
    if (spawnFree(g, TYPE_BONUS_SHIP, player, 0) != -2) d.bonusShipPending = 0;
  }
  if (--d.escalationTimer <= 0) {
    ++g.state.escalation;
    d.escalationTimer = 2900;
  }
}

void rocks(Game& g, const Figure& player) {
  Director& d = g.director;
  if (!(d.bossPhase ? d.rocksBoss : d.rocksNormal) || --d.rockTimer > 0) return;
  const int32_t i = firstFree(g.rocks);
  if (i < 0) return;  // every rock in use: try again next frame
  EnemyRecord& r = g.rocks[i].record;
  r = EnemyRecord{};
  r.type = TYPE_ROCK;
  colourPhase(r) = i % 24;
  d.rockTimer = spawnEnemy(g, Pool::ROCK, i, player, d.bossPhase && mapMode(g) == 0 ? 1 : 0);
}

}  // namespace

Entity& poolEntity(Game& g, Pool pool, int32_t index) {
  switch (pool) {
    case Pool::ENEMY: return g.enemies[index];
    case Pool::ROCK: return g.rocks[index];
    case Pool::BOSS: break;
  }
  return g.boss;
}

int32_t stageSong(const GameState& s) {
  if (s.rapidMode || s.calmMode || s.shotPower >= 3) return SONG_FULLY_POWERED;
  if (s.multiplier >= 2 || s.shotPower >= 2 || s.rapidMode >= 1) return SONG_POWERED_STAGE;
  return SONG_STAGE;
}

void initEnemies(Game& g, int32_t escalation, int32_t hidden) {
  Director& d = g.director;
  newFormation(g);
  d.formationTimer = d.rockTimer = 60;
  d.fortressCountdown = (18 + below(g, 14)) / 2;
  d.liveEnemies = 0;
  g.state.escalation = escalation < 0 ? 0 : escalation;
  d.escalationTimer = 5800;
  d.bulletSpeedBonus = 3 + hidden < 1 ? 1 : 3 + hidden;
  d.bonusShipAvailable = 1;
  d.lastSpawnedType = -1;
  // A new credit starts on stage 1 again, often after a game that ended there: forget the last
  // level seen so that its rules are drawn for this game's effective level, not the last one's.
  d.lastLevel = INT32_MIN;
  d.lastEffective = INT32_MIN;

  // Hidden with their first glyph and colour; the boss keeps the glyph it last showed.
  auto prepare = [](Entity& e, uint8_t glyph, uint8_t colour) {
    e.record = EnemyRecord{};
    e.figure.shown = false;
    if (glyph) e.figure.glyph = glyph;
    e.figure.colour = colour;
  };
  for (Entity& e : g.enemies) prepare(e, GLYPH_ENEMY, 255);
  for (Entity& e : g.rocks) prepare(e, GLYPH_ROCK, 255);
  for (Entity& e : g.bullets) prepare(e, GLYPH_BULLET, 225);
  prepare(g.boss, 0, 255);
}

void startStage(Game& g, int32_t delay) {
  Director& d = g.director;
  d.formationTimer = delay + below(g, 40);
  d.rockTimer = delay + below(g, 30);
  // moveOne takes one off for each sprite that goes, so zeroing the count presumes none is still
  // on screen.
  d.liveEnemies = 0;
  g.state.stageRunning = 1;
  d.fortressWarning = 0;
  d.bossPhase = 0;
  newFormation(g);
  d.escalationTimer = 5800;
}

void updateDirector(Game& g, const Figure& player) {
  Director& d = g.director;
  const GameState& s = g.state;
  if (s.level != d.lastLevel) {
    levelRules(g);
    d.lastLevel = s.level;
  }
  const int32_t e = effectiveLevel(s);
  if (e != d.lastEffective) {
    d.formationsEnabled = e >= 12 || !d.rocksNormal ? 1 : 0;
    d.lastEffective = e;
  }
  if (s.enemiesUntilBoss < 1)
    bossPhase(g, player);
  else
    normalPhase(g, player);
  rocks(g, player);
}

void endFortress(Game& g, int32_t escalationAdded) {
  Director& d = g.director;
  GameState& s = g.state;
  // Makes a second call harmless: the escalation is added once per warning.
  if (!d.fortressWarning) return;
  d.fortressWarning = 0;
  if (s.lives >= 1) playSong(g.audio, d.bossPhase ? SONG_BOSS : stageSong(s));
  s.escalation += escalationAdded;
}

}  // namespace zev
