/*
 * Runs the game as a state machine: each call of advanceFlow handles the current screen once, and
 * the handler composes a picture and may choose the next screen. Star pictures with a frame count
 * separate the screens. A game is a chain of passes, one per life or stage: passBegins sets one
 * up, playFrame runs it until loopEnds is set, and passEnds does the accounting and starts another
 * pass or returns to the credit. The demo takes the same path with its own opening and end. What
 * one pass leaves for the next is held in g.flow and g.state.
 */
#include "game/game_flow.h"

#include <cstdlib>

#include "game/flow_steps.h"
#include "game/game_parts.h"
#include "graphics/bitmap.h"

namespace zev {

void hideFigures(Game& g) {
  g.player.figure.shown = false;
  for (Figure& f : g.player.shots) f.shown = false;
  for (Entity& e : g.enemies) e.figure.shown = false;
  for (Entity& e : g.rocks) e.figure.shown = false;
  for (Entity& e : g.bullets) e.figure.shown = false;
  g.boss.figure.shown = false;
  for (Figure& f : g.banners.glyphs) f.shown = false;
}

namespace flow {

void compose(Game& g, Picture picture, bool highlight) {
  g.picture = picture;
  g.hudHighlight = highlight;
  g.pictureFrame = g.frame;
}

namespace {

constexpr int32_t DEMO_LAST_FRAME = 2740;

// Shows the stars and names the screen that takes over afterwards. With frames = 3 the picture
// stands for this frame and the next two, and the third call of waited lets the new screen begin.
void showStars(Game& g, int32_t frames, Screen screen) {
  updateStarfield(g, nullptr, false);
  compose(g, Picture::STARS);
  g.flow.waitFrames = frames;
  g.flow.screen = screen;
}

// --- passes ---

void startPass(Game& g);
void playFrame(Game& g);
void enterCredit(Game& g);

void clearRecord(CharacterStats& stats) {
  stats = CharacterStats{};
  // Starts at the field's maximum so that the first finished game counts as the shortest.
  stats.playTimeShortest = 65535;
}

}  // namespace

// The two values of -1 tell passBegins to draw a new enemy count and a full time bonus instead of
// adjusting old ones.
void gameBegins(Game& g) {
  Flow& f = g.flow;
  GameState& s = g.state;
  f.startFrame = g.frame;
  f.gameOverPass = 0;
  s.enemiesUntilBoss = -1;
  s.stageTimeBonus = -1;
  s.itemBonus = 200;
  s.multiplier = 1;
  f.freshLife = 1;
  startPass(g);
}

namespace {

void startPass(Game& g) { showStars(g, 3, Screen::PASS_START); }

// Runs near the end of passBegins and overrides part of what that has set up. The seed has to be
// set here, after passBegins has seeded from the clock, or the recorded input would meet different
// random numbers.
void demoOpening(Game& g) {
  GameState& s = g.state;
  g.out->playback = Playback::START;
  seedRandom(g.random, g.res.demoSeed);
  s.lives = 1;
  s.level = 1;
  updateDirector(g, g.player.figure);
  enableEffects(g.audio, true);
  setMusicOn(g.audio, false);
  g.audio.demo = true;
  updateStarfield(g, nullptr, true);
  initEnemies(g, 0, 0);
  startStage(g, 90);
  initStageMap(g, 0);
  setMapMode(g, 4);
  setMapMode(g, 1);
  s.level = 2;
  // Starts beyond the banner limit of 240, as playFrame counts up to 241 before stageBanners
  // looks, so the demo shows no stage banner.
  s.stageFrame = 240;
  g.director.bonusShipAvailable = 0;
}

void passBegins(Game& g) {
  Flow& f = g.flow;
  GameState& s = g.state;
  // With no lives left the pass only shows the game over. Its deathTimer of 300 makes playFrame
  // call dying from the first frame, and the stage is not started anew.
  f.gameOverPass = s.lives < 1 ? 1 : 0;
  if (f.gameOverPass) {
    s.deathTimer = 300;
  } else {
    s.deathTimer = 0;
    hideFigures(g);
    startStage(g, f.freshLife ? 240 : 120);
  }
  if (!f.freshLife) {
    setMapMode(g, 2);
  } else if (s.lives >= 1) {
    setMapMode(g, 4);
    setMapMode(g, 1);
  }
  Figure& player = g.player.figure;
  player.glyph = static_cast<uint8_t>(f.gameOverPass ? GLYPH_EXPLOSION : s.character);
  player.colour = 255;
  player.shown = s.lives >= 1;
  stopAllEffects(g.audio);
  if (f.freshLife) enableEffects(g.audio, false);
  setMusicOn(g.audio, true);
  setSingleChannel(g.audio, false);
  g.audio.jingle = 0;

  s.chain = 0;
  s.bonusShown = 0;
  s.stageFrame = 0;
  s.clearTimer = 0;
  g.player.lastShotTime = g.frame;
  f.clearStarted = 0;
  f.clearWait = 0;

  if (s.lives >= 1) {
    // A negative count is replaced by a fresh one from 500 up, a count below 150 is raised to at
    // least 150, and other counts grow but stop at 750. For example, 400 left with a draw of 20
    // gives 500.
    if (s.enemiesUntilBoss < 0)
      s.enemiesUntilBoss = 500 + below(g, 100);
    else if (s.enemiesUntilBoss < 150)
      s.enemiesUntilBoss = 150 + below(g, 50);
    else {
      s.enemiesUntilBoss += 80 + below(g, 40);
      if (s.enemiesUntilBoss > 750) s.enemiesUntilBoss = 750;
    }
    // A new stage gets the full bonus, 10000 at level 1. Another pass at the same stage costs 1000
    // but never goes below 1000, so 1500 becomes 1000.
    if (s.stageTimeBonus < 0)
      s.stageTimeBonus = s.level * 500 + 9500;
    else
      s.stageTimeBonus = s.stageTimeBonus - 1000 < 1000 ? 1000 : s.stageTimeBonus - 1000;
    // Each fourth level, starting with 3, needs fewer enemies: half on levels 3, 7 and 11, three
    // quarters from level 15 on. A count of 600 becomes 300 or 450.
    if ((s.level & 3) == 3) s.enemiesUntilBoss = s.level < 12 ? s.enemiesUntilBoss / 2 : s.enemiesUntilBoss * 3 / 4;
  }

  if (f.gameOverPass)
    playSong(g.audio, SONG_GAME_OVER);
  else if (f.freshLife)
    playSong(g.audio, SONG_STAGE_START);
  else
    playSong(g.audio, stageSong(s));

  if (s.lives >= 1) seedRandom(g.random, static_cast<uint32_t>(g.controls.clockSeconds));
  if (s.demoMode) demoOpening(g);

  f.screen = Screen::PLAY;
  f.loopEnds = 0;
  // Lets the first playFrame skip its test for the end of the pass, so a pass presents at least
  // one frame.
  f.firstFrame = 1;
  playFrame(g);
}

void foldMax16(uint16_t& field, uint32_t value) {
  if (value > field) field = static_cast<uint16_t>(value);
}

// Reached after a lost life, a cleared stage, the end of the game-over pass or the end of the
// demo. A negative deathTimer marks the cases where a life is taken off. Going from 1 life to 0
// still leads to one more pass, the game over, and only a count below 0 ends the game.
void passEnds(Game& g) {
  Flow& f = g.flow;
  GameState& s = g.state;
  CharacterStats* stats = statsOf(g);
  // The scratch record takes the figures when no statistics are kept, so the code below needs no
  // null checks.
  if (!stats) stats = &g.scratchStats;
  enableEffects(g.audio, true);
  if (s.demoMode) s.lives = -1;
  if (s.deathTimer < 0) {
    s.calmMode = s.rapidMode = 0;
    s.shotPower = g.res.startPower;
    s.multiplier = 1;
    --s.lives;
    f.freshLife = 1;
    placePlayer(g, PLAYER_START_X, PLAYER_START_Y);
    // The playing time is booked when the last life goes, before the game-over pass, so the time
    // spent on that screen does not count. 7200 frames make 120 seconds.
    if (s.lives == 0) {
      const uint32_t seconds = (g.frame - f.startFrame) / 60;
      stats->playTimeTotal += seconds;
      if (seconds < stats->playTimeShortest) stats->playTimeShortest = static_cast<uint16_t>(seconds);
      foldMax16(stats->playTimeLongest, seconds);
    }
  } else {
    f.freshLife = 0;
    s.enemiesUntilBoss = -1;
  }
  // The lives test keeps the end of the game-over pass and of the demo from counting as a cleared
  // stage.
  if (!s.stageRunning && s.lives >= 0) {
    ++s.level;
    s.enemiesUntilBoss = -1;
    ++stats->cleared;
  }
  foldMax16(stats->trashedBest, static_cast<uint32_t>(s.chain));
  if (s.level > stats->levelBest) stats->levelBest = static_cast<int16_t>(s.level);
  const int32_t e = effectiveLevel(s);
  if (e > 0 && static_cast<uint32_t>(e) > stats->highestE) stats->highestE = static_cast<uint32_t>(e);
  // stageClear has already worked the multiplier into the bonus, so it is set to 1 while the
  // remainder is added and then put back.
  const int32_t multiplier = s.multiplier;
  s.multiplier = 1;
  addScore(g, s.pendingBonus);
  s.multiplier = multiplier;
  s.pendingBonus = 0;

  if (s.lives >= 0) {
    startPass(g);
    return;
  }
  if (!s.demoMode) {
    BackupData& backup = g.backup;
    // A hidden-mode level is entered as a negative number, level 12 as -12, which is why
    // recordFromRankings takes the absolute value.
    enterRankings(backup, s.score, static_cast<int16_t>(s.hiddenMode ? -s.level : s.level),
                  static_cast<uint8_t>(s.character));
    s.newScoreRank = backup.newScoreRank;
    s.newLevelRank = backup.newLevelRank;
    // Only a request: the flow itself writes no file.
    g.out->saveBackup = true;
  }
  g.out->playback = Playback::STOP;
  enterCredit(g);
}

// On a fresh life the lives banner stands through frame 114, the start banner from 115 to 239, and
// 240 clears it. Otherwise the start banner stands through frame 119 and 120 clears it. The limits
// equal the delays passBegins gives to startStage, and passing them turns on the effects that a
// fresh life had switched off.
void stageBanners(Game& g) {
  const Flow& f = g.flow;
  GameState& s = g.state;
  if (f.freshLife && s.stageFrame <= 114) showStageBanner(g, s.level, 2);
  if (f.freshLife && s.stageFrame == 115) hideBannerLayer(g);
  if (!f.freshLife || s.stageFrame > 114) {
    const int32_t limit = f.freshLife ? 240 : 120;
    if (s.stageFrame < limit) {
      showStageBanner(g, s.level, 1);
    } else if (s.stageFrame == limit) {
      hideBannerLayer(g);
      enableEffects(g.audio, true);
    }
  }
}

// The table of the clear bonus for a stage whose escorts all survived, by escort waves.
int32_t escortBonusFactor(int32_t waves) {
  switch (waves) {
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 6;
    case 7: return 8;
    case 8: return 10;
    default: return 1;
  }
}

// Called once a frame while the stage is over and the player is not dying. clearTimer leads
// through the side banner, the bonus calculation at 125 and a wait until pendingBonus has run down
// to 0, after which the pass is told to end.
void stageClear(Game& g) {
  Flow& f = g.flow;
  GameState& s = g.state;
  const Director& d = g.director;
  if (!f.clearStarted) {
    f.clearStarted = 1;
    // Taken on the first frame of the clear, because the director keeps being updated while the
    // bonus is still to be worked out.
    f.escortsRemembered = d.escortsLeft;
  }
  ++s.clearTimer;
  if (s.clearTimer < 120) {
    // The glyph repeats every 12 levels: level 1 gives 136, level 9 gives 132.
    showSideBanner(g, (s.level + 3) % 12 + 132);
  } else if (s.clearTimer < 125) {
    if (s.pendingBonus == 0)
      hideBannerLayer(g);
    else
      showStageBanner(g, s.level, 0);
  } else if (s.clearTimer == 125) {
    showStageBanner(g, s.level, 0);
    if (songIsCurrent(g.audio, SONG_BOSS_DESTROYED)) {
      // Stepping back to 124 brings the next frame to 125 again, so the bonus waits until the boss
      // song is over.
      s.clearTimer = 124;
      return;
    }
    s.chain = 0;
    uint32_t bonus;
    // With all escorts left, 16 of them make 4 waves, so a multiplier of 2 pays 3 * 2 * 10000 =
    // 60000. Otherwise 3 escorts, a time bonus of 9500 and a multiplier of 1 give 4 * 9500 * 2 /
    // 60 = 1266, cut to 1260 below.
    if (f.escortsRemembered == d.escortsFull) {
      bonus = static_cast<uint32_t>(escortBonusFactor(d.escortsFull / 4) * s.multiplier * 10000);
    } else {
      bonus = static_cast<uint32_t>(f.escortsRemembered + 1) * static_cast<uint32_t>(s.stageTimeBonus) *
              static_cast<uint32_t>(s.multiplier + 1) / 60u;
    }
    bonus -= bonus % 10;
    s.pendingBonus = bonus;
    s.bonusShown = static_cast<int32_t>(bonus);
    s.stageTimeBonus = -1;
    f.clearWait = 0;
  } else if (s.pendingBonus > 0) {
    showStageBanner(g, s.level, 0);
  } else {
    ++f.clearWait;
    if (f.clearWait >= 30 && s.clearTimer >= 230) {
      hideBannerLayer(g);
      // Counting up from -20 leaves 20 frames without the banner before clearWait reaches 0 and
      // the pass ends.
      f.clearWait = -20;
    }
    if (f.clearWait == 0) f.loopEnds = 1;
  }
}

void dying(Game& g) {
  const Flow& f = g.flow;
  GameState& s = g.state;
  if (s.lives >= 1) playSong(g.audio, SONG_SILENCE);
  const bool fireHeld = anyHeld(g, FIRE_BUTTONS);
  // At zero the timer becomes 1 to ask again on the next frame, or -1 to end the pass. A lost life
  // thus waits for the explosion to fall silent on channel 1, and the game over for its song to
  // end or for fire to be held.
  if (--s.deathTimer == 0) {
    if (f.gameOverPass)
      s.deathTimer = !songIsCurrent(g.audio, SONG_SILENCE) && !fireHeld ? 1 : -1;
    else
      s.deathTimer = channelSounds(g.audio, 1, SFX_BIG_EXPLOSION) ? 1 : -1;
  }
  if (f.gameOverPass && s.stageFrame > 60 && fireHeld) s.deathTimer = -1;
  if (s.deathTimer < 0) g.flow.loopEnds = 1;
  Figure& player = g.player.figure;
  if (player.shown) {
    // Subtracting 4 centres the random step, so the figure shakes both ways around its place.
    player.x = static_cast<int16_t>(player.x + below(g, 9) - 4);
    player.y = static_cast<int16_t>(player.y + below(g, 9) - 4);
    player.colour = static_cast<uint8_t>(41 + below(g, 215));
  }
}

void playFrame(Game& g) {
  Flow& f = g.flow;
  GameState& s = g.state;
  if (!f.firstFrame) {
    // The end is tested one frame after loopEnds was set, so the last frame of play is still
    // presented. passEnds then supplies this frame's picture.
    if (f.loopEnds || (s.demoMode && (s.stageFrame > DEMO_LAST_FRAME || (g.controls.rawTriggeredButtons & FIRE_BUTTONS)))) {
      passEnds(g);
      return;
    }
  }
  f.firstFrame = 0;
  const Figure& player = g.player.figure;

  updateStarfield(g, &player, false);
  compose(g, Picture::PLAY, true);
  ++s.stageFrame;
  if (s.stageTimeBonus > 1000) --s.stageTimeBonus;

  if (s.lives >= 1) stageBanners(g);
  if (s.lives >= 1) updatePlayer(g);

  const int32_t e = effectiveLevel(s);
  updateDirector(g, player);
  updateEnemies(g, player);
  updateBullets(g, player);
  updateStageMap(g, &player);
  // The level from before the updates is compared with the one after them, so a rise caused by the
  // director, the enemies, the bullets or the map counts as one miss.
  if (effectiveLevel(s) > e)
    if (CharacterStats* stats = statsOf(g)) ++stats->missed;

  if (s.deathTimer < 1 && !s.stageRunning && s.lives >= 1) stageClear(g);
  if (s.deathTimer >= 1) dying(g);

  if (f.gameOverPass) showSideBanner(g, s.character);
  else if (s.demoMode) showSideBanner(g, 0);

  transferBonus(g);
  updateHud(g, true);
}

// --- the credit loop ---

// The record comes from the rankings at every credit: during a game addScore moves it with the
// score, and what the rankings unlock must not lock again at the next credit.
void recordFromRankings(Game& g) {
  GameState& s = g.state;
  s.topScore = g.backup.scoreRanking[0].score;
  s.highestLevel = std::abs(g.backup.levelRanking[0].level);
}

void enterCredit(Game& g) {
  recordFromRankings(g);
  showStars(g, 10, Screen::CREDIT);
}

void creditBegins(Game& g) {
  GameState& s = g.state;
  enableEffects(g.audio, true);
  setMusicOn(g.audio, true);
  hideFigures(g);
  s.calmMode = s.rapidMode = 0;
  s.shotPower = g.res.startPower;
  s.lives = 3;
  s.multiplier = 1;
  // The demo played with its own level, so the one that prepared put aside comes back here.
  if (s.demoMode) {
    s.demoMode = 0;
    s.level = s.savedLevel;
  }
  g.audio.demo = false;
  s.hiddenMode = 0;
  enterTitle(g);
}

// What follows the title once it has been left for a game or the demo.
}  // namespace

void creditContinues(Game& g) {
  GameState& s = g.state;
  placePlayer(g, PLAYER_START_X, PLAYER_START_Y);
  initEnemies(g, s.hiddenMode ? 16 : 0, s.hiddenMode);
  initStageMap(g, s.hiddenMode);
  showStars(g, 2, Screen::PREPARE);
}

namespace {

// Both ways out of the title arrive here: a game clears its score and goes to the character
// select, while the demo skips the select and begins at once with a random character and the
// scratch record.
void prepared(Game& g) {
  GameState& s = g.state;
  if (!s.demoMode) {
    s.score = 0;
    s.scoreDigits = 4;
    s.thousandsReached = 0;
    s.pendingBonus = 0;
    s.chain = 0;
    s.bonusShown = 0;
    s.level = 1;
    enterSelect(g);
    return;
  }
  clearRecord(g.scratchStats);
  s.statsRecord = STATS_SCRATCH;
  s.character = FIRST_CHARACTER + below(g, CHARACTER_COUNT);
  s.savedLevel = s.level;
  s.level = 1;
  gameBegins(g);
}

// Runs once after the first blank picture. Later games come back through enterCredit and do not
// pass here.
void gameStart(Game& g) {
  GameState& s = g.state;
  s.demoMode = 0;
  s.character = FIRST_CHARACTER;
  s.newScoreRank = s.newLevelRank = -1;
  s.enemiesUntilBoss = -1;
  s.score = 0;
  s.scoreDigits = 4;
  s.thousandsReached = 0;
  s.pendingBonus = 0;
  s.chain = 0;
  s.bonusShown = 0;
  s.savedLevel = 1;
  s.level = 1;
  initShots(g);
  enterCredit(g);
}

// A picture shown for a number of frames: true once they have all been presented.
bool waited(Game& g) { return --g.flow.waitFrames <= 0; }

}  // namespace
}  // namespace flow

void advanceFlow(Game& g) {
  using namespace flow;
  Flow& f = g.flow;
  switch (f.screen) {
    // The very first call: it resets the state and shows a blank picture, the only one composed
    // here before the starfield has been set up.
    case Screen::NONE:
      g.state = GameState{};
      g.state.shotPower = g.res.startPower;
      clearBitmap(g.res.bitmap, 0);
      compose(g, Picture::BLANK);
      f.waitFrames = 10;
      f.screen = Screen::START;
      break;
    case Screen::START:
      if (waited(g)) gameStart(g);
      break;
    case Screen::CREDIT:
      if (waited(g)) creditBegins(g);
      break;
    case Screen::TITLE_RELEASE:
    case Screen::TITLE_RANKING:
    case Screen::TITLE_BLANK:
    case Screen::TITLE:
      titleFrame(g);
      break;
    case Screen::PREPARE:
      if (waited(g)) prepared(g);
      break;
    case Screen::SELECT:
      selectFrame(g);
      break;
    case Screen::PASS_START:
      if (waited(g)) passBegins(g);
      break;
    case Screen::PLAY:
      playFrame(g);
      break;
  }
}

}  // namespace zev
