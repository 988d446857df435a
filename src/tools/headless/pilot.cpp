// The pilot's frame: watch the sprites, predict where each will be over the next frames, choose
// where the player should go (an item to catch, something to shoot, a place to wait), search the
// plans of two moves for the one that stays clear and gets there, and tap fire.
#include "tools/headless/pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/font.h"

namespace zev {
namespace {

using namespace screen;

constexpr int32_t HORIZON = 20;   // frames of a plan
constexpr int32_t LOOK = 40;      // frames looked ahead: after its plan the player is taken to stay put
constexpr int32_t FIRST_LEG = 4;  // frames of a plan's first move; its second move fills the rest
constexpr int32_t MOVES = 9;
constexpr int32_t PLANS = MOVES * MOVES;

// Where the player's sprite corner can be (its centre is kept within 8..216 and 20..280).
constexpr int32_t LEFT = 0;
constexpr int32_t RIGHT = 208;
constexpr int32_t TOP = 12;
constexpr int32_t BOTTOM = 272;
constexpr int32_t PLAYER_STEP = 2;
constexpr int32_t SHOT_SPEED = 6;
constexpr int32_t SCREEN_WIDTH = 224;

// A sprite slot that moves further than this in one frame is a new sprite in an old slot.
constexpr int32_t JUMP = 24;

// What a player tells apart by its look.
constexpr uint8_t ITEM_MULTIPLIER = 109;
constexpr uint8_t ITEM_POWER = 78;
constexpr uint8_t ITEM_SPECIAL = 83;
constexpr uint8_t ITEM_RAPID = 90;
constexpr uint8_t ITEM_CALM = 97;
constexpr uint8_t BONUS_SHIP = 191;
constexpr uint8_t ESCORT = 192;
constexpr uint8_t FORTRESS_FIRST = 193;
constexpr uint8_t FORTRESS_LAST = 201;
constexpr uint8_t TURRET = 150;
constexpr uint8_t OPEN_BONUS = 155;
// Enemies' colours that tell how they move.
constexpr uint8_t CROSSER = 227;  // turn at the player's height
constexpr uint8_t FALLER = 135;   // fall straight
constexpr uint8_t COLUMN = 211;   // fall straight in one column
constexpr int32_t BONUS_READY = 42;  // frames an opened bonus cell takes before a shot counts
constexpr float BOSS_MIDDLE = 96;    // the x the boss swings about

// Cost of a plan.
constexpr float HIT = 10000;     // per frame of the horizon left after the hit
constexpr float LATE_HIT = 1500; // a hit after the plan, where the player could still move
constexpr float NEAR = 40;       // a pass closer than NEAR_GAP, per frame
constexpr float NEAR_GAP = 8;
constexpr float CATCH = 400;     // a wanted item caught within the horizon
constexpr float TOUCH = 3000;    // an unwanted item touched
constexpr float TURN = 3;        // a first move other than last frame's
constexpr int32_t EDGE = 20;     // closer to a side the player has no room to dodge that way

// --- the pilot's own generator ---

uint32_t draw(Pilot& p) {
  uint32_t x = p.random;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  p.random = x;
  return x;
}

int32_t drawBelow(Pilot& p, int32_t n) { return static_cast<int32_t>(draw(p) % static_cast<uint32_t>(n)); }

// --- watching ---

const Sprite* visibleSprite(const SpriteLayer* layer, int32_t index) {
  if (!layer || !layer->sprites || index >= static_cast<int32_t>(layer->spriteCount)) return nullptr;
  const Sprite& s = layer->sprites[index];
  return (s.flags & SPRITE_VISIBLE) ? &s : nullptr;
}

PilotSeen seenSprite(const SpriteLayer* layer, int32_t index) {
  const Sprite* s = visibleSprite(layer, index);
  if (!s) return {};
  return {s->x, s->y, s->glyph, s->colour, true};
}

void capture(PilotView& v, std::span<const SpriteLayer* const, LAYERS> layers) {
  v.player = seenSprite(layers[ENEMY_LAYER], 0);
  for (int32_t k = 0; k < BULLET_COUNT; ++k) v.bullets[k] = seenSprite(layers[SHOT_LAYER], FIRST_BULLET_SPRITE + k);
  for (int32_t k = 0; k < ENEMY_COUNT; ++k) v.enemies[k] = seenSprite(layers[ENEMY_LAYER], k + 1);
  for (int32_t k = 0; k < ROCK_COUNT; ++k) v.rocks[k] = seenSprite(layers[ROCK_LAYER], k + 1);
  v.boss = seenSprite(layers[BANNER_LAYER], BOSS_SPRITE);
  for (int32_t k = 0; k < MAP_CELLS; ++k) v.cells[k] = seenSprite(layers[MAP_LAYER], k);
  const SpriteLayer* map = layers[MAP_LAYER];
  v.cellSize = static_cast<int16_t>(map && map->font ? map->font->glyphWidth : 18);
  v.shotsFlying = false;
  for (int32_t k = 0; k < SHOT_COUNT; ++k) v.shotsFlying = v.shotsFlying || visibleSprite(layers[SHOT_LAYER], k);
}

// The field's sideways offset for a player sprite x: the field is 15 cells wide, wider than the
// screen, and slides against the player's moves.
int32_t fieldOffset(int32_t cellSize, int32_t playerX) {
  return -((MAP_COLUMNS * cellSize - SCREEN_WIDTH) * playerX) / 210;
}

bool isItem(uint8_t g) {
  return g == ITEM_MULTIPLIER || g == ITEM_POWER || g == ITEM_SPECIAL || g == ITEM_RAPID || g == ITEM_CALM;
}
bool isFortress(uint8_t g) { return g == 0 || (g >= FORTRESS_FIRST && g <= FORTRESS_LAST); }

void watch(PilotTrack& t, const PilotSeen& s, bool withField, int32_t field) {
  if (!s.visible) {
    t.seen = 0;
    return;
  }
  if (t.seen == 0) {
    t.withField = withField;
    t.colour = s.colour;
  }
  const int32_t x = s.x - (t.withField ? field : 0);
  const int32_t y = s.y;
  if (t.seen > 0 && (std::abs(x - t.x[0]) > JUMP || std::abs(y - t.y[0]) > JUMP)) {
    t.seen = 0;
    t.withField = withField;
    t.colour = s.colour;
  }
  if (t.seen == 0 || s.glyph != t.glyph) t.glyphAge = 0;
  for (int32_t k = PILOT_MEMORY - 1; k > 0; --k) {
    t.x[k] = t.x[k - 1];
    t.y[k] = t.y[k - 1];
  }
  t.x[0] = static_cast<int16_t>(s.x - (t.withField ? field : 0));
  t.y[0] = static_cast<int16_t>(y);
  t.glyph = s.glyph;
  if (t.seen < (1 << 20)) ++t.seen;
  if (t.glyphAge < (1 << 20)) ++t.glyphAge;
}

void watchAll(Pilot& p, const PilotView& v, int32_t field) {
  for (int32_t k = 0; k < BULLET_COUNT; ++k) watch(p.bullets[k], v.bullets[k], false, field);
  for (int32_t k = 0; k < ENEMY_COUNT; ++k) {
    const PilotSeen& s = v.enemies[k];
    watch(p.enemies[k], s, s.visible && !isFortress(s.glyph) && s.glyph != ESCORT, field);
  }
  for (int32_t k = 0; k < ROCK_COUNT; ++k) watch(p.rocks[k], v.rocks[k], true, field);
  watch(p.boss, v.boss, false, field);
  for (int32_t k = 0; k < MAP_CELLS; ++k) watch(p.cells[k], v.cells[k], true, field);
}

// --- predicting ---

struct Motion {
  float x, y, vx, vy, ax, ay;
  int32_t samples;  // frames of movement behind the speed
  bool swings;      // the boss: pulled back toward the middle, it swings from side to side

  // Where it will be in t frames. A change of speed is trusted for 12 frames only.
  float xAt(float t) const {
    if (swings) {
      const float w = 1.0f / 16;  // the pull grows by 1/256 pixel per frame squared per pixel off the middle
      return BOSS_MIDDLE + (x - BOSS_MIDDLE) * std::cos(w * t) + vx / w * std::sin(w * t);
    }
    return x + along(vx, ax, t);
  }
  float yAt(float t) const { return y + along(vy, ay, t); }

  static float along(float v, float a, float t) {
    const float held = std::min(t, 12.0f);
    return v * t + a * (held * held / 2 + held * (t - held));
  }

  // The same motion `lag` frames on: what was seen that long ago, brought up to now.
  Motion ahead(float lag) const {
    if (lag <= 0) return *this;
    Motion m = *this;
    m.x = xAt(lag);
    m.y = yAt(lag);
    if (swings) {
      const float w = 1.0f / 16;
      m.vx = -(x - BOSS_MIDDLE) * w * std::sin(w * lag) + vx * std::cos(w * lag);
    } else {
      const float held = std::min(lag, 12.0f);
      m.vx = vx + ax * held;
      m.vy = vy + ay * held;
      if (lag >= 12) m.ax = m.ay = 0;
    }
    return m;
  }
};

// Speed over the last `window` frames; with `accelerating`, also the change of speed.
Motion motionOf(const PilotTrack& t, int32_t window, bool accelerating) {
  Motion m{static_cast<float>(t.x[0]), static_cast<float>(t.y[0]), 0, 0, 0, 0, 0, false};
  m.samples = std::min(t.seen - 1, PILOT_MEMORY - 1);
  const int32_t n = std::min(m.samples, window);
  if (n > 0) {
    m.vx = static_cast<float>(t.x[0] - t.x[n]) / static_cast<float>(n);
    m.vy = static_cast<float>(t.y[0] - t.y[n]) / static_cast<float>(n);
  }
  if (accelerating && m.samples >= 4) {
    const float newX = static_cast<float>(t.x[0] - t.x[2]) / 2, oldX = static_cast<float>(t.x[2] - t.x[4]) / 2;
    const float newY = static_cast<float>(t.y[0] - t.y[2]) / 2, oldY = static_cast<float>(t.y[2] - t.y[4]) / 2;
    m.ax = (newX - oldX) / 2;
    m.ay = (newY - oldY) / 2;
    m.vx = newX + m.ax;
    m.vy = newY + m.ay;
  }
  return m;
}

Motion bossMotion(const PilotTrack& t) {
  Motion m = motionOf(t, 2, false);
  m.swings = m.samples > 0;
  if (m.samples >= 2) m.vx -= (m.x - BOSS_MIDDLE) / 256;  // the speed two frames back was one frame of pull ago
  return m;
}

enum class Role : uint8_t { HARM, WANT, SHUN };

struct Threat {
  float x[LOOK + 1];  // field position when withField, else screen position
  float y[LOOK + 1];
  float margin[LOOK + 1];
  float offset;  // the hit rule: |other corner - player corner + offset| < range on both axes
  float range;
  bool withField;
  bool crossing;  // turns at the player's height: its path after the turn depends on the plan
  Role role;
};

constexpr int32_t MAX_THREATS = BULLET_COUNT + 3 * ENEMY_COUNT + ROCK_COUNT + 2;

struct Scene {
  int32_t px = 0, py = 0;          // the player's corner now, as far as the pilot can tell
  int32_t seenPx = 0, seenPy = 0;  // where it was in the frame the pilot sees
  int32_t field = 0;               // the field's offset now
  int32_t cellSize = 18;
  float lag = 0;                   // how old the frame it sees is
  int32_t firstLeg = FIRST_LEG;    // frames a plan's first move is held
  int32_t aimShift = 0;            // how far off its lining up is
  Threat threats[MAX_THREATS];
  int32_t count = 0;
};

// The next threat's place in the scene, with its hit rule and margins; its path is filled in
// before keepIfNear decides whether to keep it.
Threat* nextThreat(Scene& sc, float offset, float range, bool withField, Role role, float margin, float growth) {
  if (sc.count >= MAX_THREATS) return nullptr;
  Threat& t = sc.threats[sc.count];
  for (int32_t k = 0; k <= LOOK; ++k) t.margin[k] = margin + growth * static_cast<float>(k);
  t.offset = offset;
  t.range = range;
  t.withField = withField;
  t.crossing = false;
  t.role = role;
  return &t;
}

void keepIfNear(Scene& sc, const Threat& t) {
  const float offset = t.offset, range = t.range;
  const bool withField = t.withField;
  // Only what could come near the player within the horizon is kept.
  const float fieldNow = withField ? static_cast<float>(sc.field) : 0.0f;
  for (int32_t k = 0; k <= LOOK; ++k) {
    const float reach = range + t.margin[k] + NEAR_GAP + 2.5f * static_cast<float>(std::min(k, HORIZON)) + 2;
    if (std::abs(t.x[k] + fieldNow - static_cast<float>(sc.px) + offset) < reach &&
        std::abs(t.y[k] - static_cast<float>(sc.py) + offset) < reach) {
      ++sc.count;
      return;
    }
  }
}

void addThreat(Scene& sc, const Motion& m, float offset, float range, bool withField, Role role, float margin,
               float growth) {
  Threat* t = nextThreat(sc, offset, range, withField, role, margin, growth);
  if (!t) return;
  for (int32_t k = 0; k <= LOOK; ++k) {
    t->x[k] = m.xAt(static_cast<float>(k));
    t->y[k] = m.yAt(static_cast<float>(k));
  }
  keepIfNear(sc, *t);
}

// A crossing enemy falls until it is past the player's height, then turns and flies sideways at
// the player at its falling speed (at most 3.5 pixels a frame), barely falling any more. Where
// it turns depends on where the player goes, so its path is followed anew for every plan
// (crossingPath); here it is kept while its fall comes near.
void addCrossing(Scene& sc, const Motion& m, bool withField, float margin, float growth) {
  if (m.vy < 0.5f || m.y >= static_cast<float>(sc.py)) return;
  Threat* t = nextThreat(sc, 0, 12, withField, Role::HARM, margin, growth);
  if (!t) return;
  t->crossing = true;
  for (int32_t k = 0; k <= LOOK; ++k) {
    t->x[k] = m.x + m.vx * static_cast<float>(k);
    t->y[k] = std::min(m.y + m.vy * static_cast<float>(k), static_cast<float>(sc.py) + 4);
  }
  keepIfNear(sc, *t);
}

bool wanted(const Pilot& p, uint8_t glyph) {
  switch (glyph) {
    case ITEM_CALM: return p.options.collectCalm;
    case ITEM_SPECIAL: return p.options.collectSpecial;
    default: return p.options.collectItems;
  }
}

void gatherThreats(const Pilot& p, Scene& sc) {
  for (const PilotTrack& t : p.bullets) {
    if (t.seen == 0 || (t.glyph != GLYPH_BULLET && !isItem(t.glyph))) continue;
    Motion m = motionOf(t, PILOT_MEMORY - 1, false);
    float margin = 1, growth = 0.6f / static_cast<float>(std::max(m.samples, 1));
    if (m.samples == 0) {
      // Just fired: bullets are aimed at where the player is, at about 3 pixels a frame.
      const float dx = static_cast<float>(sc.seenPx) - m.x, dy = static_cast<float>(sc.seenPy) - m.y;
      const float n = std::floor(std::max(std::abs(dx), std::abs(dy)) / 16) + 1;
      m.vx = dx * 3.5f / n / 16;
      m.vy = dy * 3.5f / n / 16;
      margin = 2;
      growth = 0.3f;
    }
    m = m.ahead(sc.lag);
    if (t.glyph == GLYPH_BULLET)
      addThreat(sc, m, -2, 10, false, Role::HARM, margin, growth);
    else if (wanted(p, t.glyph))
      addThreat(sc, m, -2, 10, false, Role::WANT, -2, 0);
    else
      addThreat(sc, m, -2, 10, false, Role::SHUN, margin + 2, growth);
  }
  for (const PilotTrack& t : p.enemies) {
    if (t.seen == 0 || t.glyph == GLYPH_EXPLOSION) continue;
    const bool jitters = t.glyph == GLYPH_HIT_FLASH;
    const Motion steady = motionOf(t, jitters ? 4 : 2, false).ahead(sc.lag);
    const float margin = steady.samples == 0 ? 3.0f : 1.0f + (jitters ? 1.0f : 0.0f);
    const float growth = steady.samples == 0 ? 0.5f : 0.15f;
    addThreat(sc, steady, 0, 12, t.withField, Role::HARM, margin, growth);
    // A crossing enemy falls straight, turns once and flies straight: it never swerves, nor do
    // the divers and the enemies that only fall.
    const bool crosser = t.colour == CROSSER && t.glyph == GLYPH_ENEMY;
    if (crosser) addCrossing(sc, steady, t.withField, margin, growth);
    const bool straight = crosser || t.glyph == GLYPH_BULLET || t.colour == FALLER || t.colour == COLUMN;
    if (!jitters && !straight) {
      const Motion turning = motionOf(t, 2, true).ahead(sc.lag);
      if (std::abs(turning.ax) + std::abs(turning.ay) > 0.05f)
        addThreat(sc, turning, 0, 12, t.withField, Role::HARM, margin, growth);
    }
  }
  for (const PilotTrack& t : p.rocks) {
    if (t.seen == 0) continue;  // a rock still hurts while it explodes
    const Motion m = motionOf(t, 4, false).ahead(sc.lag);
    addThreat(sc, m, 2, 14, true, Role::HARM, t.glyph == GLYPH_EXPLOSION ? 4.0f : 1.0f, 0.1f);
  }
  if (p.boss.seen > 0 && p.boss.glyph != GLYPH_EXPLOSION) {
    addThreat(sc, bossMotion(p.boss).ahead(sc.lag), 9, 20, false, Role::HARM, 2, 0.15f);
  }
}

// --- choosing where to go ---

struct Goal {
  float x, y;
  int32_t target;      // what it lines up under, or -1
  bool lined = false;  // a shot fired now would hit something
};

struct Candidate {
  Motion m;
  float aimOffset;  // player corner x minus the target's x when a shot from there hits it
  float yOffset;    // the shot's y minus the target's y when it hits
  float tolerance;  // how far off aimOffset a shot still hits
  float value;
  bool withField;
  int32_t id;
};

// Where the player should stand to hit the candidate, and how long that takes; false when it
// cannot be hit from below.
bool aim(const Scene& sc, const Candidate& c, float& x, float& frames) {
  const float closing = static_cast<float>(SHOT_SPEED) + c.m.vy;
  if (closing < 1) return false;
  float lead = 0;
  float aimX = c.m.x;
  for (int32_t pass = 0; pass < 3; ++pass) {
    const float tx = c.m.xAt(lead) + (c.withField ? static_cast<float>(sc.field) : 0.0f);
    aimX = tx + c.aimOffset + static_cast<float>(sc.aimShift);
    const float move = std::abs(aimX - static_cast<float>(sc.px)) / PLAYER_STEP;
    const float flight = (static_cast<float>(sc.py) + 8 - c.m.yAt(move) - c.yOffset) / closing;
    if (flight < 0) return false;
    lead = move + flight;
  }
  const float hitY = c.m.yAt(lead);
  if (hitY < -6 || hitY > static_cast<float>(sc.py) - 12) return false;
  if (aimX < LEFT - 4 || aimX > RIGHT + 4) return false;
  x = std::clamp(aimX, static_cast<float>(LEFT + EDGE / 2), static_cast<float>(RIGHT - EDGE / 2));
  frames = lead;
  return true;
}

// Whether a shot fired from where the player is now would hit the candidate.
bool hitsNow(const Scene& sc, const Candidate& c) {
  const float closing = static_cast<float>(SHOT_SPEED) + c.m.vy;
  if (closing < 1) return false;
  const float flight = (static_cast<float>(sc.py) + 8 - c.m.y - c.yOffset) / closing;
  const float hitY = c.m.yAt(flight);
  if (flight < 0 || hitY < -6) return false;
  const float x = c.m.xAt(flight) + (c.withField ? static_cast<float>(sc.field) : 0.0f) + c.aimOffset +
                  static_cast<float>(sc.aimShift);
  return std::abs(x - static_cast<float>(sc.px)) <= c.tolerance;
}

float enemyValue(uint8_t glyph) {
  switch (glyph) {
    case BONUS_SHIP: return 150;
    case ESCORT: return 40;
    case GLYPH_BULLET: return 25;  // a diver
    default: return 30;
  }
}

float cellValue(const PilotTrack& t, float lag) {
  switch (t.glyph) {
    case TURRET: return 45;
    case OPEN_BONUS: return static_cast<float>(t.glyphAge) + lag >= BONUS_READY ? 60 : 0;
    case 147:
    case 148:
    case 149:
    case 151:
    case 152: return 8;
    default: return 0;
  }
}

// The best thing to shoot: its value less the frames it takes to line up and to reach it.
bool bestTarget(const Pilot& p, const Scene& sc, Goal& goal) {
  float best = 0;
  bool found = false;
  auto consider = [&](const Candidate& c) {
    float x = 0, frames = 0;
    if (c.value <= 0) return;
    if (hitsNow(sc, c)) goal.lined = true;
    if (!aim(sc, c, x, frames)) return;
    const float score = c.value - std::abs(x - static_cast<float>(sc.px)) / PLAYER_STEP - 0.2f * frames +
                        (c.id == p.target ? 10.0f : 0.0f);
    if (score > best) {
      best = score;
      goal.x = x;
      goal.target = c.id;
      found = true;
    }
  };
  for (int32_t k = 0; k < ENEMY_COUNT; ++k) {
    const PilotTrack& t = p.enemies[k];
    if (t.seen == 0 || t.glyph == GLYPH_EXPLOSION || t.glyph == 0) continue;
    consider({motionOf(t, 2, false).ahead(sc.lag), -1, 2, 8, enemyValue(t.glyph), t.withField, k});
  }
  for (int32_t k = 0; k < ROCK_COUNT; ++k) {
    const PilotTrack& t = p.rocks[k];
    if (t.seen == 0 || t.glyph == GLYPH_EXPLOSION) continue;
    consider({motionOf(t, 4, false).ahead(sc.lag), 1, 4, 10, 20, true, 100 + k});
  }
  if (p.boss.seen > 0 && p.boss.glyph != GLYPH_EXPLOSION) consider({bossMotion(p.boss).ahead(sc.lag), 8, 11, 15, 50, false, 200});
  for (int32_t k = 0; k < MAP_CELLS; ++k) {
    const PilotTrack& t = p.cells[k];
    if (t.seen == 0) continue;
    consider({motionOf(t, 4, false).ahead(sc.lag), 1, 4, 10, cellValue(t, sc.lag), true, 300 + k});
  }
  return found;
}

// The wanted item the player can reach first, and where.
bool nearestItem(const Pilot& p, const Scene& sc, Goal& goal) {
  int32_t soonest = 90;
  bool found = false;
  for (const PilotTrack& t : p.bullets) {
    if (t.seen < 2 || !isItem(t.glyph) || !wanted(p, t.glyph)) continue;
    const Motion m = motionOf(t, PILOT_MEMORY - 1, false).ahead(sc.lag);
    for (int32_t k = 1; k < soonest; ++k) {
      const float x = m.x + m.vx * static_cast<float>(k) - 2, y = m.y + m.vy * static_cast<float>(k) - 2;
      if (x < LEFT || x > RIGHT || y < 110 || y > BOTTOM) continue;
      const float need = std::max(std::abs(x - static_cast<float>(sc.px)), std::abs(y - static_cast<float>(sc.py)));
      if (need <= static_cast<float>(PLAYER_STEP * k) + 4) {
        soonest = k;
        goal.x = x;
        goal.y = y;
        found = true;
        break;
      }
    }
  }
  return found;
}

Goal chooseGoal(Pilot& p, const Scene& sc) {
  if (--p.homeTimer <= 0) {
    p.homeTimer = 240 + drawBelow(p, 240);
    p.homeX = 40 + drawBelow(p, 129);
    p.homeY = 222 + drawBelow(p, 29);
  }
  Goal goal{static_cast<float>(p.homeX), static_cast<float>(p.homeY), -1};
  bestTarget(p, sc, goal);
  Goal item = goal;
  if (nearestItem(p, sc, item)) {
    goal.x = item.x;
    goal.y = item.y;
  }
  return goal;
}

// --- searching the moves ---

struct Step {
  int16_t x, y;
  int16_t field;
};

constexpr int32_t MOVE_X[MOVES] = {0, -1, 1, 0, 0, -1, 1, -1, 1};
constexpr int32_t MOVE_Y[MOVES] = {0, 0, 0, -1, 1, -1, -1, 1, 1};

void walk(const Scene& sc, int32_t first, int32_t second, Step (&steps)[LOOK + 1]) {
  int32_t x = sc.px, y = sc.py;
  steps[0] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(sc.field)};
  for (int32_t k = 1; k <= HORIZON; ++k) {
    const int32_t move = k <= sc.firstLeg ? first : second;
    x = std::clamp(x + PLAYER_STEP * MOVE_X[move], LEFT, RIGHT);
    y = std::clamp(y + PLAYER_STEP * MOVE_Y[move], TOP, BOTTOM);
    steps[k] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(fieldOffset(sc.cellSize, x))};
  }
  for (int32_t k = HORIZON + 1; k <= LOOK; ++k) steps[k] = steps[HORIZON];
}

float later(int32_t k) { return static_cast<float>(HORIZON + 1 - k) / HORIZON; }

// A crossing enemy's path against one plan: it falls at its speed until it is below the player,
// then flies at the player's side of it.
void crossingPath(const Threat& t, const Step (&steps)[LOOK + 1], float (&xs)[LOOK + 1], float (&ys)[LOOK + 1]) {
  float x = t.x[0], y = t.y[0], vx = t.x[1] - t.x[0], vy = t.y[1] - t.y[0];
  bool turned = false;
  xs[0] = x;
  ys[0] = y;
  for (int32_t k = 1; k <= LOOK; ++k) {
    x += vx;
    y += vy;
    if (!turned && y > static_cast<float>(steps[k - 1].y)) {
      turned = true;
      const float playerX = static_cast<float>(steps[k - 1].x - (t.withField ? steps[k - 1].field : 0));
      vx = (playerX < x ? -1.0f : 1.0f) * std::min(vy, 3.5f);
      vy = 0.25f;
    }
    xs[k] = x;
    ys[k] = y;
  }
}

float planCost(const Scene& sc, const Step (&steps)[LOOK + 1], const Goal& goal) {
  float cost = 0;
  int32_t hit = LOOK + 1;
  int32_t lateHits = 0;
  float pathX[LOOK + 1], pathY[LOOK + 1];
  for (int32_t n = 0; n < sc.count; ++n) {
    const Threat& t = sc.threats[n];
    const float* xs = t.x;
    const float* ys = t.y;
    if (t.crossing) {
      crossingPath(t, steps, pathX, pathY);
      xs = pathX;
      ys = pathY;
    }
    for (int32_t k = 1; k <= LOOK && k < hit; ++k) {
      const float tx = xs[k] + (t.withField ? static_cast<float>(steps[k].field) : 0.0f);
      const float dx = std::abs(tx - static_cast<float>(steps[k].x) + t.offset);
      const float dy = std::abs(ys[k] - static_cast<float>(steps[k].y) + t.offset);
      const float gap = std::max(dx, dy) - t.range - t.margin[k];
      if (gap < 0) {
        if (t.role == Role::HARM) {
          if (k <= HORIZON) {
            hit = k;
          } else {
            ++lateHits;
            break;
          }
        } else if (k > HORIZON) {
          break;
        } else {
          cost += (t.role == Role::WANT ? -CATCH : TOUCH) * later(k);
          break;
        }
      } else if (t.role == Role::HARM && gap < NEAR_GAP && k <= HORIZON) {
        cost += NEAR * (1 - gap / NEAR_GAP) * later(k);
      }
    }
  }
  if (hit <= HORIZON) cost += HIT * static_cast<float>(HORIZON + 1 - hit);
  cost += LATE_HIT * static_cast<float>(lateHits);
  float distance = 0;
  for (int32_t k = 1; k <= HORIZON; ++k) {
    distance += std::abs(steps[k].x - goal.x) + 0.5f * std::abs(steps[k].y - goal.y);
    if (steps[k].x < EDGE) distance += static_cast<float>(EDGE - steps[k].x);
    if (steps[k].x > RIGHT - EDGE) distance += static_cast<float>(steps[k].x - (RIGHT - EDGE));
  }
  const Step& end = steps[HORIZON];
  cost += distance / HORIZON + std::abs(end.x - goal.x) + 0.5f * std::abs(end.y - goal.y);
  // Corners and the top leave no room to dodge.
  if (end.x < 16) cost += static_cast<float>(16 - end.x) * 3;
  if (end.x > RIGHT - 16) cost += static_cast<float>(end.x - (RIGHT - 16)) * 3;
  if (end.y > BOTTOM - 8) cost += static_cast<float>(end.y - (BOTTOM - 8)) * 3;
  if (end.y < 120) cost += static_cast<float>(120 - end.y) * 2;
  return cost;
}

int32_t bestMove(const Pilot& p, const Scene& sc, const Goal& goal) {
  float best = 0;
  int32_t choice = 0;
  for (int32_t plan = 0; plan < PLANS; ++plan) {
    const int32_t first = plan / MOVES, second = plan % MOVES;
    Step steps[LOOK + 1];
    walk(sc, first, second, steps);
    float cost = planCost(sc, steps, goal);
    if (MOVE_X[first] != p.lastMoveX || MOVE_Y[first] != p.lastMoveY) cost += TURN;
    if (plan == 0 || cost < best) {
      best = cost;
      choice = first;
    }
  }
  return choice;
}

}  // namespace

void initPilot(Pilot& pilot, uint32_t seed, const PilotOptions& options) {
  pilot = Pilot{};
  pilot.options = options;
  pilot.options.reaction = std::clamp(options.reaction, 0, PILOT_MAX_REACTION);
  pilot.options.hold = std::clamp(options.hold, 0, PILOT_MAX_HOLD);
  pilot.options.aimError = std::clamp(options.aimError, 0, PILOT_MAX_AIM_ERROR);
  pilot.views.resize(static_cast<std::size_t>(pilot.options.reaction) + 1);
  pilot.movesX.resize(static_cast<std::size_t>(pilot.options.reaction));
  pilot.movesY.resize(static_cast<std::size_t>(pilot.options.reaction));
  pilot.random = (seed ^ 0x9E3779B9u) * 2654435761u;
  if (pilot.random == 0) pilot.random = 1;
  for (int32_t k = 0; k < 8; ++k) draw(pilot);
}

PilotControls steerPilot(Pilot& pilot, std::span<const SpriteLayer* const, LAYERS> layers) {
  const int32_t reaction = pilot.options.reaction;
  const int32_t ring = reaction + 1;
  pilot.newest = (pilot.newest + 1) % ring;
  capture(pilot.views[static_cast<std::size_t>(pilot.newest)], layers);
  if (pilot.viewsSeen < ring) ++pilot.viewsSeen;
  PilotControls out;
  // What it sees: the frame `reaction` frames back, once it has seen that many.
  const bool ready = pilot.viewsSeen == ring;
  const PilotView& view = pilot.views[static_cast<std::size_t>((pilot.newest + 1) % ring)];
  const PilotSeen* player = ready && view.player.visible ? &view.player : nullptr;
  Scene sc;
  sc.cellSize = view.cellSize;
  sc.lag = static_cast<float>(reaction);
  sc.firstLeg = std::max(FIRST_LEG, pilot.options.hold);
  if (ready) watchAll(pilot, view, fieldOffset(sc.cellSize, player ? player->x : 0));
  if (!player || player->glyph == GLYPH_EXPLOSION) {
    pilot.lastHeld = 0;
    pilot.lastMoveX = pilot.lastMoveY = 0;
    pilot.target = -1;
    pilot.holdLeft = 0;
  } else {
    // Where the player is now: where it was seen, moved by every move made since.
    sc.seenPx = player->x;
    sc.seenPy = player->y;
    int32_t x = player->x, y = player->y;
    for (int32_t k = 0; k < reaction; ++k) {
      const auto at = static_cast<std::size_t>((pilot.oldestMove + k) % reaction);
      x = std::clamp(x + PLAYER_STEP * pilot.movesX[at], LEFT, RIGHT);
      y = std::clamp(y + PLAYER_STEP * pilot.movesY[at], TOP, BOTTOM);
    }
    sc.px = x;
    sc.py = y;
    sc.field = fieldOffset(sc.cellSize, x);
    if (pilot.options.aimError > 0 && --pilot.aimTimer <= 0) {
      pilot.aimTimer = 30 + drawBelow(pilot, 60);
      pilot.aimShift = drawBelow(pilot, 2 * pilot.options.aimError + 1) - pilot.options.aimError;
    }
    sc.aimShift = pilot.aimShift;
    gatherThreats(pilot, sc);
    const Goal goal = chooseGoal(pilot, sc);
    pilot.target = goal.target;
    if (pilot.holdLeft > 0) {
      --pilot.holdLeft;
      out.stickX = pilot.lastMoveX;
      out.stickY = pilot.lastMoveY;
    } else {
      const int32_t move = bestMove(pilot, sc, goal);
      out.stickX = MOVE_X[move];
      out.stickY = MOVE_Y[move];
      if (pilot.options.hold > 1 && (out.stickX != pilot.lastMoveX || out.stickY != pilot.lastMoveY))
        pilot.holdLeft = pilot.options.hold - 1;
    }
    // Tapping, every press a volley as soon as shots are free; they are kept for what is lined
    // up, unless none is in the air.
    out.heldButtons = !pilot.lastHeld && (goal.lined || !view.shotsFlying) ? 1u : 0u;
    pilot.lastHeld = out.heldButtons;
    pilot.lastMoveX = out.stickX;
    pilot.lastMoveY = out.stickY;
  }
  if (reaction > 0) {
    // The oldest move drops out of the reckoning as the frame it led to comes into view.
    const auto at = static_cast<std::size_t>(pilot.oldestMove);
    pilot.movesX[at] = static_cast<int8_t>(out.stickX);
    pilot.movesY[at] = static_cast<int8_t>(out.stickY);
    pilot.oldestMove = (pilot.oldestMove + 1) % reaction;
  }
  return out;
}

}  // namespace zev
