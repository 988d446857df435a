// The opposition: the director's rules per level, formations and their first-spawn test, the
// boss phase with its escorts, grace and escape, spawning, movement limits, fire, bullets and
// items, the hit tests both ways, rocks, the bonus ship, the fortress and the boss.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/play_fixture.h"
#include "graphics/font.h"
#include "support/param_names.h"

namespace zev {
namespace {

using test::makeMap;
using test::PlayTest;
using test::uniformSection;

constexpr int32_t ANY = INT32_MIN;
// Indexed by formation type 0 to 11: the lowest effective level at which a formation of that type
// may begin. Type 9 needs 12 and type 2 needs 11, so at effective level 1 only the types with 0
// pass: 0, 3 and 6. The formation test compares the director's choices with this table, so a
// changed rule has to be changed here too.
constexpr int32_t MINIMUM_LEVEL[12] = {0, 3, 11, 0, 6, 4, 0, 10, 5, 12, 0, 9};

class EnemiesTest : public PlayTest {
 public:
  // The base class goes first, because it prepares the game whose director is changed here. With
  // formationFirst left set, a spawn of a formation type would go through the level and repeat
  // test and could come back as -1 without a sprite. Some tests call this again in a loop to begin
  // each case with a fresh game.
  void SetUp() override {
    PlayTest::SetUp();
    g().director.formationFirst = 0;  // tests spawn what they like; the director's test is tested apart
  }

  Figure& enemyFigure(int32_t i) { return g().enemies[i].figure; }
  Figure& rockFigure(int32_t i) { return g().rocks[i].figure; }
  Figure& bossFigure() { return g().boss.figure; }

  // A fresh record of the type on a pool sprite, spawned: the returned delay.
  int32_t spawn(Pool pool, int32_t index, int32_t type, int32_t aux0 = 0, int32_t aux1 = 0, int32_t noParallax = 0) {
    // Clearing the whole record before filling it keeps aux values, state, flags and timers of an
    // earlier spawn in the same slot out of the new one. The sprite is not cleared here. The
    // result is negative when the spawn was refused, which can happen only to a formation type
    // while formationFirst is set.
    EnemyRecord& r = poolEntity(g(), pool, index).record;
    r = EnemyRecord{};
    r.type = type;
    r.aux[0] = aux0;
    r.aux[1] = aux1;
    return spawnEnemy(g(), pool, index, player(), noParallax);
  }

  // One frame of the opposition in the frame loop's order, with the player out of reach of
  // bodies, bullets and items (as while it explodes), so that long runs are not cut short.
  void frame() {
    // The frame counter moves first, since several rules in the updates go by its parity. A
    // running deathTimer makes the hit tests pass over the player; it is set again on every call
    // and left at 0 afterwards, so a value that a test stored in it does not survive a call of
    // this helper.
    ++g().frame;
    s().deathTimer = 1;
    updateDirector(g(), player());
    updateEnemies(g(), player());
    updateBullets(g(), player());
    updateStageMap(g(), &player());
    s().deathTimer = 0;
  }

  // A stage running over an empty field.
  void emptyField() {
    // startStage also draws the first formation, so formationType and formationLeft hold real
    // values from here on. Tests that need particular director values must write them after this
    // call, not before.
    startMap(makeMap({1}, {uniformSection(1, 16, '.')}));
    startStage(g(), 0);
  }

  // Frames until the boss is on screen.
  bool stepUntilBoss(int32_t limit = 3000) {
    // The boss is looked for before each step, so a boss already on screen costs no frame. The
    // limit turns a boss that never comes into a false result instead of an endless loop.
    for (int32_t f = 0; f < limit; ++f) {
      if (bossFigure().shown) return true;
      frame();
    }
    return false;
  }

  // The indices come out in ascending order, and callers rely on that: the escort test compares
  // positions in this order, and the bonus ship test takes the last one. Shown is the only
  // condition, so an enemy still in its explosion is included.
  std::vector<int32_t> visibleEnemies() {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < ENEMY_COUNT; ++i)
      if (enemyFigure(i).shown) v.push_back(i);
    return v;
  }
  int32_t visibleOfType(int32_t type) {
    int32_t n = 0;
    for (int32_t i : visibleEnemies()) n += g().enemies[i].record.type == type ? 1 : 0;
    return n;
  }
};

// --- the director's rules per level ---

struct LevelCase {
  // Level and escalation are separate inputs because some rules go by the level alone and others
  // by their sum. The rock and formation fields hold the director's own 0 or 1.
  int32_t level, escalation;
  int32_t rocksNormal, rocksBoss, formations;
  bool bonusShip;
  bool stragglers;
};

class LevelRuleTest : public EnemiesTest, public ::testing::WithParamInterface<LevelCase> {};

// One update is enough to derive the rules from the level and escalation written just before it.
// Fixed rules are compared exactly, drawn timers against the range they are drawn from.
TEST_P(LevelRuleTest, RocksFormationsBonusShipAndStragglersByLevel) {
  const LevelCase& c = GetParam();
  s().level = c.level;
  s().escalation = c.escalation;
  updateDirector(g(), player());
  const Director& d = g().director;
  EXPECT_EQ(d.rocksNormal, c.rocksNormal);
  EXPECT_EQ(d.rocksBoss, c.rocksBoss);
  EXPECT_EQ(d.formationsEnabled, c.formations);
  EXPECT_EQ(d.bonusShipPending, c.bonusShip ? 1 : 0);
  if (c.bonusShip) {
    // The bounds are one lower than the drawn range of 80 to 299, which leaves room for the update
    // that draws the timer to count it down once as well: 79 to 298 is accepted.
    EXPECT_GE(d.bonusShipTimer, 80 - 1);
    EXPECT_LT(d.bonusShipTimer, 300 - 1);
  }
  const int32_t e = c.level + c.escalation;
  if (c.stragglers) {
    EXPECT_GE(d.stragglerTimer, 30);
    // The wait shortens as e grows. For e = 12 the divisor is (12 - 8) / 2 = 2, so the timer stays
    // below 30 + 3600 - 30 + 1 = 3601; for e = 30 the divisor is 11 and the bound is 655. The
    // division needs e of at least 10, which holds for every case marked with stragglers.
    EXPECT_LT(d.stragglerTimer, 30 + 7200 / ((e - 8) / 2) - 30 + 1);
  } else {
    // INT32_MAX stands for no stragglers at all: a timer that never runs out in play.
    EXPECT_EQ(d.stragglerTimer, INT32_MAX);
  }
  EXPECT_GE(d.stragglerBurst, 3);
  EXPECT_LT(d.stragglerBurst, 50);
}

// The pairs with the same level show what escalation changes. Level 3 keeps its rocks at
// escalation 0 and 9, but formations and stragglers come back at e = 12. Stragglers are not a
// plain threshold on e: they come at 12, not at 23, and again at 30. In these cases the bonus ship
// belongs to the even levels, and level 82 is the one that has it together with rocks.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelRuleTest,
    ::testing::Values(LevelCase{1, 0, 0, 0, 1, false, false}, LevelCase{2, 0, 0, 0, 1, true, false},
                      LevelCase{3, 0, 1, 0, 0, false, false}, LevelCase{3, 9, 1, 0, 1, false, true},
                      LevelCase{7, 16, 1, 1, 1, false, false}, LevelCase{7, 23, 1, 1, 1, false, true},
                      LevelCase{10, 0, 0, 0, 1, true, true}, LevelCase{11, 0, 1, 0, 0, false, true},
                      LevelCase{39, 0, 1, 1, 1, false, true}, LevelCase{40, 0, 0, 0, 1, true, true},
                      LevelCase{41, 0, 1, 1, 1, false, true}, LevelCase{42, 0, 0, 0, 1, true, true},
                      LevelCase{82, 0, 1, 1, 1, true, true}, LevelCase{2, 40, 0, 0, 1, true, true}),
    [](const auto& p) {
      return "level_" + test::numberName(p.param.level) + "_escalation_" + test::numberName(p.param.escalation);
    });

// Both orders are played, so a value kept from the previous game would show up in one of them. The
// level is 1 each time; only the 16 passed to initEnemies differs, giving e = 17 with stragglers
// in hidden mode and e = 1 without them otherwise. Each initEnemies must therefore make the next
// update derive the rules again.
TEST_F(EnemiesTest, EveryCreditDerivesTheLevelRulesAfresh) {
  // Two games in a row that both end on stage 1, one of them in hidden mode (e 17).
  for (int32_t hiddenFirst : {1, 0}) {
    for (int32_t hidden : {hiddenFirst, 1 - hiddenFirst}) {
      s().level = 1;
      initEnemies(g(), hidden ? 16 : 0, hidden);
      updateDirector(g(), player());
      EXPECT_EQ(g().director.stragglerTimer == INT32_MAX, hidden == 0) << "hidden " << hidden;
    }
  }
}

TEST_F(EnemiesTest, TheBonusShipComesOncePerGame) {
  s().level = 2;
  emptyField();
  updateDirector(g(), player());
  ASSERT_EQ(g().director.bonusShipPending, 1);
  // A timer of 1 runs out in the next frame, so the ship comes at once instead of after its drawn
  // wait.
  g().director.bonusShipTimer = 1;
  frame();
  ASSERT_EQ(visibleOfType(TYPE_BONUS_SHIP), 1);
  // This is the highest visible index, taken to be the ship's. If another enemy sat there, the
  // 10000 points below would not come out.
  const int32_t i = visibleEnemies().back();
  // Shot down: 10000 points, and no second one this game.
  const uint32_t score = s().score;
  ASSERT_TRUE(shotHitsEnemies(g(), shotAt(0, enemyFigure(i))));
  EXPECT_EQ(s().score - score, 10000u);
  EXPECT_EQ(g().director.bonusShipAvailable, 0);
  // Level 4 is another even level, which would normally announce a bonus ship. With
  // bonusShipAvailable at 0 the rule must leave bonusShipPending at 0.
  s().level = 4;
  frame();
  EXPECT_EQ(g().director.bonusShipPending, 0);
}

// --- formations ---

TEST_F(EnemiesTest, FormationsNeverRepeatATypeAndRefuseTooHardOnesAtOnce) {
  // Plays 12000 frames at each escalation and judges every frame in which the first enemy of a
  // formation was due. The expected answer is worked out from MINIMUM_LEVEL and the last spawned
  // type, independently of the director's own decision.
  for (int32_t escalation : {0, 4, 9, 20}) {
    s().escalation = escalation;
    emptyField();
    Director& d = g().director;
    std::vector<int32_t> firsts;
    for (int32_t f = 0; f < 12000; ++f) {
      // Written again on every frame, because enemies that explode wear the strength down and
      // finished formations count toward the fortress. Either event would stop the formations this
      // test wants to watch.
      s().enemiesUntilBoss = 500;  // never the boss
      d.fortressCountdown = 99;    // nor the fortress
      const int32_t e = effectiveLevel(s());
      // The director's state is read before the step, since a successful or refused first spawn
      // changes formationType, formationFirst and lastSpawnedType during the frame. Reading them
      // afterwards would judge the next formation instead of the one just tried.
      const int32_t tried = d.formationType;
      const bool testing = d.formationFirst != 0;
      // A timer of 1 counts as due because the frame counts it down before looking at it. After a
      // refusal it is already 0 or less, which is due as well.
      const bool due = d.formationsEnabled && d.formationTimer <= 1;
      const int32_t lastType = d.lastSpawnedType;
      const std::vector<int32_t> before = visibleEnemies();
      frame();
      // Frames without a due first enemy are passed over. So are frames in which two or more
      // sprites were added, because then another kind of enemy arrived too and the count no longer
      // tells what became of the formation.
      if (!testing || !due || visibleEnemies().size() > before.size() + 1) continue;
      // The second condition covers a frame in which one enemy left while the first of the
      // formation came: the number on screen stays the same, but formationFirst has been cleared,
      // which only an accepted spawn does.
      const bool spawned = visibleEnemies().size() > before.size() || d.formationFirst == 0;
      const bool acceptable = e >= MINIMUM_LEVEL[tried] && tried != lastType;
      // With every slot taken even an acceptable type finds no sprite, so such a frame says
      // nothing about the level and repeat rules.
      if (static_cast<int32_t>(before.size()) == ENEMY_COUNT) continue;
      ASSERT_EQ(spawned, acceptable) << "type " << tried << " at e " << e << " after " << lastType;
      if (spawned) {
        firsts.push_back(tried);
      } else {
        // Refused: the next formation is drawn and tried on the very next frame.
        EXPECT_EQ(d.formationFirst, 1);
        EXPECT_LE(d.formationTimer, 0);
      }
    }
    // Guards against an empty success: the comparison of neighbours below proves something only if
    // enough formations really began.
    ASSERT_GT(firsts.size(), 20u) << "escalation " << escalation;
    for (std::size_t k = 1; k < firsts.size(); ++k) EXPECT_NE(firsts[k], firsts[k - 1]);
  }
}

TEST_F(EnemiesTest, TheFortressWarningStopsFormationsAndSpawnsTheFortressAfter250Frames) {
  s().escalation = 12;  // formations whatever the rocks
  emptyField();
  Director& d = g().director;
  updateDirector(g(), player());
  // The fortress countdown is spent and the running formation has one enemy left, due in the next
  // frame. That frame ends the formation, and the director raises the warning instead of starting
  // another. The countdown is drawn anew in the same frame, from 18 to 31.
  d.fortressCountdown = 0;
  d.formationLeft = 1;
  d.formationTimer = 1;
  frame();
  ASSERT_EQ(d.fortressWarning, 1);
  EXPECT_GE(d.fortressCountdown, 18);
  EXPECT_LT(d.fortressCountdown, 32);
  const int32_t formations = static_cast<int32_t>(visibleEnemies().size());
  // The counter made its first step in that frame.
  for (int32_t f = 2; f < 250; ++f) {
    frame();
    EXPECT_EQ(visibleOfType(TYPE_FORTRESS), 0);
  }
  // The comparison is not an equality because enemies already on screen may leave during the
  // warning; only an increase would mean that a formation went on.
  EXPECT_LE(static_cast<int32_t>(visibleEnemies().size()), formations) << "no formation enemy while warned";
  frame();
  EXPECT_EQ(visibleOfType(TYPE_FORTRESS), 8);
}

// --- the boss phase ---

TEST_F(EnemiesTest, NoFormationsWithoutStrengthAndEscortsOnlyOnceTheMapHasStopped) {
  emptyField();
  // No strength left starts the boss phase in the next frame. The map then goes through its modes
  // in order: 2 while it still runs, 3 for the barrier, 0 once it has stopped.
  s().enemiesUntilBoss = 0;
  frame();
  EXPECT_EQ(g().director.bossPhase, 1);
  EXPECT_EQ(mapMode(g()), 2);
  bool barrier = false;
  // Starts at -1 so that the first frame seen with the map stopped counts as zero frames of
  // waiting.
  int32_t stoppedFor = -1;
  for (int32_t f = 0; f < 2000 && visibleOfType(TYPE_ESCORT) == 0; ++f) {
    // Types 0 to 11 are the formation types. None of them may appear between the start of the boss
    // phase and the first escort.
    for (int32_t type = 0; type < 12; ++type) ASSERT_EQ(visibleOfType(type), 0) << "frame " << f;
    barrier |= mapMode(g()) == 3;
    if (mapMode(g()) == 0) ++stoppedFor;
    frame();
  }
  EXPECT_TRUE(barrier);
  EXPECT_EQ(mapMode(g()), 0);
  EXPECT_GE(stoppedFor, 300 - 1) << "the escort delay counts only while the map is stopped";
  EXPECT_LT(stoppedFor, 400);
  // The first wave: columns -4, -3, 2, 3 of the first row.
  std::vector<int32_t> xs;
  for (int32_t i : visibleEnemies()) {
    const EnemyRecord& r = g().enemies[i].record;
    EXPECT_EQ(r.aux[1], 0);
    EXPECT_EQ(r.flags & RECORD_NO_PARALLAX, RECORD_NO_PARALLAX);
    xs.push_back(r.x >> 4);
  }
  // The columns lie 24 pixels apart around 117: column -4 is at 117 - 96 = 21, -3 at 45, 2 at 165
  // and 3 at 189. The order matches because visibleEnemies lists the slots from low to high.
  EXPECT_EQ(xs, (std::vector<int32_t>{21, 45, 165, 189}));
}

struct WavesCase {
  int32_t level;
  int32_t calm;
  int32_t waves;
};

class EscortWavesTest : public EnemiesTest, public ::testing::WithParamInterface<WavesCase> {};

// The number of waves is settled in the frame that starts the boss phase, with four escorts to a
// wave: level 20 has 5 waves and so 20 escorts. escortsFull keeps that total while escortsLeft
// falls as escorts are destroyed; here both are still equal.
TEST_P(EscortWavesTest, TheEscortWavesGrowWithTheLevel) {
  s().level = GetParam().level;
  s().calmMode = GetParam().calm;
  emptyField();
  s().enemiesUntilBoss = 0;
  frame();
  EXPECT_EQ(g().director.escortWaves, GetParam().waves);
  EXPECT_EQ(g().director.escortsFull, GetParam().waves * 4);
  EXPECT_EQ(g().director.escortsLeft, GetParam().waves * 4);
}

// The cases show where the number of waves rises. Level 3 still has the two waves of level 1,
// level 4 has three, and calm mode gives level 1 the eight waves that otherwise belong to level
// 60.
INSTANTIATE_TEST_SUITE_P(Levels, EscortWavesTest,
                         ::testing::Values(WavesCase{1, 0, 2}, WavesCase{3, 0, 2}, WavesCase{4, 0, 3},
                                           WavesCase{16, 0, 4}, WavesCase{20, 0, 5}, WavesCase{28, 0, 6},
                                           WavesCase{40, 0, 7}, WavesCase{60, 0, 8}, WavesCase{1, 1, 8}),
                         [](const auto& p) {
                           return "level_" + test::numberName(p.param.level) + (p.param.calm ? "_calm" : "");
                         });

struct GraceCase {
  int32_t destroyed;  // escorts shot down as the boss arrives
  int32_t frames;     // from the boss's arrival to its escape
};

class BossGraceTest : public EnemiesTest, public ::testing::WithParamInterface<GraceCase> {};

// Measures the time from the boss's arrival to its escape. With all 8 escorts alive it is 8 * 100
// + 500 = 1300 frames, and each escort shot down takes 90 frames off: three of them leave 1300 -
// 270 = 1030.
TEST_P(BossGraceTest, LostEscortsShortenTheGraceAndTheBossEscapes) {
  emptyField();
  s().enemiesUntilBoss = 0;
  // Stopping the map by hand skips the barrier rows. The escort delay counts only while the map
  // stands still, so the escorts and the boss come without that wait.
  g().map.mode = 0;  // the barrier rows have passed
  Director& d = g().director;
  frame();
  ASSERT_TRUE(stepUntilBoss());
  EXPECT_EQ(d.escortsLeft, 8);
  EXPECT_EQ(d.bossGrace, 8 * 100 + 500);
  // Escorts shot down now end their explosions in 16 frames.
  int32_t shot = 0;
  // Only escorts are chosen, and the count is checked before each one, so the case with 0
  // destroyed leaves the loop at once. explode starts the explosion; the escort is taken off
  // escortsLeft only when the explosion ends some frames later.
  for (int32_t i : visibleEnemies()) {
    if (shot == GetParam().destroyed) break;
    if (g().enemies[i].record.type != TYPE_ESCORT) continue;
    explode(enemyFigure(i), g().enemies[i].record, 16);
    ++shot;
  }
  const int32_t escalation = s().escalation;
  int32_t frames = 0;
  // While the boss waits the strength stays at 0. The escape draws a new one, so the first nonzero
  // value marks its frame. The cap of 3000 frames ends the loop if the boss never leaves.
  while (s().enemiesUntilBoss == 0 && frames < 3000) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, GetParam().frames);
  EXPECT_EQ(d.escortsLeft, 8 - GetParam().destroyed);
  // The escape: harder from now on, a new strength, everyone leaves, the map starts again.
  EXPECT_EQ(s().escalation, escalation + 1);
  EXPECT_GE(s().enemiesUntilBoss, 120);
  EXPECT_LT(s().enemiesUntilBoss, 300);
  EXPECT_EQ(g().boss.record.state, STATE_LEAVING);
  for (int32_t i : visibleEnemies()) EXPECT_EQ(g().enemies[i].record.state, STATE_LEAVING);
  EXPECT_EQ(mapMode(g()), 3);
  EXPECT_EQ(g().map.barrierCounter, -6);
  EXPECT_EQ(s().stageRunning, 1);
  // The boss flies off upward.
  for (int32_t f = 0; f < 60; ++f) frame();
  EXPECT_FALSE(bossFigure().shown);
  EXPECT_EQ(d.bossPhase, 0);
}

INSTANTIATE_TEST_SUITE_P(Escorts, BossGraceTest,
                         ::testing::Values(GraceCase{0, 1300}, GraceCase{1, 1300 - 90}, GraceCase{3, 1300 - 270}),
                         [](const auto& p) { return test::numberName(p.param.destroyed) + "_escorts_destroyed"; });

// --- spawning ---

struct Range {
  // A half-open interval: lo is accepted and hi is not. That matches drawn values whose upper
  // bound is itself never drawn.
  int32_t lo;
  int32_t hi;  // exclusive
};
// A single value written as an interval, so fixed and drawn values share one check. The v + 1 must
// not overflow, so INT32_MAX cannot be expressed this way.
constexpr Range is(int32_t v) { return {v, v + 1}; }
// For values a case does not care about. As hi is exclusive, INT32_MAX is the one value it does
// not accept.
constexpr Range any() { return {INT32_MIN, INT32_MAX}; }
constexpr Range from(int32_t lo, int32_t hi) { return {lo, hi}; }

struct SpawnCase {
  // The inputs come first: the type, the game's settings, the two aux values and the player's
  // place. The expected ranges follow. x and y are compared in whole pixels after dropping the
  // four fraction bits of the record, while vx and vy stay in sixteenths of a pixel per frame.
  const char* name;
  int32_t type;
  int32_t level, escalation, hidden, calm, power;
  int32_t aux0, aux1;
  int32_t playerX;  // the player's sprite x
  Range x, y;       // pixels, relative to the field
  Range vx, vy;
  Range hitPoints, glyph, colour, flags;
  Range fireMin, fireMax;
  Range delay;
};

class SpawnTest : public EnemiesTest, public ::testing::WithParamInterface<SpawnCase> {};

// A macro and not a function, so that a failure names the expression and points to the line of the
// test. Both arguments are evaluated more than once, so they must be free of side effects.
#define EXPECT_IN(value, range) \
  EXPECT_TRUE((value) >= (range).lo && (value) < (range).hi) << #value " = " << (value)

// Every case is spawned with twenty different seeds, so a drawn value has to stay inside its range
// in all of them. The game settings are written before the spawn because hit points, fire windows
// and delays are derived from them at that moment.
TEST_P(SpawnTest, EachKindStartsByItsRules) {
  const SpawnCase& c = GetParam();
  s().level = c.level;
  s().escalation = c.escalation;
  s().hiddenMode = c.hidden;
  s().calmMode = c.calm;
  s().shotPower = c.power;
  player().x = static_cast<int16_t>(c.playerX);
  // Rocks and the boss have pools of their own; all other types, among them escorts, the bonus
  // ship and the fortress, live in the enemy pool.
  const Pool pool = c.type == TYPE_ROCK ? Pool::ROCK : c.type == TYPE_BOSS ? Pool::BOSS : Pool::ENEMY;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // The multiplication wraps in 32 bits and spreads the small numbers 1 to 20 over the whole
    // range, so neighbouring cases do not start from nearly the same seed. The multiplier is odd,
    // so two different seeds cannot fall together.
    seedRandom(g().random, seed * 2654435761u);
    g().director.formationFirst = 0;  // no formation's first enemy
    // Slot 0 is used again for every seed without its former enemy leaving, so the live count
    // keeps climbing through the loop. Only the step of one for each spawn has a meaning.
    const int32_t live = g().director.liveEnemies;
    const int32_t delay = spawn(pool, 0, c.type, c.aux0, c.aux1);
    const EnemyRecord& r = poolEntity(g(), pool, 0).record;
    const Figure& sprite = poolEntity(g(), pool, 0).figure;
    EXPECT_IN(r.x >> 4, c.x);
    EXPECT_IN(r.y >> 4, c.y);
    EXPECT_IN(r.vx, c.vx);
    EXPECT_IN(r.vy, c.vy);
    EXPECT_IN(r.hitPoints, c.hitPoints);
    EXPECT_IN(r.glyph, c.glyph);
    EXPECT_IN(r.colour, c.colour);
    EXPECT_IN(r.flags, c.flags);
    EXPECT_IN(r.fireMin, c.fireMin);
    EXPECT_IN(r.fireMax, c.fireMax);
    EXPECT_IN(delay, c.delay);
    // The sprite must already show the record's glyph and colour when the spawn returns, before
    // the first update has run.
    EXPECT_EQ(sprite.glyph, r.glyph);
    EXPECT_EQ(sprite.colour, r.colour);
    EXPECT_TRUE(sprite.shown);
    EXPECT_EQ(g().director.liveEnemies, live + 1);
    // The division is a whole-number one: an effective level below 128 adds nothing, 128 adds 1.
    // The boss's bullets are faster by 1, which comes from the comparison being used as a number.
    EXPECT_EQ(r.bulletSpeed, effectiveLevel(s()) / 128 + g().director.bulletSpeedBonus + (c.type == TYPE_BOSS));
  }
}

// Short names for the flags, to keep the case table readable. Nearly every kind flashes when hit;
// the boss has only the second flag, and escorts have both.
constexpr int32_t FLASH = RECORD_HIT_FLASH;
constexpr int32_t FIXED = RECORD_NO_PARALLAX;

// Player sprite x 104 unless said: the field is 22 pixels to the left.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpawnTest,
    ::testing::Values(
        SpawnCase{"falling", 0, 1, 0, 0, 0, 1, 0, 0, 104, from(22, 234), is(-16), is(0), is(48), is(1), is(79),
                  is(135), is(FLASH), is(0), is(0), from(4, 24)},
        SpawnCase{"falling_and_firing", 0, 5, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), is(0), is(80), is(1), is(79),
                  is(135), is(FLASH), is(70), is(2500), from(4, 24)},
        SpawnCase{"diver", 1, 1, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), from(-43, 44), is(96), is(1), is(77),
                  is(242), is(FLASH), is(0), is(0), from(31, 105)},
        SpawnCase{"diver_hidden_fast", 1, 40, 16, 1, 0, 1, 0, 0, 104, any(), is(-16), from(-43, 44), is(120), is(1),
                  is(77), is(242), is(FLASH), is(0), is(0), from(1 * 3 / 4, 16 * 3 / 4)},
        SpawnCase{"column", 2, 11, 0, 0, 0, 1, 0, 0, 104, is(137), is(-16), is(0), is(64), is(1), is(79), is(211),
                  is(FLASH), is(0), is(0), is(10)},
        SpawnCase{"column_hidden", 2, 11, 0, 1, 0, 1, 0, 0, 104, is(137), is(-16), is(0), is(64), is(1), is(79),
                  is(211), is(FLASH), is(0), is(0), is(7)},
        SpawnCase{"column_fast", 2, 50, 0, 0, 0, 1, 0, 0, 104, is(137), is(-16), is(0), is(112), is(1), is(79),
                  is(211), is(FLASH), is(0), is(0), is(5)},
        SpawnCase{"swerver", 3, 1, 0, 0, 0, 1, 0, 0, 0, from(0, 212), is(-16), from(-8, 9), is(24),
                  is(1), is(79), is(175), is(FLASH), is(0), is(0), from(4, 24)},
        SpawnCase{"stopper", 6, 2, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), any(), is(40), is(1), is(79), is(171),
                  is(FLASH), is(0), is(0), from(13, 52)},
        SpawnCase{"stopper_late", 6, 15, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), any(), is(40), is(1), is(79),
                  is(171), is(FLASH), is(0), is(0), from(5, 20)},
        SpawnCase{"homer", 7, 1, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), is(0), is(0), is(1), is(79), is(107),
                  is(FLASH), is(0), is(0), from(18, 49)},
        SpawnCase{"hooker", 8, 10, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), is(0), from(45, 55), is(1), is(79),
                  is(227), is(FLASH), is(0), is(0), from(25, 45)},
        SpawnCase{"hovering", 9, 20, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), any(), is(50), is(1), is(79), is(215),
                  is(FLASH), is(0), is(0), from(30, 60)},
        SpawnCase{"swaying", 10, 5, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), is(0), from(39, 45), is(1), is(79),
                  is(232), is(FLASH), is(70), is(2250), from(28, 45)},
        SpawnCase{"from_the_side", 11, 1, 0, 0, 0, 1, 0, 0, 104, any(), is(-16), from(-64, 65), is(64), is(1),
                  is(79), is(242), is(FLASH), is(0), is(0), from(4, 24)},
        SpawnCase{"escort", TYPE_ESCORT, 1, 0, 0, 0, 1, -4, 1, 104, is(21), is(-16), is(0), is(40), is(4), is(192),
                  is(253), is(FLASH | FIXED), is(0), is(0), from(4, 24)},
        SpawnCase{"escort_in_calm_mode", TYPE_ESCORT, 1, 0, 0, 1, 1, 5, 2, 104, is(197), is(-16), is(0), is(40),
                  is(4), is(192), is(253), is(FLASH | FIXED), is(0), is(0), from(4, 24)},
        SpawnCase{"rock", TYPE_ROCK, 3, 0, 0, 0, 1, 5, 0, 104, any(), is(-20), is(0), is(40), from(48, 64), is(82),
                  is(255), is(FLASH), is(0), is(0), from(10, 40)},
        SpawnCase{"bonus_ship_right_of_a_left_player", TYPE_BONUS_SHIP, 2, 0, 0, 0, 1, 0, 0, 50, is(191), is(288),
                  is(0), is(-55), is(1), is(191), is(255), is(FLASH), any(), any(), from(4, 24)},
        SpawnCase{"bonus_ship_left_of_a_right_player", TYPE_BONUS_SHIP, 2, 0, 0, 0, 1, 0, 0, 150, is(64), is(288),
                  is(0), is(-55), is(1), is(191), is(255), is(FLASH), any(), any(), from(4, 24)},
        SpawnCase{"boss", TYPE_BOSS, 5, 0, 0, 0, 2, 0, 0, 104, is(96), is(-40), is(0), is(40), is(20), is(140),
                  is(255), is(FIXED), is(0), is(0), from(4, 24)},
        SpawnCase{"boss_firing", TYPE_BOSS, 20, 9, 0, 0, 3, 0, 0, 104, is(96), is(-40), is(0), is(40), is(30),
                  is(143), is(255), is(FIXED), is(30), is(150), from(4, 24)}),
    [](const auto& param) { return std::string(param.param.name); });

// These types choose their first direction by the side on which the player is. Three player
// positions and ten seeds give spawns on both sides, and the speed must match exactly, not only
// its sign.
TEST_F(EnemiesTest, SomeTypesSetOffTowardThePlayer) {
  struct Case {
    int32_t type;
    int32_t speed;
  };
  s().level = 20;
  for (Case c : {Case{3, 8}, Case{4, 16}, Case{5, 16}, Case{6, 16}, Case{9, 16}}) {
    for (int32_t playerX : {0, 100, 208}) {
      player().x = static_cast<int16_t>(playerX);
      for (uint32_t seed = 1; seed <= 10; ++seed) {
        seedRandom(g().random, seed * 2654435761u);
        spawn(Pool::ENEMY, 0, c.type);
        const EnemyRecord& r = g().enemies[0].record;
        // The record counts in sixteenths and without the parallax shift, so the player's sprite
        // position is brought into the same terms before comparing. An enemy exactly above the
        // player sets off to the right, because only a smaller target gives the negative speed.
        const int32_t target = (playerX - parallax(g(), &player())) * 16;
        EXPECT_EQ(r.vx, target < r.x ? -c.speed : c.speed) << "type " << c.type << " player " << playerX;
      }
    }
  }
}

// aux[1] of a rock is the direction of its colour cycle, which runs between 0 and 23. A rock that
// starts at the top must count down and one at 0 must count up, or the cycle would leave its
// range.
TEST_F(EnemiesTest, RockAndEscortDetails) {
  spawn(Pool::ROCK, 0, TYPE_ROCK, 23);
  EXPECT_EQ(g().rocks[0].record.aux[1], -1);
  spawn(Pool::ROCK, 0, TYPE_ROCK, 0);
  EXPECT_EQ(g().rocks[0].record.aux[1], 1);
  spawn(Pool::ENEMY, 0, TYPE_ESCORT, 0, 1);
  // The band depends on the wave: this is the second row, 113 to 120, twenty pixels below the 93
  // to 100 of the first.
  EXPECT_EQ(g().enemies[0].record.aux[2] >> 4, 113);  // the hover band
  EXPECT_EQ(g().enemies[0].record.aux[3] >> 4, 120);
  EXPECT_EQ(g().enemies[0].record.fireAlways, 1);
}

// Follows formationFirst through its life. A refused spawn returns -1, shows nothing and leaves
// the flag set; an escort passes without touching it; the first accepted formation type clears it
// and becomes lastSpawnedType. From then on type 9 is let through at a level where it was refused
// a moment before.
TEST_F(EnemiesTest, AFormationTypeIsTestedOnlyWhileFormationFirstIsSet) {
  Director& d = g().director;
  d.formationFirst = 1;
  d.lastSpawnedType = 3;
  EXPECT_EQ(spawn(Pool::ENEMY, 0, 3), -1) << "the same type as the last";
  EXPECT_EQ(spawn(Pool::ENEMY, 0, 9), -1) << "type 9 needs level 12";
  EXPECT_FALSE(enemyFigure(0).shown);
  EXPECT_GE(spawn(Pool::ENEMY, 0, TYPE_ESCORT), 0);
  EXPECT_EQ(d.formationFirst, 1) << "escorts are not tested";
  EXPECT_GE(spawn(Pool::ENEMY, 1, 6), 0);
  EXPECT_EQ(d.formationFirst, 0);
  EXPECT_EQ(d.lastSpawnedType, 6);
  EXPECT_GE(spawn(Pool::ENEMY, 2, 9), 0) << "untested once the formation has begun";
}

struct FortressStart {
  // The part number is handed to the spawn as aux[0]. The drift is what the part keeps in aux[2],
  // an offset in pixels from the player that it steers by later.
  int32_t part;
  int32_t glyph, colour, x, y, vx, vy, drift;
};

class FortressStartTest : public EnemiesTest, public ::testing::WithParamInterface<FortressStart> {};

// All parts start with 255 hit points, and the lower value comes only later in their schedule.
// They carry RECORD_NO_COUNT, so their explosions take nothing off the strength needed for the
// boss. Only part 7 is expected to leave a length of stay with the director, 500 to 1799 frames.
TEST_P(FortressStartTest, EightPartsFlyIn) {
  const FortressStart& c = GetParam();
  spawn(Pool::ENEMY, 0, TYPE_FORTRESS, c.part);
  const EnemyRecord& r = g().enemies[0].record;
  EXPECT_EQ(r.glyph, c.glyph);
  EXPECT_EQ(r.colour, c.colour);
  EXPECT_EQ(r.x >> 4, c.x);
  EXPECT_EQ(r.y >> 4, c.y);
  EXPECT_EQ(r.vx, c.vx);
  EXPECT_EQ(r.vy, c.vy);
  EXPECT_EQ(r.aux[2], c.drift);
  EXPECT_EQ(r.hitPoints, 255);
  EXPECT_EQ(r.flags, RECORD_NO_PARALLAX | RECORD_NO_COUNT);
  EXPECT_EQ(r.fireAlways, 1);
  if (c.part == 7) {
    EXPECT_GE(g().director.fortressStay, 500);
    EXPECT_LT(g().director.fortressStay, 1800);
  }
}

// Parts 1 and 2 enter from the left and 6 and 7 from the right, with opposite drifts of -12 and
// 12. The core and part 3 come from above, 4 and 5 from below. The core moves at 12 sixteenths a
// frame against the 4 of part 3.
INSTANTIATE_TEST_SUITE_P(
    EachPiece, FortressStartTest,
    ::testing::Values(FortressStart{0, 193, 255, 105, -30, 0, 12, 0}, FortressStart{1, 195, 253, -16, 67, 4, 0, -12},
                      FortressStart{2, 196, 253, -16, 81, 4, 0, -12}, FortressStart{3, 197, 253, 105, -44, 0, 4, 0},
                      FortressStart{4, 198, 253, 105, 289, 0, -8, 0}, FortressStart{5, 199, 253, 105, 303, 0, -8, 0},
                      FortressStart{6, 200, 253, 226, 67, -4, 0, 12}, FortressStart{7, 201, 253, 226, 81, -4, 0, 12}),
    [](const auto& p) { return "part_" + test::numberName(p.param.part); });

// --- movement ---

struct LimitCase {
  const char* name;
  int32_t type;
  int32_t x, y, vx, vy;  // pixels; sixteenths per frame
};

class ScreenLimitTest : public EnemiesTest, public ::testing::WithParamInterface<LimitCase> {};

// Each case starts two pixels short of its limit and moves 16 sixteenths, one pixel, in each
// update. From 350 the first two updates reach 352, which is still on screen; the third passes the
// limit, hides the sprite and takes one off liveEnemies. The limit itself thus still belongs to
// the field.
TEST_P(ScreenLimitTest, ASpriteLeavingTheLimitsIsGone) {
  const LimitCase& c = GetParam();
  const Pool pool = c.type == TYPE_ROCK ? Pool::ROCK : Pool::ENEMY;
  spawn(pool, 0, c.type, 5, 0, 1);
  EnemyRecord& r = poolEntity(g(), pool, 0).record;
  r.x = c.x * 16;
  r.y = c.y * 16;
  r.vx = c.vx;
  r.vy = c.vy;
  // With both fire values at 0 the enemy does not shoot, so the three updates do nothing but move
  // it.
  r.fireMax = r.fireTimer = 0;
  const int32_t live = g().director.liveEnemies;
  s().deathTimer = 1;  // no body contact
  updateEnemies(g(), player());
  updateEnemies(g(), player());
  EXPECT_TRUE(poolEntity(g(), pool, 0).figure.shown) << "two pixels inside the limit";
  updateEnemies(g(), player());
  EXPECT_FALSE(poolEntity(g(), pool, 0).figure.shown);
  EXPECT_EQ(g().director.liveEnemies, live - 1);
}

// The enemy layer's glyphs are 14 pixels: the left and top limits are -78.
INSTANTIATE_TEST_SUITE_P(
    Limits, ScreenLimitTest,
    ::testing::Values(LimitCase{"falling_type_0_to_352", 0, 100, 350, 0, 16},
                      LimitCase{"rock_to_352", TYPE_ROCK, 100, 350, 0, 16},
                      LimitCase{"other_types_to_292", 4, 40, 290, 0, 16},
                      LimitCase{"right_edge_287", 0, 285, 100, 16, 0},
                      LimitCase{"left_edge", 0, -76, 100, -16, 0},
                      LimitCase{"top_edge", 0, 100, -76, 0, -16}),
    [](const auto& param) { return std::string(param.param.name); });

// Compares what the end of an explosion counts for. A common enemy takes 4 off the strength, an
// escort also takes 1 off escortsLeft, and a fortress part takes nothing. All of them free their
// place in liveEnemies.
TEST_F(EnemiesTest, ExplosionsEndAndCountTowardTheBoss) {
  struct Case {
    int32_t type;
    int32_t strengthDrop;
    int32_t escortsDrop;
  };
  for (Case c : {Case{0, 4, 0}, Case{TYPE_ESCORT, 4, 1}, Case{TYPE_FORTRESS, 0, 0}}) {
    spawn(Pool::ENEMY, 0, c.type, 0, 0, 1);
    s().enemiesUntilBoss = 100;
    g().director.escortsLeft = 8;
    const int32_t live = g().director.liveEnemies;
    explode(enemyFigure(0), g().enemies[0].record, 16);
    // Held in place, the sprite cannot vanish by leaving the field, so its disappearance after
    // exactly 16 updates is due to the timer alone.
    g().enemies[0].record.vx = g().enemies[0].record.vy = 0;
    s().deathTimer = 1;
    for (int32_t k = 0; k < 15; ++k) updateEnemies(g(), player());
    EXPECT_EQ(enemyFigure(0).glyph, GLYPH_EXPLOSION) << c.type;
    updateEnemies(g(), player());
    EXPECT_FALSE(enemyFigure(0).shown) << c.type;
    EXPECT_EQ(s().enemiesUntilBoss, 100 - c.strengthDrop) << c.type;
    EXPECT_EQ(g().director.escortsLeft, 8 - c.escortsDrop) << c.type;
    EXPECT_EQ(g().director.liveEnemies, live - 1);
  }
}

// The strength falls by one every second frame: 64 frames take 32. From 1, sixteen frames would
// take 8, and the result must still be 0, not negative. The test advances the frame counter itself
// because updateEnemies does not.
TEST_F(EnemiesTest, CalmModeWearsTheStrengthDownByItself) {
  s().calmMode = 1;
  s().enemiesUntilBoss = 100;
  for (int32_t k = 0; k < 64; ++k) {
    ++g().frame;
    updateEnemies(g(), player());
  }
  EXPECT_EQ(s().enemiesUntilBoss, 100 - 32);
  s().enemiesUntilBoss = 1;
  for (int32_t k = 0; k < 16; ++k) {
    ++g().frame;
    updateEnemies(g(), player());
  }
  EXPECT_EQ(s().enemiesUntilBoss, 0);
}

// --- fire ---

struct FireCase {
  const char* name;
  int32_t shooterX, shooterY;
  int32_t playerX, playerY;
  int32_t fireAlways;
  bool fires;
};

class FireBulletTest : public EnemiesTest, public ::testing::WithParamInterface<FireCase> {};

// The player is too near only when both distances are under 80: 79 across and 79 up gives no
// bullet, while 80 across at the same height does. fireAlways lifts this rule but not the one
// about the screen, where the shooter's corner must lie within 0 to 219 and 0 to 251.
TEST_P(FireBulletTest, NoBulletFromOffScreenOrAtAPlayerWithinEightyPixels) {
  const FireCase& c = GetParam();
  Figure shooter{};
  shooter.x = static_cast<int16_t>(c.shooterX);
  shooter.y = static_cast<int16_t>(c.shooterY);
  EnemyRecord r{};
  r.fireAlways = c.fireAlways;
  r.bulletSpeed = 3;
  player().x = static_cast<int16_t>(c.playerX);
  player().y = static_cast<int16_t>(c.playerY);
  fireBullet(g(), shooter, r, player());
  EXPECT_EQ(visibleBullets(), c.fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shooters, FireBulletTest,
    ::testing::Values(FireCase{"player_near", 100, 100, 179, 21, 0, false},
                      FireCase{"player_near_fire_always", 100, 100, 179, 21, 1, true},
                      FireCase{"player_80_across", 100, 100, 180, 100, 0, true},
                      FireCase{"player_80_below", 100, 100, 100, 180, 0, true},
                      FireCase{"corner_0_0", 0, 0, 200, 200, 0, true},
                      FireCase{"corner_219_251", 219, 251, 0, 0, 0, true},
                      FireCase{"left_of_the_screen", -1, 100, 200, 250, 1, false},
                      FireCase{"right_of_219", 220, 100, 0, 0, 1, false},
                      FireCase{"above_the_screen", 100, -1, 0, 250, 1, false},
                      FireCase{"below_251", 100, 252, 0, 0, 1, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The player stands at y 102, level with the bullet's start, so the whole vertical speed comes
// from the shooter's fall. It is an eighth of it, rounded down: 40 gives 5, and -55, which is
// -6.875 eighths, gives -7. The two cases mirror each other across, with 43 and -43.
TEST_F(EnemiesTest, ABulletFliesStraightAtThePlayerWithTheShootersFall) {
  struct Case {
    int32_t playerX;
    int32_t shooterVy;
    int32_t vx, vy;
  };
  // From (100, 100) the bullet starts at (102, 102); 160 pixels away it takes n = 11.
  for (Case c : {Case{262, 40, 43, 5}, Case{-58, -55, -43, -7}}) {
    // The pool is emptied for each case so that the new bullet lands in slot 0, where the checks
    // below look for it.
    for (int32_t k = 0; k < BULLET_COUNT; ++k) bulletFigure(k).shown = false;
    Figure shooter{};
    shooter.x = 100;
    shooter.y = 100;
    EnemyRecord r{};
    r.fireAlways = 1;
    r.bulletSpeed = 3;
    r.vy = c.shooterVy;
    player().x = static_cast<int16_t>(c.playerX);
    player().y = 102;
    fireBullet(g(), shooter, r, player());
    ASSERT_EQ(visibleBullets(), 1);
    EXPECT_EQ(bulletFigure(0).x, 102);
    EXPECT_EQ(bulletFigure(0).y, 102);
    EXPECT_EQ(g().bullets[0].record.vx, c.vx);
    EXPECT_EQ(g().bullets[0].record.vy, c.vy);
  }
  // The first free sprite of the pool, and nothing when the pool is full.
  for (int32_t k = 0; k < BULLET_COUNT; ++k) bulletFigure(k).shown = k < 5;
  Figure shooter{};
  shooter.x = shooter.y = 100;
  EnemyRecord r{};
  r.fireAlways = 1;
  fireBullet(g(), shooter, r, player());
  EXPECT_TRUE(bulletFigure(5).shown);
  EXPECT_FALSE(bulletFigure(6).shown);
  for (int32_t k = 0; k < BULLET_COUNT; ++k) bulletFigure(k).shown = true;
  // Slot 50 is taken as a sample of a full pool. Its record is compared byte for byte, so a shot
  // that overwrote a bullet in flight there would be noticed even if the sprite looked the same.
  const EnemyRecord before = g().bullets[50].record;
  fireBullet(g(), shooter, r, player());
  EXPECT_EQ(std::memcmp(&before, &g().bullets[50].record, sizeof before), 0);
}

// Runs the same enemy for 300 frames without and with rapid mode. The normal window of 70 to 2500
// must be left alone, while the rapid one replaces it in the record itself.
TEST_F(EnemiesTest, RapidModeMakesEveryLongFireWindowEightToTwenty) {
  for (int32_t rapid : {0, 1}) {
    s().level = 5;  // a type 0 fires every 70 to 2500 frames
    s().rapidMode = rapid;
    for (int32_t k = 0; k < BULLET_COUNT; ++k) bulletFigure(k).shown = false;
    spawn(Pool::ENEMY, 0, 0, 0, 0, 1);
    EnemyRecord& r = g().enemies[0].record;
    r.x = 100 * 16;
    r.y = 40 * 16;
    r.vy = 0;
    r.fireTimer = 0;  // idle: drawn again on the next frame
    std::vector<int32_t> fired;
    for (int32_t f = 0; f < 300; ++f) {
      const int32_t before = visibleBullets();
      ++g().frame;
      updateEnemies(g(), player());
      if (visibleBullets() > before) fired.push_back(f);
      // Removing the bullets after each frame makes every new shot raise the count from 0, and
      // keeps a long run from filling the pool.
      for (int32_t k = 0; k < BULLET_COUNT; ++k) bulletFigure(k).shown = false;
    }
    if (rapid) {
      EXPECT_EQ(r.fireMin, 8);
      EXPECT_EQ(r.fireMax, 20);
      // With at most 20 frames between shots, 14 shots take at most 280 frames, so at least that
      // many fit into the 300.
      ASSERT_GE(fired.size(), 14u);
      for (std::size_t k = 1; k < fired.size(); ++k) {
        EXPECT_GE(fired[k] - fired[k - 1], 9);   // the timer, and the frame it is drawn in
        EXPECT_LE(fired[k] - fired[k - 1], 20);
      }
    } else {
      // The wait may be drawn longer than the 300 frames played, so no shot at all is a valid
      // outcome. If there is one, it cannot come before the shortest wait of 70.
      EXPECT_EQ(r.fireMax, 2500);
      if (!fired.empty()) {
        EXPECT_GE(fired[0], 70);
      }
    }
  }
}

// --- behaviours ---

struct BehaviourCase {
  // The start values replace what the spawn chose; the end ranges are read after the given number
  // of updates. Cases that differ only in their frame count follow one behaviour through its
  // stages.
  const char* name;
  int32_t type;
  int32_t level;
  int32_t x, y, vx, vy, state, aux0, aux1;  // pixels for x and y
  int32_t playerX, playerY;                  // sprite corner
  int32_t frames;
  Range endVx, endVy, endState, endAux0, endAux1, endFireMin, endFireMax;
  int32_t bullets;
};

class BehaviourTest : public EnemiesTest, public ::testing::WithParamInterface<BehaviourCase> {};

// The spawn fills in everything a type needs, then position, speed, state and aux are overwritten,
// so a behaviour can be entered at any stage. The order matters: written before the spawn, these
// values would be lost, since it clears the record and draws its own.
TEST_P(BehaviourTest, EachTypeMovesByItsTable) {
  const BehaviourCase& c = GetParam();
  s().level = c.level;
  const Pool pool = c.type == TYPE_ROCK ? Pool::ROCK : c.type == TYPE_BOSS ? Pool::BOSS : Pool::ENEMY;
  if (pool == Pool::BOSS) g().director.bossPhase = 1;
  spawn(pool, 0, c.type, c.aux0, c.aux1, 1);
  EnemyRecord& r = poolEntity(g(), pool, 0).record;
  // The spawn gives an escort the band of its row. It is written here again in sixteenths, so the
  // escort cases can be read against 93 and 100 without knowing the row.
  if (c.type == TYPE_ESCORT) {
    r.aux[2] = 93 * 16;  // row 0's hover band
    r.aux[3] = 100 * 16;
  }
  r.x = c.x * 16;
  r.y = c.y * 16;
  r.vx = c.vx;
  r.vy = c.vy;
  r.state = c.state;
  r.aux[0] = c.aux0;
  r.aux[1] = c.aux1;
  player().x = static_cast<int16_t>(c.playerX);
  player().y = static_cast<int16_t>(c.playerY);
  for (int32_t f = 0; f < c.frames; ++f) {
    ++g().frame;  // the first frame is odd
    // Without this an enemy placed near the player would hit it and explode, and the end values
    // would be those of the explosion. Enemies still fire while the timer runs, which is why
    // bullets can be expected.
    s().deathTimer = 1;
    updateEnemies(g(), player());
    s().deathTimer = 0;
  }
  EXPECT_IN(r.vx, c.endVx);
  EXPECT_IN(r.vy, c.endVy);
  EXPECT_IN(r.state, c.endState);
  EXPECT_IN(r.aux[0], c.endAux0);
  EXPECT_IN(r.aux[1], c.endAux1);
  EXPECT_IN(r.fireMin, c.endFireMin);
  EXPECT_IN(r.fireMax, c.endFireMax);
  EXPECT_EQ(visibleBullets(), c.bullets);
}

// The sweeper's first frame only sets its acceleration of -2; the next four take vx from 16 to 8.
// The stopper's three cases trace one pause: it halts with its old speeds 16 and 40 kept in aux,
// still stands at frame 16, and at frame 17 leaves with vx 16 and vy -80, twice the kept speed
// upward. The homer gains one sixteenth a frame on each axis, up to 34.
INSTANTIATE_TEST_SUITE_P(
    Types, BehaviourTest,
    ::testing::Values(
        // Type 3 swerves away from a player within 24 pixels, and shoots from level 9 on.
        BehaviourCase{"swerver_turns", 3, 9, 100, 100, -8, 24, 0, 0, 0, 90, 200, 1, is(-8), is(24), is(1), is(1),
                      any(), is(0), is(0), 1},
        BehaviourCase{"swerver_accelerates", 3, 9, 100, 100, -8, 24, 0, 0, 0, 90, 200, 9, is(2), is(25), is(1),
                      is(1), any(), is(0), is(0), 1},
        BehaviourCase{"swerver_at_level_1_never_shoots", 3, 1, 100, 100, -8, 24, 0, 0, 0, 90, 200, 1, is(-8), is(24),
                      is(1), is(1), any(), is(0), is(0), 0},
        BehaviourCase{"swerver_ignores_a_far_player", 3, 9, 100, 100, -8, 24, 0, 0, 0, 60, 200, 5, is(-8), is(24),
                      is(0), is(0), any(), is(0), is(0), 0},
        BehaviourCase{"sweeper", 4, 17, 100, 100, 16, 70, 0, 0, 0, 120, 250, 5, is(8), is(70), is(1), is(-2), any(),
                      is(0), is(0), 1},
        BehaviourCase{"looper", 5, 13, 100, 72, 16, 24, 0, 0, 0, 190, 80, 3, is(15), is(20), is(1), is(-1), is(-2),
                      is(0), is(0), 1},
        BehaviourCase{"looper_above_71_waits", 5, 13, 100, 60, 16, 24, 0, 0, 0, 190, 62, 3, is(16), is(24), is(0),
                      is(0), is(0), is(0), is(0), 0},
        BehaviourCase{"stopper_stops", 6, 1, 100, 150, 16, 40, 0, 0, 0, 50, 250, 1, is(0), is(0), is(1), is(16),
                      is(40), is(0), is(0), 0},
        BehaviourCase{"stopper_pauses_fifteen_frames", 6, 1, 100, 150, 16, 40, 0, 0, 0, 50, 250, 16, is(0), is(0),
                      is(1), is(16), is(40), is(0), is(0), 1},
        BehaviourCase{"stopper_backs_away", 6, 1, 100, 150, 16, 40, 0, 0, 0, 50, 250, 17, is(16), is(-80), is(2),
                      is(16), is(40), is(0), is(0), 1},
        BehaviourCase{"homer_homes", 7, 1, 100, 100, 0, 0, 5, 0, 0, 150, 50, 5, is(5), is(-5), is(0), any(), any(),
                      is(0), is(0), 0},
        BehaviourCase{"homer_leaves", 7, 1, 100, 100, 0, 0, 5, 0, 0, 150, 50, 7, is(7), is(-7), is(0), any(), any(),
                      is(0), is(0), 0},
        BehaviourCase{"homer_at_most_34", 7, 1, 100, 100, 34, -34, 10, 0, 0, 250, 0, 3, is(34), is(-34), is(7),
                      any(), any(), is(0), is(0), 0},
        BehaviourCase{"hooker", 8, 18, 100, 100, 0, 60, 0, 0, 0, 60, 90, 1, is(-56), is(4), is(1), any(), any(),
                      is(0), is(0), 0},
        BehaviourCase{"hooker_still_above", 8, 18, 100, 80, 0, 60, 0, 0, 0, 60, 90, 1, is(0), is(60), is(0), any(),
                      any(), is(0), is(0), 0},
        BehaviourCase{"hoverer", 9, 10, 100, 73, 16, 50, 0, 0, 0, 60, 250, 1, is(16), is(50), is(2), any(), any(),
                      from(20, 30), from(30, 60), 0},
        BehaviourCase{"hoverer_slows", 9, 10, 100, 73, 16, 50, 0, 0, 0, 180, 250, 5, is(12), is(46), is(2), any(),
                      any(), from(20, 30), from(30, 60), 0},
        BehaviourCase{"hoverer_low_stops_firing", 9, 10, 100, 255, 16, 50, 2, 0, 0, 60, 20, 1, is(15), is(49), is(2),
                      any(), any(), any(), is(0), 0},
        BehaviourCase{"swayer_left_of_the_middle", 10, 1, 100, 100, 0, 40, 0, 0, 0, 60, 250, 3, is(3), is(40), is(0),
                      any(), any(), is(110), is(2850), 0},
        BehaviourCase{"swayer_right_of_the_middle", 10, 1, 120, 100, 0, 40, 0, 0, 0, 60, 250, 3, is(-3), is(40),
                      is(0), any(), any(), is(110), is(2850), 0},
        BehaviourCase{"sider_turns_above_the_player", 11, 17, 100, 100, 0, 64, 0, 0, 0, 120, 200, 1, is(0), is(64),
                      is(1), is(-3), is(-4), is(56), is(170), 1},
        BehaviourCase{"sider_turns_once_below", 11, 1, 100, 100, 0, 64, 0, 0, 0, 250, 50, 2, is(-3), is(60), is(1),
                      is(-3), is(-4), is(0), is(0), 0},
        BehaviourCase{"escort_reaches_its_band", TYPE_ESCORT, 1, 100, 99, 0, 40, 0, 0, 0, 60, 250, 1, is(0), is(-2),
                      is(1), any(), any(), is(0), is(0), 0},
        BehaviourCase{"escort_begins_to_fire", TYPE_ESCORT, 1, 100, 99, 0, 40, 0, 0, 0, 60, 250, 2, is(0), is(-2),
                      is(2), any(), any(), is(30), is(300), 0},
        BehaviourCase{"escort_bobs_down", TYPE_ESCORT, 1, 100, 93, 0, -2, 2, 0, 0, 60, 250, 1, is(0), is(2), is(3),
                      any(), any(), is(0), is(0), 0},
        BehaviourCase{"escort_bobs_up", TYPE_ESCORT, 1, 100, 100, 0, 2, 3, 0, 0, 60, 250, 1, is(0), is(-2), is(2),
                      any(), any(), is(0), is(0), 0},
        BehaviourCase{"boss_arrives", TYPE_BOSS, 1, 96, 55, 0, 40, 0, 0, 0, 60, 250, 1, is(63), is(-1), is(1), any(),
                      any(), is(0), is(0), 0},
        BehaviourCase{"boss_is_pulled_back", TYPE_BOSS, 1, 96, 55, 0, 40, 0, 0, 0, 60, 250, 30, from(-60, 30),
                      is(-1), is(1), any(), any(), is(0), is(0), 0},
        BehaviourCase{"rock_colours_turn_at_23", TYPE_ROCK, 1, 100, 100, 0, 40, 0, 22, 1, 60, 250, 2, is(0), is(40),
                      is(0), is(22), is(-1), is(0), is(0), 0},
        BehaviourCase{"rock_colours_turn_at_0", TYPE_ROCK, 1, 100, 100, 0, 40, 0, 1, -1, 60, 250, 1, is(0), is(40),
                      is(0), is(0), is(1), is(0), is(0), 0}),
    [](const auto& param) { return std::string(param.param.name); });

// Three colour rules over sixteen frames. The diver alternates in pairs of frames: at 1001 and
// 1002 it is 225, at 1003 and 1004 it is 250. The bonus ship shows 70 in the first two of every
// eight frames and 255 in the other six.
TEST_F(EnemiesTest, ColoursOfDiversRocksAndTheBonusShip) {
  spawn(Pool::ENEMY, 0, 1, 0, 0, 1);
  g().enemies[0].record.aux[0] = 1;
  spawn(Pool::ENEMY, 1, TYPE_BONUS_SHIP, 0, 0, 1);
  spawn(Pool::ROCK, 0, TYPE_ROCK, 2);
  // All three are held still so that none leaves the field during the loop. The speeds are cleared
  // after the spawns, which set them.
  for (Entity& e : g().enemies) e.record.vx = e.record.vy = 0;
  g().rocks[0].record.vy = 0;
  g().enemies[1].record.y = 200 * 16;
  s().deathTimer = 1;
  for (uint32_t f = 1000; f < 1016; ++f) {
    g().frame = f;
    updateEnemies(g(), player());
    EXPECT_EQ(enemyFigure(0).colour, ((f + 1) & 2) ? 225 : 250) << f;
    EXPECT_EQ(enemyFigure(1).colour, f % 8 < 2 ? 70 : 255) << f;
  }
  // The colour climbs one step for every four counts of the cycle and stays at the fifth. Started
  // at 2, the rock is at 18 after sixteen updates: 18 / 4 + 1 = 5, and 5 * 43 + 40 = 255.
  const int32_t k = std::min(g().rocks[0].record.aux[0] / 4 + 1, 5);
  EXPECT_EQ(rockFigure(0).colour, k * 43 + 40);
}

// Over 600 frames the boss must swing well to both sides, left of 60 and right of 130, yet stay
// between 0 and 200. The height is checked on every frame, because a bob out of its band could be
// over again by the end.
TEST_F(EnemiesTest, TheBossPullsItselfBackTowardTheMiddle) {
  g().director.bossPhase = 1;
  spawn(Pool::BOSS, 0, TYPE_BOSS, 0, 0, 1);
  g().boss.record.y = 55 * 16;
  int32_t left = INT32_MAX, right = INT32_MIN;
  s().deathTimer = 1;
  for (int32_t f = 0; f < 600; ++f) {
    ++g().frame;
    updateEnemies(g(), player());
    left = std::min(left, g().boss.record.x >> 4);
    right = std::max(right, g().boss.record.x >> 4);
    ASSERT_GE(g().boss.record.y >> 4, 49);
    ASSERT_LE(g().boss.record.y >> 4, 57);
  }
  EXPECT_LT(left, 60);
  EXPECT_GT(right, 130);
  EXPECT_GT(left, 0);
  EXPECT_LT(right, 200);
}

// --- stragglers, formation types, escalation ---

TEST_F(EnemiesTest, StragglersComeInBurstsWhileTheBossWaits) {
  // With e = 20 stragglers are enabled. The test then sets the timer to 1 before each step, so
  // that every frame it plays is one in which a straggler would be due.
  s().escalation = 19;  // e = 20
  emptyField();
  Director& d = g().director;
  s().enemiesUntilBoss = 0;
  frame();
  ASSERT_EQ(mapMode(g()), 2);
  d.stragglerTimer = 1;
  d.stragglerBurst = 2;
  frame();
  EXPECT_EQ(visibleOfType(1), 0) << "not while the map still runs";
  // Stopping the map is the only change besides the timer, so the straggler that comes now shows
  // that the map was what held it back.
  g().map.mode = 0;
  d.stragglerTimer = 1;
  frame();
  ASSERT_EQ(visibleOfType(1), 1);
  for (int32_t i : visibleEnemies()) EXPECT_TRUE(g().enemies[i].record.flags & RECORD_NO_PARALLAX);
  EXPECT_EQ(d.stragglerBurst, 1);
  EXPECT_EQ(d.stragglerTimer % 2, 0) << "twice the spawn's delay";
  EXPECT_GE(d.stragglerTimer, 2 * 2);
  EXPECT_LT(d.stragglerTimer, 2 * 19);
  d.stragglerTimer = 1;
  frame();
  EXPECT_EQ(visibleOfType(1), 2);
  // The burst is over: a new one later.
  EXPECT_GE(d.stragglerBurst, 3);
  EXPECT_LT(d.stragglerBurst, 50);
  EXPECT_GE(d.stragglerTimer, 30);
  // The divisor for e = 20 is (20 - 8) / 2 = 6, so the pause between bursts stays below 30 + 1200
  // - 30 = 1200 frames.
  EXPECT_LT(d.stragglerTimer, 30 + 7200 / 6 - 30);
  // A refused straggler ends its burst.
  d.formationFirst = 1;
  // The director now takes type 1 for a repeated formation type and refuses it. The count of
  // divers stays at two, and the timer must hold a long pause again instead of trying on the next
  // frame.
  d.lastSpawnedType = 1;
  d.stragglerBurst = 10;
  d.stragglerTimer = 1;
  frame();
  EXPECT_EQ(visibleOfType(1), 2);
  EXPECT_LT(d.stragglerBurst, 50);
  EXPECT_GE(d.stragglerTimer, 30);
  // None once the boss is destroyed.
  s().stageRunning = 0;
  d.stragglerTimer = 1;
  // The timer is not even counted down: after ten frames it still holds the 1 written above.
  for (int32_t f = 0; f < 10; ++f) frame();
  EXPECT_EQ(d.stragglerTimer, 1);
}

// Each startStage draws a formation. While type2Allowed is 0 type 2 must never be drawn; once it
// is 1, the first draw of type 2 uses it up, so 300 more draws contain it exactly once.
TEST_F(EnemiesTest, FormationTypeTwoComesOnlyWhenAllowedAndOnce) {
  Director& d = g().director;
  int32_t twos = 0;
  d.type2Allowed = 0;
  for (int32_t k = 0; k < 300; ++k) {
    startStage(g(), 0);
    twos += d.formationType == 2 ? 1 : 0;
  }
  EXPECT_EQ(twos, 0);
  d.type2Allowed = 1;
  for (int32_t k = 0; k < 300; ++k) {
    startStage(g(), 0);
    twos += d.formationType == 2 ? 1 : 0;
  }
  EXPECT_EQ(twos, 1);
  EXPECT_EQ(d.type2Allowed, 0);
  // An odd effective level allows it once more.
  s().level = 3;
  updateDirector(g(), player());
  // The update that allows type 2 again may also draw a formation at once. If that happens to be
  // type 2, the permission is already spent, so the expected value depends on the type now
  // waiting.
  EXPECT_EQ(d.type2Allowed, d.formationType == 2 ? 0 : 1);
}

// The pairs are the smallest and largest size of each type, both of which can be drawn. The many
// draws are there to meet both ends for every type, including type 2 with its 131 sizes from 20 to
// 150.
TEST_F(EnemiesTest, FormationSizesFollowTheTable) {
  const int32_t sizes[12][2] = {{10, 60}, {3, 50}, {20, 150}, {5, 30}, {10, 40}, {2, 30},
                                {5, 20},  {3, 18}, {4, 20},   {1, 5},  {7, 20},  {1, 12}};
  Director& d = g().director;
  int32_t smallest[12], largest[12];
  std::fill(std::begin(smallest), std::end(smallest), INT32_MAX);
  std::fill(std::begin(largest), std::end(largest), INT32_MIN);
  for (int32_t k = 0; k < 30000; ++k) {
    // Drawing type 2 clears the permission, so it is granted again before each draw. Otherwise
    // that type would appear only once and its two extremes could not be found.
    d.type2Allowed = 1;
    startStage(g(), 0);
    smallest[d.formationType] = std::min(smallest[d.formationType], d.formationLeft);
    largest[d.formationType] = std::max(largest[d.formationType], d.formationLeft);
  }
  for (int32_t type = 0; type < 12; ++type) {
    EXPECT_EQ(smallest[type], sizes[type][0]) << type;
    EXPECT_EQ(largest[type], sizes[type][1]) << type;
  }
}

// The first rise takes 5800 frames and each later one 2900, so the run of 11600 frames ends
// exactly on the third: 5800, 8700, 11600.
TEST_F(EnemiesTest, EscalationRisesAfter5800FramesThenEvery2900) {
  Director& d = g().director;
  startStage(g(), 0);
  d.formationsEnabled = 0;
  d.lastLevel = s().level;
  // Recording the current level and effective level as already seen keeps the update from deriving
  // the level rules again, which would switch the formations back on. A rise changes the effective
  // level, so this is repeated inside the loop.
  d.lastEffective = effectiveLevel(s());
  std::vector<int32_t> rises;
  for (int32_t f = 1; f <= 5800 + 2 * 2900; ++f) {
    const int32_t before = s().escalation;
    ++g().frame;
    updateDirector(g(), player());
    d.lastEffective = effectiveLevel(s());
    if (s().escalation > before) rises.push_back(f);
  }
  EXPECT_EQ(rises, (std::vector<int32_t>{5800, 8700, 11600}));
  // In the boss phase the timer winds back up on odd frames, to 5800 at most.
  s().enemiesUntilBoss = 0;
  d.escalationTimer = 5790;
  // Forty frames hold 20 odd ones. From 5790 that would reach 5810, so the result also shows the
  // cap at 5800. The escalation must not have moved during this phase.
  for (int32_t f = 0; f < 40; ++f) {
    ++g().frame;
    updateDirector(g(), player());
  }
  EXPECT_EQ(d.escalationTimer, 5800);
  EXPECT_EQ(s().escalation, 3);
}

TEST_F(EnemiesTest, RocksComeByTheirTimerAndRetryWhenAllAreOut) {
  s().level = 3;  // rocks
  emptyField();
  Director& d = g().director;
  updateDirector(g(), player());
  ASSERT_EQ(d.rocksNormal, 1);
  d.rockTimer = 1;
  frame();
  ASSERT_TRUE(rockFigure(0).shown);
  EXPECT_EQ(g().rocks[0].record.aux[0], 0 + 1) << "its pool number, then a step of its colour cycle";
  EXPECT_FALSE(g().rocks[0].record.flags & RECORD_NO_PARALLAX);
  EXPECT_GE(d.rockTimer, 10);
  EXPECT_LT(d.rockTimer, 40);
  d.rockTimer = 1;
  frame();
  EXPECT_EQ(g().rocks[1].record.aux[0], 1 + 1);
  // Every rock out: nothing until one is free, then at once.
  for (int32_t i = 0; i < ROCK_COUNT; ++i) {
    rockFigure(i).shown = true;
    g().rocks[i].record.vy = 0;
    g().rocks[i].record.y = 100 * 16;
  }
  d.rockTimer = 1;
  frame();
  frame();
  // The timer stays expired instead of being drawn anew, so the director tries again on each
  // frame. As soon as slot 5 is free the next frame fills it, and only then is a new wait drawn.
  EXPECT_LE(d.rockTimer, 0);
  rockFigure(5).shown = false;
  frame();
  EXPECT_TRUE(rockFigure(5).shown);
  EXPECT_EQ(g().rocks[5].record.aux[0], 5 + 1);
  EXPECT_GE(d.rockTimer, 10);
}

// --- hit tests ---

enum class Other { ENEMY, ROCK, BOSS, BULLET, ITEM };

// The offset is measured between the two sprites' corners, not their centres, so a larger sprite
// reaches further on the negative side. A deathTimer of 40 stands for a player who is already
// exploding.
struct HitCase {
  const char* name;
  Other other;
  int32_t dx, dy;  // the other sprite's corner minus the player's
  int32_t deathTimer;
  bool hit;
};

class HitTest : public EnemiesTest, public ::testing::WithParamInterface<HitCase> {};

// One object is put at the given offset, both updates run once, and the player's deathTimer tells
// whether it was hit: a hit sets it from 0 to 90.
TEST_P(HitTest, ThePlayerIsHitByBodiesAndBulletsWithinTheirReach) {
  const HitCase& c = GetParam();
  placePlayer(g(), 112, 200);
  s().deathTimer = c.deathTimer;
  const int32_t x = player().x + c.dx, y = player().y + c.dy;
  // Nothing may move the object before the hit test. Speed and fire are cleared, and without
  // parallax the sprite lands exactly on the record's pixel position.
  auto place = [&](EnemyRecord& r) {
    r.x = x * 16;
    r.y = y * 16;
    r.vx = r.vy = 0;
    r.fireMax = r.fireTimer = 0;
    r.flags |= RECORD_NO_PARALLAX;
  };
  Figure* other = nullptr;
  switch (c.other) {
    case Other::ENEMY:
      spawn(Pool::ENEMY, 0, 0);
      place(g().enemies[0].record);
      other = &enemyFigure(0);
      break;
    case Other::ROCK:
      spawn(Pool::ROCK, 0, TYPE_ROCK, 5);
      place(g().rocks[0].record);
      other = &rockFigure(0);
      break;
    case Other::BOSS:
      spawn(Pool::BOSS, 0, TYPE_BOSS);
      place(g().boss.record);
      // State 1 is the boss after its arrival. In state 0 it would still be flying in, and that
      // stage sets its speeds by its own rules.
      g().boss.record.state = 1;
      other = &bossFigure();
      break;
    case Other::BULLET:
    case Other::ITEM:
      other = &bulletFigure(0);
      other->shown = true;
      // Bullets and items share one pool and are told apart by the glyph alone. This item glyph
      // raises the shot power by one, which the check for items below uses.
      other->glyph = c.other == Other::ITEM ? 78 : GLYPH_BULLET;
      g().bullets[0].record = EnemyRecord{};
      g().bullets[0].record.x = x * 16;
      g().bullets[0].record.y = y * 16;
      break;
  }
  const uint32_t score = s().score;
  updateEnemies(g(), player());
  updateBullets(g(), player());
  // Confirms that the update left the object at the tested offset. If it had drifted by a pixel, a
  // case at the edge of a reach would be testing something else.
  ASSERT_EQ(other->x - player().x, c.dx);
  ASSERT_EQ(other->y - player().y, c.dy);
  const bool playerHit = c.deathTimer == 0 && s().deathTimer == 90;
  switch (c.other) {
    case Other::ENEMY:
      EXPECT_EQ(playerHit, c.hit);
      EXPECT_EQ(other->glyph == GLYPH_EXPLOSION, c.hit) << "the enemy explodes with the player";
      EXPECT_EQ(s().score - score, c.hit ? 5u : 0u);
      break;
    case Other::ROCK:
    case Other::BOSS:
      EXPECT_EQ(playerHit, c.hit);
      EXPECT_NE(other->glyph, GLYPH_EXPLOSION);
      break;
    case Other::BULLET:
      EXPECT_EQ(playerHit, c.hit);
      EXPECT_TRUE(other->shown) << "a bullet that hits stays";
      break;
    case Other::ITEM:
      EXPECT_FALSE(playerHit);
      EXPECT_EQ(!other->shown, c.hit);
      EXPECT_EQ(s().shotPower, c.hit ? 2 : 1);
      break;
  }
}

// Every reach is tested at its last hit and its first miss. Enemies hit from -11 to 11, rocks from
// -15 to 11, the boss from -28 to 10, bullets from -7 to 11. The diagonal cases show that both
// axes may be at their limit together, the misses that one axis out of reach is enough.
INSTANTIATE_TEST_SUITE_P(
    Reaches, HitTest,
    ::testing::Values(HitCase{"enemy_11", Other::ENEMY, 11, -11, 0, true},
                      HitCase{"enemy_minus_11", Other::ENEMY, -11, 11, 0, true},
                      HitCase{"enemy_12", Other::ENEMY, 12, 0, 0, false},
                      HitCase{"enemy_minus_12", Other::ENEMY, 0, -12, 0, false},
                      HitCase{"enemy_while_exploding", Other::ENEMY, 0, 0, 40, false},
                      HitCase{"rock_11", Other::ROCK, 11, 11, 0, true},
                      HitCase{"rock_12", Other::ROCK, 12, 0, 0, false},
                      HitCase{"rock_minus_15", Other::ROCK, -15, -15, 0, true},
                      HitCase{"rock_minus_16", Other::ROCK, 0, -16, 0, false},
                      HitCase{"rock_while_exploding", Other::ROCK, 0, 0, 40, false},
                      HitCase{"boss_10", Other::BOSS, 10, 10, 0, true},
                      HitCase{"boss_11", Other::BOSS, 11, 0, 0, false},
                      HitCase{"boss_minus_28", Other::BOSS, -28, -28, 0, true},
                      HitCase{"boss_minus_29", Other::BOSS, 0, -29, 0, false},
                      HitCase{"bullet_11", Other::BULLET, 11, 11, 0, true},
                      HitCase{"bullet_12", Other::BULLET, 12, 0, 0, false},
                      HitCase{"bullet_minus_7", Other::BULLET, -7, -7, 0, true},
                      HitCase{"bullet_minus_8", Other::BULLET, 0, -8, 0, false},
                      HitCase{"bullet_while_exploding", Other::BULLET, 0, 0, 40, false},
                      HitCase{"item_11", Other::ITEM, 11, -7, 0, true},
                      HitCase{"item_12", Other::ITEM, 12, 0, 0, false},
                      HitCase{"item_while_exploding", Other::ITEM, 0, 0, 40, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The same position is tried with a bullet and then with an enemy. The bullet is taken off the
// screen and the player lives; the enemy's body still starts the player's explosion with a timer
// of 90.
TEST_F(EnemiesTest, CalmModeAbsorbsBulletsButNotBodies) {
  s().calmMode = 1;
  Figure& bullet = bulletFigure(0);
  bullet.shown = true;
  bullet.glyph = GLYPH_BULLET;
  g().bullets[0].record = EnemyRecord{};
  g().bullets[0].record.x = player().x * 16;
  g().bullets[0].record.y = player().y * 16;
  updateBullets(g(), player());
  EXPECT_FALSE(bullet.shown);
  EXPECT_EQ(s().deathTimer, 0);
  spawn(Pool::ENEMY, 0, 0, 0, 0, 1);
  g().enemies[0].record.x = player().x * 16;
  g().enemies[0].record.y = player().y * 16;
  g().enemies[0].record.vy = 0;
  updateEnemies(g(), player());
  EXPECT_EQ(s().deathTimer, 90);
}

// The collision goes by the glyph on the sprite, not by the type in the record. A type 0 enemy
// that shows the rock glyph therefore behaves as a rock: the player is hit, while the enemy
// neither explodes nor scores.
TEST_F(EnemiesTest, AnEnemyShowingTheRockGlyphHitsThePlayerUnharmed) {
  spawn(Pool::ENEMY, 0, 0, 0, 0, 1);
  EnemyRecord& r = g().enemies[0].record;
  r.x = player().x * 16;
  r.y = player().y * 16;
  r.vy = 0;
  enemyFigure(0).glyph = GLYPH_ROCK;
  updateEnemies(g(), player());
  EXPECT_EQ(s().deathTimer, 90);
  EXPECT_EQ(enemyFigure(0).glyph, GLYPH_ROCK);
  EXPECT_EQ(s().score, 0u);
}

// --- shots against enemies, rocks and the boss ---

TEST_F(EnemiesTest, AShotHitsEveryEnemyInReachAndFlashesThoseStillStanding) {
  spawn(Pool::ENEMY, 0, TYPE_ESCORT, 0, 0, 1);
  spawn(Pool::ENEMY, 1, TYPE_ESCORT, 0, 0, 1);
  // Four pixels apart, both escorts are within reach of one shot. The overlap remains for the rest
  // of the test, so each later shot also counts for both.
  enemyFigure(1).x = static_cast<int16_t>(enemyFigure(0).x + 4);
  enemyFigure(1).y = enemyFigure(0).y;
  s().enemiesUntilBoss = 100;
  Figure& shot = shotAt(0, enemyFigure(0));
  EXPECT_TRUE(shotHitsEnemies(g(), shot));
  EXPECT_FALSE(shot.shown);
  for (int32_t i : {0, 1}) {
    EXPECT_EQ(enemyFigure(i).glyph, GLYPH_HIT_FLASH);
    EXPECT_EQ(g().enemies[i].record.hitPoints, 3);
  }
  // A hit that leaves an enemy standing takes one point off the strength, here once for each of
  // the two escorts.
  EXPECT_EQ(s().enemiesUntilBoss, 98);
  // The flash lasts 12 frames.
  for (Entity& e : g().enemies) e.record.vy = 0;
  s().deathTimer = 1;
  for (int32_t k = 0; k < 11; ++k) updateEnemies(g(), player());
  EXPECT_EQ(enemyFigure(0).glyph, GLYPH_HIT_FLASH);
  updateEnemies(g(), player());
  EXPECT_EQ(enemyFigure(0).glyph, 192);
  // Four hits in all destroy an escort for 7 points.
  for (int32_t k = 0; k < 3; ++k) shotHitsEnemies(g(), shotAt(0, enemyFigure(0)));
  EXPECT_EQ(enemyFigure(0).glyph, GLYPH_EXPLOSION);
  // The three shots aimed at the first escort also finished the second, which overlaps it. That
  // makes 2 * 7 = 14 points and a chain of 2.
  EXPECT_EQ(s().score, 14u);
  EXPECT_EQ(s().chain, 2);
  // An exploding enemy lets shots through.
  shotFigure(0).shown = true;
  // The second escort is taken away so that the result below depends on the exploding one alone.
  enemyFigure(1).shown = false;
  EXPECT_FALSE(shotHitsEnemies(g(), shotFigure(0)));
  EXPECT_TRUE(shotFigure(0).shown);
}

TEST_F(EnemiesTest, TheFormationTypesScoreTheirPoints) {
  const uint32_t points[12] = {5, 4, 3, 6, 12, 10, 9, 8, 7, 15, 5, 20};
  // At this level every formation type still falls to a single shot. Their points are not raised
  // by the level, so the table can be compared directly.
  s().level = 20;
  for (int32_t type = 0; type < 12; ++type) {
    g().director.formationFirst = 0;
    spawn(Pool::ENEMY, 0, type, 0, 0, 1);
    const uint32_t score = s().score;
    ASSERT_TRUE(shotHitsEnemies(g(), shotAt(0, enemyFigure(0))));
    EXPECT_EQ(enemyFigure(0).glyph, GLYPH_EXPLOSION) << type;
    EXPECT_EQ(s().score - score, points[type]) << type;
    EXPECT_EQ(g().enemies[0].record.effectTimer, type == 1 ? 8 : 16) << "divers burst quickly";
  }
}

class RockTest : public EnemiesTest, public ::testing::WithParamInterface<int32_t> {};

// The number of hits is drawn at the spawn, so forty seeds are played and the fewest and most are
// kept. The limits 48 and 63 must hold for all of them, and a spread of at least 8 shows that the
// number really varies. Calm mode must make no difference.
TEST_P(RockTest, ARockTakesFortyEightToSixtyThreeHitsForAThousandPoints) {
  s().calmMode = GetParam();
  int32_t fewest = INT32_MAX, most = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    seedRandom(g().random, seed);
    spawn(Pool::ROCK, 0, TYPE_ROCK, 5);
    s().enemiesUntilBoss = 200;
    const uint32_t score = s().score;
    const int32_t chain = s().chain;
    int32_t hits = 0;
    while (rockFigure(0).glyph != GLYPH_EXPLOSION && hits < 100) {
      // The shot is placed anew each time because a hit takes it off the screen.
      ASSERT_TRUE(shotHitsEnemies(g(), shotAt(0, rockFigure(0))));
      ++hits;
      if (rockFigure(0).glyph != GLYPH_EXPLOSION) {
        EXPECT_EQ(g().rocks[0].record.aux[0], 23) << "its colours start again from the top";
        EXPECT_EQ(g().rocks[0].record.aux[1], -1);
        EXPECT_EQ(s().score, score);
      }
    }
    EXPECT_EQ(s().score - score, 1000u);
    EXPECT_EQ(s().chain - chain, 1);
    // Every hit that leaves the rock standing takes one off the strength, the destroying one does
    // not: 50 hits leave 200 - 49 = 151.
    EXPECT_EQ(s().enemiesUntilBoss, 200 - (hits - 1));
    fewest = std::min(fewest, hits);
    most = std::max(most, hits);
    // Exploding, it still takes shots, as a hit that leaves it standing: a point of the
    // strength, no second explosion, no points, no chain.
    g().rocks[0].record.effectTimer = 5;
    Figure& shot = shotAt(0, rockFigure(0));
    EXPECT_TRUE(shotHitsEnemies(g(), shot));
    EXPECT_FALSE(shot.shown) << "the explosion takes the shot";
    EXPECT_EQ(s().score - score, 1000u);
    EXPECT_EQ(s().chain - chain, 1);
    EXPECT_EQ(s().enemiesUntilBoss, 200 - hits);
    EXPECT_EQ(rockFigure(0).glyph, GLYPH_EXPLOSION);
    EXPECT_EQ(g().rocks[0].record.effectTimer, 5);
  }
  EXPECT_GE(fewest, 48);
  EXPECT_LE(most, 63);
  EXPECT_GE(most - fewest, 8);
}

INSTANTIATE_TEST_SUITE_P(CalmOrNot, RockTest, ::testing::Values(0, 1),
                         [](const auto& p) { return std::string(p.param ? "calm" : "not_calm"); });

struct BossCase {
  int32_t power, level, multiplier, calm;
  int32_t hits;  // to destroy it, 0 never
  uint32_t points;
};

class BossHitTest : public EnemiesTest, public ::testing::WithParamInterface<BossCase> {};

// The boss has ten hit points for each step of shot power: power 3 takes 30 hits. The points are
// 100 times level times multiplier, so level 7 with multiplier 2 gives 1400. In calm mode the boss
// is never destroyed, and the loop ends at its cap of 60.
TEST_P(BossHitTest, TheBossTakesTenHitsPerPowerAndEndsTheStage) {
  const BossCase& c = GetParam();
  // The power has to be set before the spawn, because the boss takes its hit points from it there
  // and does not change them afterwards.
  s().shotPower = c.power;
  s().level = c.level;
  s().multiplier = c.multiplier;
  s().calmMode = c.calm;
  spawn(Pool::BOSS, 0, TYPE_BOSS, 0, 0, 1);
  Figure& boss = bossFigure();
  // Shots pass the boss outside the boss phase.
  EXPECT_FALSE(shotHitsEnemies(g(), shotAt(0, boss)));
  g().director.bossPhase = 1;
  int32_t hits = 0;
  while (boss.glyph != GLYPH_EXPLOSION && hits < 60) {
    shotFigure(0).shown = false;
    ASSERT_TRUE(shotHitsEnemies(g(), shotAt(0, boss)));
    ++hits;
    if (boss.glyph != GLYPH_EXPLOSION) {
      EXPECT_TRUE(g().boss.record.flags & RECORD_FLASHING);
    }
  }
  if (c.hits == 0) {
    EXPECT_EQ(hits, 60);
    EXPECT_EQ(s().stageRunning, 1);
    return;
  }
  EXPECT_EQ(hits, c.hits);
  // Destroying the boss is what ends the stage. The early return above covers the calm case, where
  // the stage must still be running.
  EXPECT_EQ(s().stageRunning, 0);
  EXPECT_EQ(s().score, c.points);
  EXPECT_EQ(g().boss.record.effectTimer, 90);
}

INSTANTIATE_TEST_SUITE_P(Bosses, BossHitTest,
                         ::testing::Values(BossCase{1, 1, 1, 0, 10, 100}, BossCase{3, 7, 2, 0, 30, 1400},
                                           BossCase{2, 4, 1, 1, 0, 0}),
                         [](const auto& p) {
                           return "power_" + test::numberName(p.param.power) + "_level_" + test::numberName(p.param.level) +
                                  (p.param.calm ? "_calm" : "");
                         });

// --- the fortress ---

class FortressTest : public EnemiesTest {
 public:
  // The eight parts on enemies 0 to 7, as the warning's counter reaches 250.
  void spawnFortress() {
    // Sets the director as it stands when a fortress arrives, without playing the 250 frames of
    // warning. Part n goes into enemy slot n, which is what lets part() and the tests address the
    // parts by number.
    g().director.fortressWarning = 1;
    g().director.warningCounter = 250;
    for (int32_t part = 0; part < 8; ++part) spawn(Pool::ENEMY, part, TYPE_FORTRESS, part);
  }
  EnemyRecord& part(int32_t p) { return g().enemies[p].record; }
};

// Plays the whole life of a fortress and checks the frames at which its stages change. aux[1]
// holds each part's age and grows by one a frame, so the loop variable and the core's age must
// agree throughout.
TEST_F(FortressTest, ThePartsFollowTheirAgeSchedule) {
  emptyField();
  spawnFortress();
  const int32_t stay = g().director.fortressStay;
  const int32_t escalation = s().escalation;
  // The stay must outlast the last scheduled stage, or the checks inside the loop would never be
  // reached.
  ASSERT_GT(stay, 274);
  for (int32_t age = 1; age <= stay + 1; ++age) {
    frame();
    ASSERT_EQ(part(0).aux[1], age);
    const EnemyRecord& core = part(0);
    switch (age) {
      case 140:
        // The bitwise or is zero only if both speeds are zero, so one comparison covers both axes.
        // By this age the flight in is over and all parts rest.
        for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(part(p).vx | part(p).vy, 0) << p;
        break;
      case 160:
        // From here the core can be worn down: its 255 hit points become 24. The vertical parts 3,
        // 4 and 5 start to close in while the others still wait.
        EXPECT_EQ(core.hitPoints, 24);
        EXPECT_EQ(enemyFigure(0).colour, 220);
        EXPECT_EQ(part(3).vy, 16);
        EXPECT_EQ(part(4).vy, -32);
        EXPECT_EQ(part(5).vy, -32);
        for (int32_t p = 1; p < 8; ++p) EXPECT_EQ(enemyFigure(p).colour, 0) << p;
        break;
      case 161:
        for (int32_t p = 1; p < 8; ++p) EXPECT_EQ(enemyFigure(p).colour, 255) << p;
        break;
      case 166:
        EXPECT_EQ(enemyFigure(0).colour, 220 + 3 * 7);
        for (int32_t p = 1; p < 8; ++p) EXPECT_EQ(enemyFigure(p).colour, 253) << p;
        break;
      case 236:
        // Glyph 0 together with aux[3] = 1 is the hidden core. The vertical parts have arrived and
        // the side parts now move in, two pixels a frame from either side.
        EXPECT_EQ(enemyFigure(0).glyph, 0);
        EXPECT_EQ(core.aux[3], 1);
        EXPECT_EQ(part(1).vx, 32);
        EXPECT_EQ(part(2).vx, 32);
        EXPECT_EQ(part(6).vx, -32);
        EXPECT_EQ(part(7).vx, -32);
        for (int32_t p : {3, 4, 5}) EXPECT_EQ(part(p).vy, 0) << p;
        break;
      case 273:
        for (int32_t p = 0; p < 8; ++p) {
          // The fortress is complete: everything stands still, all parts drop to 24 hit points,
          // and only parts 2 and 7 are given a fire window.
          EXPECT_EQ(part(p).vx | part(p).vy, 0) << p;
          EXPECT_EQ(part(p).hitPoints, 24) << p;
          const bool fires = p == 2 || p == 7;
          EXPECT_EQ(part(p).fireMin, fires ? 56 : 0) << p;
          EXPECT_EQ(part(p).fireMax, fires ? 142 : 0) << p;
        }
        break;
      default:
        break;
    }
    // The stay counts from the fortress's first frame, as its age does.
    if (age > 274 && age <= stay) {
      for (int32_t p = 0; p < 8; ++p) {
        // Once complete the fortress moves only sideways, at one pixel a frame or not at all, as
        // its parts steer after the player.
        EXPECT_TRUE(part(p).vx == -16 || part(p).vx == 0 || part(p).vx == 16) << p;
        EXPECT_EQ(part(p).vy, 0) << p;
      }
      EXPECT_EQ(g().director.fortressWarning, 1);
    }
  }
  // After its stay the fortress flies off and leaves the game harder.
  for (int32_t p = 0; p < 8; ++p) {
    EXPECT_EQ(part(p).vy, -32) << p;
    EXPECT_EQ(part(p).vx, 0) << p;
  }
  EXPECT_EQ(g().director.fortressWarning, 0);
  EXPECT_EQ(s().escalation, escalation + 1);
}

// With too few enemies free at the warning's 250th frame the last parts are refused, part 7 (the
// one that ends the fortress) among them; the fortress must still end, or the warning would block
// the formations for good.
TEST_F(FortressTest, AFortressWithPartsMissingStillEnds) {
  // The pool has 48 enemies, so the number alive decides how many parts find a slot: 40 leave room
  // for all 8, 41 for 7, 46 for 2 and 48 for none.
  struct Case {
    int32_t alive;  // enemies on screen when the counter reaches 250
    int32_t parts;
    int32_t escalationAdded;
  };
  for (Case c : {Case{40, 8, 1}, Case{41, 7, 1}, Case{46, 2, 1}, Case{48, 0, 0}}) {
    SetUp();
    s().escalation = 12;  // formations whatever the rocks
    emptyField();
    updateDirector(g(), player());
    Director& d = g().director;
    // One frame before the arrival, so the next step is the 250th of the warning and the director
    // itself tries to place the parts.
    d.fortressWarning = 1;
    d.warningCounter = 249;
    for (int32_t i = 0; i < c.alive; ++i) {
      spawn(Pool::ENEMY, i, 0);
      enemyFigure(i).shown = true;
    }
    const int32_t escalation = s().escalation;
    frame();
    ASSERT_EQ(visibleOfType(TYPE_FORTRESS), c.parts) << c.alive << " alive";
    if (c.parts == 0) {
      EXPECT_EQ(d.fortressWarning, 0) << "no fortress came: nothing to wait for";
      EXPECT_EQ(s().escalation, escalation);
      continue;
    }
    // The length of the stay must have been drawn even in the cases where part 7 was refused, or
    // the remaining parts would not know when to leave.
    const int32_t stay = d.fortressStay;
    EXPECT_GE(stay, 500);
    EXPECT_LT(stay, 1800);
    // Starts at 1 because the frame that brought the parts has already been played. The end then
    // falls on stay + 1, the same frame as for a complete fortress.
    int32_t frames = 1;
    while (d.fortressWarning && frames < 2000) {
      frame();
      ++frames;
    }
    EXPECT_EQ(frames, stay + 1) << c.alive << " alive: the fortress leaves after its stay";
    EXPECT_EQ(s().escalation, escalation + c.escalationAdded) << c.alive << " alive";
    // The formations come again.
    ASSERT_TRUE([&] {
      // Looks for an enemy above the top edge whose aux[1] is 0. Parts of the leaving fortress can
      // be up there too, but their aux[1] holds their age, so they are not mistaken for a new
      // formation.
      for (int32_t f = 0; f < 300; ++f, frame())
        for (int32_t i : visibleEnemies())
          if (g().enemies[i].record.type >= 0 && g().enemies[i].record.aux[1] == 0 && enemyFigure(i).y < 0) return true;
      return false;
    }()) << c.alive << " alive";
  }
}

// A part compares the player's place, shifted by its drift, with its own. Differences from -4 to 4
// leave it at rest, and from 5 on it moves one pixel a frame, which keeps it from trembling around
// the target.
TEST_F(FortressTest, ThePartsSteerTowardThePlayer) {
  struct Case {
    int32_t d;  // player sprite x + 1 - part x + drift
    int32_t vx;
  };
  spawnFortress();
  g().director.fortressStay = 1000;
  for (Case c : {Case{-5, -16}, Case{-4, 0}, Case{4, 0}, Case{5, 16}}) {
    EnemyRecord& r = part(6);  // drift 12
    // An age of 300 lies past the last stage of the schedule and within the stay of 1000 set
    // above, so the part is in its steering stage.
    r.aux[1] = 300;
    r.vx = r.vy = 0;
    // Solves the formula beside d for the player's position, with the drift of 12 put in: the part
    // then sees exactly the difference c.d.
    player().x = static_cast<int16_t>((r.x >> 4) - 1 - 12 + c.d);
    s().deathTimer = 1;
    updateEnemies(g(), player());
    EXPECT_EQ(r.vx, c.vx) << c.d;
  }
}

struct DamageCase {
  int32_t calm;
  int32_t hitPart;
  int32_t hitPartAfter;
  int32_t othersAfter;
};

class FortressDamageTest : public FortressTest, public ::testing::WithParamInterface<DamageCase> {};

// Damage is shared, so one shot lowers all eight parts and makes all of them flash. In calm mode
// the part that was struck keeps its 100 hit points while the others still fall to 99. No points
// are given as long as the fortress stands.
TEST_P(FortressDamageTest, AHitOnOnePartIsAHitOnAll) {
  spawnFortress();
  for (int32_t p = 0; p < 8; ++p) part(p).hitPoints = 100;
  s().calmMode = GetParam().calm;
  ASSERT_TRUE(shotHitsEnemies(g(), shotAt(0, enemyFigure(GetParam().hitPart))));
  for (int32_t p = 0; p < 8; ++p) {
    EXPECT_EQ(part(p).hitPoints, p == GetParam().hitPart ? GetParam().hitPartAfter : GetParam().othersAfter) << p;
    EXPECT_TRUE(part(p).flags & RECORD_FLASHING) << p;
  }
  EXPECT_EQ(s().score, 0u);
}

INSTANTIATE_TEST_SUITE_P(Hits, FortressDamageTest,
                         ::testing::Values(DamageCase{0, 6, 99, 99}, DamageCase{1, 6, 100, 99},
                                           DamageCase{0, 0, 99, 99}, DamageCase{1, 0, 100, 99}),
                         [](const auto& p) {
                           return std::string(p.param.calm ? "calm_" : "") + "part_" + test::numberName(p.param.hitPart);
                         });

struct CoreCase {
  int32_t power, multiplier;
  int32_t hitPart;
  int32_t bonus;
};

class FortressBonusTest : public FortressTest, public ::testing::WithParamInterface<CoreCase> {};

// With one hit point each, a single shot destroys all eight parts. The 200 points are multiplied;
// the core bonus is not, and it depends on the shot power: 50000 at power 1, 30000 at 2, 20000 at
// 3. A last shot on another part earns no core bonus.
TEST_P(FortressBonusTest, DestroyingTheFortressThroughTheCoreEarnsTheCoreBonus) {
  const CoreCase& c = GetParam();
  s().shotPower = c.power;
  s().multiplier = c.multiplier;
  spawnFortress();
  for (int32_t p = 0; p < 8; ++p) part(p).hitPoints = 1;
  const int32_t escalation = s().escalation;
  ASSERT_TRUE(shotHitsEnemies(g(), shotAt(0, enemyFigure(c.hitPart))));
  for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(enemyFigure(p).glyph, GLYPH_EXPLOSION) << p;
  EXPECT_EQ(s().score, static_cast<uint32_t>(200 * c.multiplier));
  EXPECT_EQ(s().bonusShown, c.bonus);
  EXPECT_EQ(s().pendingBonus, static_cast<uint32_t>(c.bonus));
  EXPECT_EQ(g().director.fortressWarning, 0);
  EXPECT_EQ(s().escalation, escalation) << "a destroyed fortress does not raise the escalation";
}

INSTANTIATE_TEST_SUITE_P(Shots, FortressBonusTest,
                         ::testing::Values(CoreCase{1, 1, 0, 50000}, CoreCase{2, 3, 0, 30000},
                                           CoreCase{3, 2, 0, 20000}, CoreCase{1, 2, 6, 0}),
                         [](const auto& p) {
                           return "power_" + test::numberName(p.param.power) + "_multiplier_" +
                                  test::numberName(p.param.multiplier) + "_part_" + test::numberName(p.param.hitPart);
                         });

// A core that is hidden when the fortress falls does not explode with the rest. It gets its glyph
// back and flies off upward at 96 sixteenths, six pixels a frame, flashing and with 255 hit
// points, while the other seven parts explode.
TEST_F(FortressTest, TheHiddenCoreShowsAgainAndFliesOff) {
  spawnFortress();
  for (int32_t p = 0; p < 8; ++p) part(p).hitPoints = 1;
  part(0).aux[3] = 1;
  enemyFigure(0).glyph = 0;
  fortressDamage(g(), 3, 1, false);
  EXPECT_EQ(enemyFigure(0).glyph, 193);
  EXPECT_NE(part(0).aux[3], 1) << "no longer hidden";
  EXPECT_EQ(part(0).vy, -96);
  EXPECT_EQ(part(0).hitPoints, 255);
  EXPECT_TRUE(part(0).flags & RECORD_FLASHING);
  EXPECT_EQ(part(0).effectTimer, 256);
  for (int32_t p = 1; p < 8; ++p) EXPECT_EQ(enemyFigure(p).glyph, GLYPH_EXPLOSION) << p;
}

TEST_F(FortressTest, AFortressDestroyedLateGivesItsCoreBonusOnce) {
  emptyField();
  s().multiplier = 2;
  spawnFortress();
  g().director.fortressStay = 1000;
  // Destroyed by a shot on another part while the core hides, shortly before the parts lock.
  while (part(0).aux[1] < 260) frame();
  ASSERT_EQ(part(0).aux[3], 1);
  for (int32_t p = 0; p < 8; ++p) part(p).hitPoints = 1;
  ASSERT_TRUE(shotHitsEnemies(g(), shotAt(0, enemyFigure(1))));
  ASSERT_EQ(enemyFigure(0).glyph, 193);
  EXPECT_EQ(s().bonusShown, 0);
  // The core that showed again flies off: it takes no part in the fortress's schedule.
  const uint32_t score = s().score;
  const uint32_t pending = s().pendingBonus;
  // The core is followed until it has left the field, with a cap of 400 frames. Its speed must
  // stay at -96 even past age 273, and it is shot at in every frame to show that neither points
  // nor a second bonus can be had from it.
  for (int32_t f = 0; f < 400 && (enemyFigure(0).shown); ++f) {
    frame();
    EXPECT_EQ(part(0).vy, -96);
    if (enemyFigure(0).shown) {
      shotFigure(0).shown = false;
      shotHitsEnemies(g(), shotAt(0, enemyFigure(0)));
    }
  }
  EXPECT_FALSE(enemyFigure(0).shown);
  EXPECT_EQ(s().pendingBonus, pending) << "no second core bonus";
  EXPECT_EQ(s().score, score);
}

// The collision goes through the same shared damage as a shot, only larger: 200 - 128 = 72 on all
// eight parts, not just on the one touched. The player is hit as by any other body.
TEST_F(FortressTest, TouchingAPartIsAHitOfOneHundredTwentyEight) {
  spawnFortress();
  for (int32_t p = 0; p < 8; ++p) part(p).hitPoints = 200;
  EnemyRecord& r = part(1);
  r.x = player().x * 16;
  r.y = player().y * 16;
  r.vx = 0;
  updateEnemies(g(), player());
  EXPECT_EQ(s().deathTimer, 90);
  for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(part(p).hitPoints, 72) << p;
}

}  // namespace
}  // namespace zev
