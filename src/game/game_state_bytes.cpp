// A game's state as bytes. One list of the fields (`visitGame`) serves both directions: the
// writer puts each number, the reader takes it back and checks it against the range the list
// gives it. The ranges are those of any game in play, wide enough for hours of it; they keep a
// state read from a file from indexing past a table or overflowing in the frames that follow.
#include "game/game_state_bytes.h"

#include <cstring>
#include <memory>

#include "common/field_bytes.h"
#include "common/status.h"

namespace zev {
namespace {

constexpr uint8_t MAGIC[4] = {'Z', 'G', 'S', 'T'};
constexpr int64_t BIG = int64_t{1} << 24;  // a count or a timer no game reaches
// The two sentinels lie outside plus or minus BIG, so a field that may hold one has to name it in
// addition to its range.
constexpr int64_t NEVER = INT32_MAX;        // the director's timers that do not run
constexpr int64_t UNSEEN = INT32_MIN;       // "no level seen yet", "no banner shown yet"
constexpr int64_t POSITION = int64_t{1} << 20;  // sixteenths of a pixel, far off the screen
constexpr int64_t SPEED = int64_t{1} << 16;

// Offers the same calls as Reader, so that each visitor template below compiles for both
// directions. A field added to a visitor is then written and read at the same place.
struct Writer : FieldWriter {
  using FieldWriter::num;
  template <class E>
  void choice(const E& value, int32_t, int32_t) {
    num(static_cast<int32_t>(value));
  }
  // A pointer means nothing in another run, so the section is stored as its index in the map, 2
  // for the third one, and -1 for none. The pointer must point into this map's sections.
  void section(const MapSection* const& section, const StageMap* map) {
    num(section && map ? static_cast<int32_t>(section - map->sections.data()) : -1);
  }
  // The rankings and records use the encoding of the backup file, and the two new ranks follow as
  // numbers of their own.
  void backup(const BackupData& data) {
    uint8_t file[BACKUP_FILE_SIZE];
    encodeBackupData(data, file);
    bytes(file);
    num(data.newScoreRank);
    num(data.newLevelRank);
  }
};

struct Reader : FieldReader {
  using FieldReader::num;
  // The number is read as an int32 first, so the range is checked on the plain value before it
  // becomes an enum.
  template <class E>
  void choice(E& value, int32_t first, int32_t last) {
    int32_t v = 0;
    num(v, first, last);
    value = static_cast<E>(v);
  }
  void section(const MapSection*& section, const StageMap* map) {
    // Without a map the count is 0 and the permitted range shrinks to -1 alone, so only "no
    // section" can be read.
    const int32_t count = map ? static_cast<int32_t>(map->sections.size()) : 0;
    int32_t index = -1;
    num(index, -1, count - 1);
    // The index is used only while ok holds, as a refused one could lie outside the sections.
    if (ok) section = index < 0 ? nullptr : &map->sections[static_cast<std::size_t>(index)];
  }
  void backup(BackupData& data) {
    const std::span<const uint8_t> file = take(BACKUP_FILE_SIZE);
    // An empty span means the bytes were not there, and decoding is skipped. Contents that the
    // backup decoder refuses make the whole state invalid.
    if (!file.empty() && decodeBackupData(file, data) != STATUS_OK) ok = false;
    num(data.newScoreRank, -1, RANKING_ROWS - 1);
    num(data.newLevelRank, -1, RANKING_ROWS - 1);
  }
};

// Booleans kept in 32-bit words.
template <class V, class T>
void flag(V& v, T& value) {
  v.num(value, 0, 1);
}

template <class V, class F>
void figure(V& v, F& f) {
  v.num(f.x, INT16_MIN, INT16_MAX);
  v.num(f.y, INT16_MIN, INT16_MAX);
  v.num(f.glyph, 0, 255);
  v.num(f.colour, 0, 255);
  v.num(f.shown, 0, 1);
  v.num(f.boxed, 0, 1);
  v.num(f.shadowless, 0, 1);
}

template <class V, class R>
void record(V& v, R& r) {
  v.num(r.type, TYPE_FORTRESS, FORMATION_TYPES);  // a map cell's kinds lie within these too
  v.num(r.colour, 0, 255);
  v.num(r.glyph, 0, 255);
  v.num(r.state, -BIG, BIG);
  v.num(r.vx, -SPEED, SPEED);
  v.num(r.vy, -SPEED, SPEED);
  v.num(r.x, -POSITION, POSITION);
  v.num(r.y, -POSITION, POSITION);
  v.num(r.hitPoints, -SPEED, SPEED);
  v.num(r.effectTimer, -BIG, BIG);
  v.num(r.fireMin, -BIG, BIG);
  v.num(r.fireMax, -BIG, BIG);
  v.num(r.fireTimer, -BIG, BIG);
  flag(v, r.fireAlways);
  v.num(r.bulletSpeed, -SPEED, SPEED);
  // The upper limit is all known flags together, so each combination of them fits. A new record
  // flag has to be added here, or states that use it may be refused.
  v.num(r.flags, 0, RECORD_NO_PARALLAX | RECORD_HIT_FLASH | RECORD_FLASHING | RECORD_NO_COUNT | RECORD_HITTABLE);
  for (auto& a : r.aux) v.num(a, -POSITION, POSITION);
}

template <class V, class E>
void entity(V& v, E& e) {
  record(v, e.record);
  figure(v, e.figure);
}

template <class V, class S>
void gameState(V& v, S& s) {
  // passEnds narrows the level to 16 bits for the rankings and the statistics, so nothing larger
  // is accepted.
  v.num(s.level, 0, INT16_MAX);
  v.num(s.escalation, 0, 100000);
  v.num(s.lives, -1, 1000);
  v.num(s.score, 0, UINT32_MAX);
  v.num(s.multiplier, 0, 16);
  v.num(s.shotPower, 0, 3);
  flag(v, s.rapidMode);
  flag(v, s.calmMode);
  v.num(s.chain, 0, 255);
  v.num(s.pendingBonus, 0, UINT32_MAX);
  // BIG * 64 is 1073741824, about half of what an int32 holds, which leaves room for the additions
  // of the following frames.
  v.num(s.bonusShown, 0, BIG * 64);
  v.num(s.thousandsReached, 0, SCORE_CAP / 1000 + 1);
  v.num(s.scoreDigits, 0, 9);
  v.num(s.topScore, 0, UINT32_MAX);
  v.num(s.highestLevel, 0, INT16_MAX);
  v.num(s.character, FIRST_CHARACTER, FIRST_CHARACTER + CHARACTER_COUNT - 1);
  // The range runs from the scratch record at -2 over none at -1 to the last character's index.
  v.num(s.statsRecord, STATS_SCRATCH, CHARACTER_COUNT - 1);
  flag(v, s.hiddenMode);
  flag(v, s.demoMode);
  // The limits are those the flow uses: -1 ends a pass and 300 starts the game over.
  v.num(s.deathTimer, -1, 300);
  flag(v, s.stageRunning);
  v.num(s.enemiesUntilBoss, -1, BIG);
  v.num(s.stageTimeBonus, -1, BIG * 64);
  v.num(s.stageFrame, 0, BIG * 64);
  v.num(s.clearTimer, 0, BIG);
  v.num(s.itemBonus, 0, BIG * 64);
  v.num(s.newScoreRank, -1, RANKING_ROWS - 1);
  v.num(s.newLevelRank, -1, RANKING_ROWS - 1);
  v.num(s.savedLevel, 0, INT16_MAX);
}

template <class V, class F>
void flow(V& v, F& f) {
  // Relies on NONE and PLAY being the first and last screens of the enum. A screen added after
  // PLAY would be refused until this line names it.
  v.choice(f.screen, static_cast<int32_t>(Screen::NONE), static_cast<int32_t>(Screen::PLAY));
  v.num(f.waitFrames, -BIG, BIG);
  v.num(f.titlePhase, 1, 3);
  v.num(f.phaseFrames, -BIG, BIG);
  v.num(f.highlightRow, -1, RANKING_ROWS - 1);
  v.num(f.codeIndex, 0, 13);
  v.num(f.selection, 0, CHARACTER_COUNT - 1);
  v.num(f.selectOffset, -BIG, BIG);
  v.num(f.previousStickY, -1, 1);
  v.num(f.idleFrames, 0, BIG * 64);
  flag(v, f.confirmed);
  flag(v, f.freshLife);
  flag(v, f.gameOverPass);
  flag(v, f.clearStarted);
  v.num(f.escortsRemembered, -BIG, BIG);
  // Negative values are normal here, as stageClear sets -20 to time the gap after its banner.
  v.num(f.clearWait, -BIG, BIG);
  flag(v, f.loopEnds);
  flag(v, f.firstFrame);
  flag(v, f.toTitle);
  v.num(f.startFrame, 0, UINT32_MAX);
}

template <class V, class S>
void starfield(V& v, S& f) {
  v.num(f.started, 0, 1);
  for (auto& s : f.stars) {
    v.num(s.x, -BIG, BIG);
    v.num(s.y, -BIG, BIG);
    v.num(s.colour, 0, 255);
    v.num(s.speed, 0, 4);  // the parallax shifts by 8 - speed
    v.num(s.period, 0, BIG);  // 0 only before the field is first scattered
  }
  v.num(f.cometX, -BIG, BIG);
  v.num(f.cometY, -BIG, BIG);
  v.num(f.cometColour, 0, 255);
  v.num(f.cometSize, 1, 4);  // a font
  v.num(f.cometTimer, -BIG, NEVER);  // counts down from "never" while a comet flies
  v.num(f.drawPx, -BIG, BIG);
  v.num(f.drawFrame, 0, UINT32_MAX);
  v.num(f.cometDrawn, 0, 1);
}

template <class V, class M>
void map(V& v, M& m, const StageMap* stageMap) {
  // The position has to fall within the sequence of the map now loaded. With an empty sequence or
  // no map only 0 passes.
  const int32_t length = stageMap ? static_cast<int32_t>(stageMap->sequence.size()) : 0;
  v.num(m.mode, 0, 3);
  v.num(m.barrierCounter, -BIG, BIG);
  v.num(m.sequencePosition, 0, length > 0 ? length - 1 : 0);
  v.section(m.section, stageMap);
  v.num(m.row, -BIG, BIG);
  // Selects a row of the ring of cells, so the range ends at the last row.
  v.num(m.ringRow, 0, MAP_RING_ROWS - 1);
  v.num(m.rowTimer, -BIG, BIG);
  v.num(m.cellSize, 0, 255);
  v.num(m.bonusValue, 0, 5000);
  v.num(m.turretBulletSpeed, -SPEED, SPEED);
  flag(v, m.hidden);
  for (auto& slot : m.colours.slot) v.num(slot, 0, 255);
  for (auto& cell : m.cells) entity(v, cell);
}

template <class V, class D>
void director(V& v, D& d) {
  v.num(d.formationType, 0, FORMATION_TYPES - 1);
  v.num(d.formationLeft, -BIG, BIG);
  flag(v, d.formationFirst);
  v.num(d.lastSpawnedType, TYPE_FORTRESS, FORMATION_TYPES);
  v.num(d.formationTimer, -BIG, BIG);
  v.num(d.rockTimer, -BIG, BIG);
  v.num(d.fortressCountdown, -BIG, BIG);
  flag(v, d.fortressWarning);
  v.num(d.warningCounter, -BIG, BIG);
  v.num(d.fortressStay, -BIG, BIG);
  v.num(d.fortressEnder, -1, 7);
  flag(v, d.bossPhase);
  v.num(d.escortWaves, 0, 8);
  v.num(d.wavesSpawned, 0, 8);
  v.num(d.escortDelay, -BIG, BIG);
  // The last argument is the sentinel for a timer that is not running. It is far above BIG and
  // would be refused by the range alone.
  v.num(d.bossDelay, -BIG, BIG, NEVER);
  v.num(d.bossGrace, -BIG * 64, BIG, NEVER);
  v.num(d.escortsFull, 0, 32);
  v.num(d.escortsLeft, -ENEMY_COUNT, 32);
  v.num(d.escortsSeen, -ENEMY_COUNT, 32);
  v.num(d.escalationTimer, -BIG, BIG);
  v.num(d.stragglerTimer, -BIG, BIG, NEVER);
  v.num(d.stragglerBurst, -BIG, BIG);
  flag(v, d.bonusShipPending);
  v.num(d.bonusShipTimer, -BIG, BIG);
  flag(v, d.bonusShipAvailable);
  v.num(d.bulletSpeedBonus, 0, 1000);
  v.num(d.liveEnemies, -BIG, BIG);
  flag(v, d.rocksNormal);
  flag(v, d.rocksBoss);
  flag(v, d.formationsEnabled);
  flag(v, d.type2Allowed);
  v.num(d.lastLevel, -BIG, BIG, UNSEEN);
  v.num(d.lastEffective, -BIG, BIG, UNSEEN);
}

template <class V, class P>
void player(V& v, P& p) {
  v.num(p.px, -BIG, BIG);
  v.num(p.py, -BIG, BIG);
  v.num(p.lastShotTime, 0, UINT32_MAX);
  figure(v, p.figure);
  for (auto& shot : p.shots) figure(v, shot);
  // The positions cover the whole 16-bit range, like a figure's coordinates.
  for (auto& x : p.shotFieldX) v.num(x, INT16_MIN, INT16_MAX);
}

// The limits are the full range of 16 or 32 bits, since these are totals and records for which
// play sets no narrower bound.
template <class V, class C>
void stats(V& v, C& c) {
  v.num(c.starts, 0, UINT32_MAX);
  v.num(c.playTimeTotal, 0, UINT32_MAX);
  v.num(c.playTimeShortest, 0, UINT16_MAX);
  v.num(c.playTimeLongest, 0, UINT16_MAX);
  v.num(c.chainBest, 0, UINT16_MAX);
  v.num(c.trashedBest, 0, UINT16_MAX);
  v.num(c.hiScore, 0, UINT32_MAX);
  v.num(c.levelBest, INT16_MIN, INT16_MAX);
  v.num(c.multiplierBest, 0, UINT16_MAX);
  v.num(c.missed, 0, UINT32_MAX);
  v.num(c.cleared, 0, UINT32_MAX);
  v.num(c.highestE, 0, UINT32_MAX);
}

// Every field a game holds between frames, in the order of the bytes.
template <class V, class G>
void visitGame(V& v, G& g) {
  // The order of these calls is the byte format, so a change to it or to a field's width calls for
  // a new GAME_STATE_VERSION. The sound drivers and the frame's answers are left out: the drivers
  // belong to the running program, and beginAudioFrame replaces the answers.
  v.num(g.audio.demo, 0, 1);
  v.num(g.audio.jingle, 0, 255);
  v.num(g.random.state, 0, UINT32_MAX);
  v.backup(g.backup);
  gameState(v, g.state);
  flow(v, g.flow);
  v.choice(g.picture, static_cast<int32_t>(Picture::BLANK), static_cast<int32_t>(Picture::PLAY));
  v.num(g.hudHighlight, 0, 1);
  v.num(g.pictureFrame, 0, UINT32_MAX);
  starfield(v, g.stars);
  // The map itself is not part of the bytes, only positions within it, so a state should be read
  // with the same map loaded as when it was written.
  map(v, g.map, g.res.stageMap);
  director(v, g.director);
  for (auto& e : g.enemies) entity(v, e);
  for (auto& e : g.rocks) entity(v, e);
  for (auto& e : g.bullets) entity(v, e);
  entity(v, g.boss);
  player(v, g.player);
  v.num(g.hud.chainShown, 0, 255);
  v.num(g.hud.chainValue, 0, 255 * 255 * 16);
  v.num(g.hud.lastBonusShown, 0, BIG * 64);
  v.num(g.hud.bonusCountdown, -BIG * 64, BIG * 64);
  v.num(g.hud.chainColumn, 0, 3);
  v.num(g.banners.lastStage, -BIG, BIG, UNSEEN);
  v.num(g.banners.lastMode, 0, 2, UNSEEN);
  for (auto& f : g.banners.glyphs) figure(v, f);
  stats(v, g.scratchStats);
  auto& controls = g.controls;
  v.num(controls.stickX, -1, 1);
  v.num(controls.stickY, -1, 1);
  v.num(controls.heldButtons, 0, UINT32_MAX);
  v.num(controls.triggeredButtons, 0, UINT32_MAX);
  v.num(controls.rawTriggeredButtons, 0, UINT32_MAX);
  v.num(controls.frameCounter, 0, UINT32_MAX);
  v.num(controls.clockSeconds, INT64_MIN, INT64_MAX);
  v.num(g.frame, 0, UINT32_MAX);
}

// What holds between fields: a starfield that is drawn has been scattered (a star's blink divides
// by its period).
bool consistent(const Game& g) {
  // Before the field is scattered only the blank picture is possible, as the flow's first star
  // picture updates the starfield before it is composed.
  if (!g.stars.started) return g.picture == Picture::BLANK;
  // The field ranges let 0 through for speed and period because an unscattered field holds it.
  // Once started, both must be at least 1.
  for (const Star& s : g.stars.stars)
    if (s.speed < 1 || s.period < 1) return false;
  return true;
}

}  // namespace

std::vector<uint8_t> encodeGameState(const Game& game) {
  Writer w;
  w.bytes(MAGIC);
  w.num(GAME_STATE_VERSION);
  visitGame(w, game);
  // The buffer is a member of the writer and not a local variable, so without the move it would be
  // copied.
  return std::move(w.out);
}

// Reads a state into a copy and hands it over only when everything has passed, so game is
// unchanged after any failure. Missing bytes give STATUS_READ_FAILED, wrong contents
// STATUS_BAD_FORMAT.
int32_t decodeGameState(std::span<const uint8_t> bytes, Game& game) {
  // Four bytes of magic and two of version are the least that can be judged.
  if (bytes.size() < 6) return STATUS_READ_FAILED;
  if (std::memcmp(bytes.data(), MAGIC, 4) != 0) return STATUS_BAD_FORMAT;
  Reader r;
  r.in = bytes;
  r.at = 4;
  uint16_t version = 0;
  // Equal limits accept exactly the current version.
  r.num(version, GAME_STATE_VERSION, GAME_STATE_VERSION);
  if (!r.ok) return STATUS_BAD_FORMAT;
  // Starting from a copy of game keeps what the bytes do not hold, such as the resources and the
  // sound drivers. The map in those resources is also needed while reading.
  auto decoded = std::make_unique<Game>(game);
  visitGame(r, *decoded);
  // Tested before ok, so that input cut short is reported as a failed read and not as a bad
  // format.
  if (r.ended) return STATUS_READ_FAILED;
  // Bytes left over after the last field are refused too, as they show that the input does not
  // match this list of fields.
  if (!r.ok || r.at != bytes.size() || !consistent(*decoded)) return STATUS_BAD_FORMAT;
  game = *decoded;
  return STATUS_OK;
}

}  // namespace zev
