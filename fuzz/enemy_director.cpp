// The enemy director, the enemies, the bullets and items and the player's shots, stepped for up to
// two hundred frames from an arbitrary start (level, escalation, modes, items, director timers) with
// arbitrary controls and events (items, lost lives, the boss phase forced, stages cleared, the
// long waits of play cut short). The live count must match the pools' shown entries and the
// director's counts stay in range.
// A frame costs much under the fuzzer's instrumentation, so the runs are short and the events
// reach what would take thousands of frames (the escalation, a fortress's stay, the boss's grace).
#include <cstddef>
#include <cstdint>

#include "game_board.h"

using namespace zev;

namespace {

constexpr int32_t ITEMS[] = {78, 83, 90, 97, 109};

// What the flow does at the start of a pass, in short.
void startPass(Game& g, bool freshLife) {
  GameState& st = g.state;
  hideFigures(g);
  startStage(g, freshLife ? 240 : 120);
  if (freshLife) {
    setMapMode(g, 4);
    setMapMode(g, 1);
  } else {
    setMapMode(g, 2);
  }
  Figure& player = g.player.figure;
  player.glyph = static_cast<uint8_t>(st.character);
  player.shown = true;
  st.deathTimer = 0;
  st.chain = 0;
  if (st.enemiesUntilBoss < 0) st.enemiesUntilBoss = 500 + halfRandom(g.random) % 100;
  else if (st.enemiesUntilBoss < 150) st.enemiesUntilBoss = 150 + halfRandom(g.random) % 50;
}

void checkGame(const Game& g) {
  const GameState& st = g.state;
  const Director& d = g.director;
  FUZZ_CHECK(fuzz::shownInPools(g) == d.liveEnemies);
  FUZZ_CHECK(st.chain >= 0 && st.chain < 256);
  FUZZ_CHECK(st.shotPower >= 1 && st.shotPower <= 3);
  FUZZ_CHECK(st.multiplier >= 1 && st.multiplier <= 16);
  FUZZ_CHECK(st.enemiesUntilBoss >= 0);
  FUZZ_CHECK(d.formationType >= 0 && d.formationType < 12);
  FUZZ_CHECK(d.lastSpawnedType >= -1 && d.lastSpawnedType < 12);
  FUZZ_CHECK(d.wavesSpawned >= 0 && d.wavesSpawned <= d.escortWaves);
  FUZZ_CHECK(d.escortWaves >= 0 && d.escortWaves <= 8);
  for (const Entity& e : g.enemies) {
    const EnemyRecord& r = e.record;
    if (!e.figure.shown) continue;
    FUZZ_CHECK(r.type >= TYPE_FORTRESS && r.type <= TYPE_ESCORT);
    if (r.type == TYPE_FORTRESS) FUZZ_CHECK(r.aux[0] >= 0 && r.aux[0] < 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Choices in(data, size);
  fuzz::GameBoard& board = fuzz::GameBoard::shared();
  Game& g = board.fresh(&fuzz::fieldMap());
  // The choices that shape a run most come first, so that short inputs make them too.
  GameState& st = g.state;
  const bool bossFirst = in.flag();
  const bool ghost = in.flag();  // bodies, bullets and items pass the player, as while it explodes
  // A game's first pass, whose map refills the screen (some hundred steps of the map), or the
  // pass after a stage clear, whose map starts with the barrier rows.
  const bool freshLife = in.flag();
  st.level = in.in(1, 120);
  st.hiddenMode = in.flag() ? 1 : 0;
  st.calmMode = in.flag() ? 1 : 0;
  st.rapidMode = in.flag() ? 1 : 0;
  st.shotPower = in.in(1, 3);
  st.multiplier = in.in(1, 8);
  st.lives = in.in(1, 3);
  const int32_t strength = bossFirst ? 0 : in.in(-1, 700);
  const int32_t escalation = in.in(0, 60);
  seedRandom(g.random, in.word());
  st.character = FIRST_CHARACTER;
  placePlayer(g, PLAYER_START_X, PLAYER_START_Y);
  initShots(g);
  initEnemies(g, escalation + (st.hiddenMode ? 16 : 0), st.hiddenMode);
  initStageMap(g, st.hiddenMode);
  startPass(g, freshLife);
  if (strength >= 0) st.enemiesUntilBoss = strength;  // 0: straight into the boss phase

  // Director timers and choices from anywhere in their ranges.
  Director& d = g.director;
  d.formationType = in.in(0, 11);
  d.formationLeft = in.in(0, 150);
  d.formationTimer = in.in(0, 100);
  d.rockTimer = in.in(0, 100);
  d.fortressCountdown = in.in(0, 16);
  if (in.flag()) {
    d.fortressWarning = 1;
    d.warningCounter = in.in(0, 250);
  }
  d.bonusShipPending = in.flag() ? 1 : 0;
  d.bonusShipTimer = in.in(0, 300);
  d.type2Allowed = in.flag() ? 1 : 0;
  checkGame(g);

  const int32_t frames = 20 + in.in(0, 180);
  uint32_t previous = 0;
  int32_t cleared = 0;
  for (int32_t f = 0; f < frames; ++f) {
    const uint8_t b = in.remaining() ? in.byte() : static_cast<uint8_t>(f * 37 >> 3);
    // Events that skip ahead, but only to states play can reach: an escaping boss is gone long
    // before the next boss phase could bring another.
    const bool bossShown = g.boss.figure.shown;
    if ((b & 0xC0) == 0xC0 && in.remaining()) {
      switch (in.in(0, 9)) {
        case 0: collectItem(g, in.pick(ITEMS)); break;
        case 1: if (!bossShown) st.enemiesUntilBoss = 0; break;
        case 2: if (st.deathTimer == 0 && st.lives >= 1) hitPlayer(g); break;
        case 3: g.map.mode = 0; break;  // as if the barrier rows had passed
        case 4: d.stragglerTimer = in.in(0, 60); break;
        case 5: st.rapidMode ^= 1; break;
        case 6:  // the boss phase's waits cut short
          if (d.escortDelay > 1) d.escortDelay = 1;
          if (d.bossDelay > 1 && d.bossDelay != INT32_MAX && !bossShown) d.bossDelay = 1;
          if (d.bossGrace > 1 && d.bossGrace != INT32_MAX) d.bossGrace = in.in(1, 200);
          break;
        case 7:  // the escalation timer near its end
          if (d.escalationTimer > 1) d.escalationTimer = in.in(1, 60);
          break;
        case 8: {  // the fortress on to the eve of its next change (its parts share one age)
          const int32_t stations[] = {139, 159, 235, 272, 274, d.fortressStay - in.in(0, 10)};
          for (Entity& e : g.enemies) {
            EnemyRecord& r = e.record;
            if (r.type != TYPE_FORTRESS || r.aux[1] < 1) continue;
            for (int32_t age : stations)
              if (age > r.aux[1]) {
                r.aux[1] = age;
                break;
              }
          }
          break;
        }
        default: {
          // A shot where an enemy, a rock or the boss is, as a good player would place it.
          const int32_t which = in.in(0, ENEMY_COUNT + ROCK_COUNT);
          const Figure& target = which < ENEMY_COUNT ? g.enemies[which].figure
                                 : which < ENEMY_COUNT + ROCK_COUNT
                                     ? g.rocks[which - ENEMY_COUNT].figure
                                     : g.boss.figure;
          Figure& shot = g.player.shots[in.in(0, SHOT_COUNT - 1)];
          if (target.shown) {
            shot.x = target.x;
            shot.y = target.y;
            shot.shown = true;
            shotHitsEnemies(g, shot);
          }
          break;
        }
      }
    }
    FrameControls c;
    c.stickX = (b & 1) - ((b >> 1) & 1);
    c.stickY = ((b >> 2) & 1) - ((b >> 3) & 1);
    // Fire in less than half the frames: the shots' hit tests are most of a frame's cost.
    c.heldButtons = (b >> 4) & (b >> 6) & 3;
    c.triggeredButtons = c.heldButtons & ~previous;
    previous = c.heldButtons;
    c.frameCounter = 1000 + static_cast<uint32_t>(f);
    g.controls = c;
    g.frame = c.frameCounter;

    if (st.lives >= 1) updatePlayer(g);
    Figure& player = g.player.figure;
    const bool ghosted = ghost && st.deathTimer == 0;
    if (ghosted) st.deathTimer = 1;
    updateDirector(g, player);
    updateEnemies(g, player);
    updateBullets(g, player);
    updateStageMap(g, &player);
    if (ghosted) st.deathTimer = 0;
    // What the checks look for stays once it has happened: every fourth frame finds it too.
    const bool check = (f & 3) == 3 || f == frames - 1;
    if (check) checkGame(g);

    // The flow's ends of a pass: a death, and a stage cleared.
    bool passEnded = false;
    if (st.deathTimer > 0 && --st.deathTimer == 0) {
      passEnded = true;
      st.calmMode = st.rapidMode = 0;
      st.shotPower = 1;
      st.multiplier = 1;
      if (--st.lives < 1) st.lives = 3;
      placePlayer(g, PLAYER_START_X, PLAYER_START_Y);
      startPass(g, true);
    }
    if (!st.stageRunning && ++cleared > 30) {
      passEnded = true;
      cleared = 0;
      ++st.level;
      st.enemiesUntilBoss = -1;
      startPass(g, false);
    }
    if (passEnded && check) checkGame(g);
  }
  return 0;
}
