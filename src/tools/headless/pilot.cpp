// The pilot's frame: watch the sprites, predict where each will be over the next frames, choose
// where the player should go (an item to catch, something to shoot, a place to wait), search the
// plans of two moves for the one that stays clear and gets there, and tap fire.
#include "tools/headless/pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/enemy_record.h"
#include "graphics/font.h"

namespace zev {
namespace {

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

// The field's sideways offset for a player sprite x: the field is 15 cells wide, wider than the
// screen, and slides against the player's moves.
int32_t fieldOffset(const SpriteLayer* mapLayer, int32_t playerX) {
  const int32_t cell = mapLayer && mapLayer->font ? mapLayer->font->glyphWidth : 18;
  return -((MAP_COLUMNS * cell - SCREEN_WIDTH) * playerX) / 210;
}

bool isItem(uint8_t g) {
  return g == ITEM_MULTIPLIER || g == ITEM_POWER || g == ITEM_SPECIAL || g == ITEM_RAPID || g == ITEM_CALM;
}
bool isFortress(uint8_t g) { return g == 0 || (g >= FORTRESS_FIRST && g <= FORTRESS_LAST); }

void watch(PilotTrack& t, const SpriteLayer* layer, int32_t index, bool withField, int32_t field) {
  const Sprite* s = visibleSprite(layer, index);
  if (!s) {
    t.seen = 0;
    return;
  }
  if (t.seen == 0) t.withField = withField;
  const int32_t x = s->x - (t.withField ? field : 0);
  const int32_t y = s->y;
  if (t.seen > 0 && (std::abs(x - t.x[0]) > JUMP || std::abs(y - t.y[0]) > JUMP)) {
    t.seen = 0;
    t.withField = withField;
  }
  if (t.seen == 0 || s->glyph != t.glyph) t.glyphAge = 0;
  for (int32_t k = PILOT_MEMORY - 1; k > 0; --k) {
    t.x[k] = t.x[k - 1];
    t.y[k] = t.y[k - 1];
  }
  t.x[0] = static_cast<int16_t>(s->x - (t.withField ? field : 0));
  t.y[0] = static_cast<int16_t>(y);
  t.glyph = s->glyph;
  if (t.seen < (1 << 20)) ++t.seen;
  if (t.glyphAge < (1 << 20)) ++t.glyphAge;
}

void watchAll(Pilot& p, std::span<const SpriteLayer* const, GAME_LAYERS> layers, int32_t field) {
  for (int32_t k = 0; k < BULLET_COUNT; ++k) watch(p.bullets[k], layers[SHOT_LAYER], FIRST_BULLET_SPRITE + k, false, field);
  for (int32_t k = 0; k < ENEMY_COUNT; ++k) {
    const Sprite* s = visibleSprite(layers[ENEMY_LAYER], k + 1);
    const bool withField = s && !isFortress(s->glyph) && s->glyph != ESCORT;
    watch(p.enemies[k], layers[ENEMY_LAYER], k + 1, withField, field);
  }
  for (int32_t k = 0; k < ROCK_COUNT; ++k) watch(p.rocks[k], layers[ROCK_LAYER], k + 1, true, field);
  watch(p.boss, layers[BANNER_LAYER], BOSS_SPRITE, false, field);
  for (int32_t k = 0; k < MAP_CELLS; ++k) watch(p.cells[k], layers[MAP_LAYER], k, true, field);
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
  Role role;
};

constexpr int32_t MAX_THREATS = BULLET_COUNT + 2 * ENEMY_COUNT + ROCK_COUNT + 2;

struct Scene {
  int32_t px = 0, py = 0;  // the player's corner
  int32_t field = 0;       // the field's offset now
  const SpriteLayer* mapLayer = nullptr;
  Threat threats[MAX_THREATS];
  int32_t count = 0;
};

void addThreat(Scene& sc, const Motion& m, float offset, float range, bool withField, Role role, float margin,
               float growth) {
  if (sc.count >= MAX_THREATS) return;
  Threat& t = sc.threats[sc.count];
  for (int32_t k = 0; k <= LOOK; ++k) {
    t.x[k] = m.xAt(static_cast<float>(k));
    t.y[k] = m.yAt(static_cast<float>(k));
    t.margin[k] = margin + growth * static_cast<float>(k);
  }
  t.offset = offset;
  t.range = range;
  t.withField = withField;
  t.role = role;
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
      const float dx = static_cast<float>(sc.px) - m.x, dy = static_cast<float>(sc.py) - m.y;
      const float n = std::floor(std::max(std::abs(dx), std::abs(dy)) / 16) + 1;
      m.vx = dx * 3.5f / n / 16;
      m.vy = dy * 3.5f / n / 16;
      margin = 2;
      growth = 0.3f;
    }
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
    const Motion steady = motionOf(t, jitters ? 4 : 2, false);
    const float margin = steady.samples == 0 ? 3.0f : 1.0f + (jitters ? 1.0f : 0.0f);
    const float growth = steady.samples == 0 ? 0.5f : 0.15f;
    addThreat(sc, steady, 0, 12, t.withField, Role::HARM, margin, growth);
    if (!jitters) {
      const Motion turning = motionOf(t, 2, true);
      if (std::abs(turning.ax) + std::abs(turning.ay) > 0.05f)
        addThreat(sc, turning, 0, 12, t.withField, Role::HARM, margin, growth);
    }
  }
  for (const PilotTrack& t : p.rocks) {
    if (t.seen == 0) continue;  // a rock still hurts while it explodes
    const Motion m = motionOf(t, 4, false);
    addThreat(sc, m, 2, 14, true, Role::HARM, t.glyph == GLYPH_EXPLOSION ? 4.0f : 1.0f, 0.1f);
  }
  if (p.boss.seen > 0 && p.boss.glyph != GLYPH_EXPLOSION) {
    addThreat(sc, bossMotion(p.boss), 9, 20, false, Role::HARM, 2, 0.15f);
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
    aimX = tx + c.aimOffset;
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
  const float x = c.m.xAt(flight) + (c.withField ? static_cast<float>(sc.field) : 0.0f) + c.aimOffset;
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

float cellValue(const PilotTrack& t) {
  switch (t.glyph) {
    case TURRET: return 45;
    case OPEN_BONUS: return t.glyphAge >= BONUS_READY ? 60 : 0;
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
    consider({motionOf(t, 2, false), -1, 2, 8, enemyValue(t.glyph), t.withField, k});
  }
  for (int32_t k = 0; k < ROCK_COUNT; ++k) {
    const PilotTrack& t = p.rocks[k];
    if (t.seen == 0 || t.glyph == GLYPH_EXPLOSION) continue;
    consider({motionOf(t, 4, false), 1, 4, 10, 20, true, 100 + k});
  }
  if (p.boss.seen > 0 && p.boss.glyph != GLYPH_EXPLOSION) consider({bossMotion(p.boss), 8, 11, 15, 50, false, 200});
  for (int32_t k = 0; k < MAP_CELLS; ++k) {
    const PilotTrack& t = p.cells[k];
    if (t.seen == 0) continue;
    consider({motionOf(t, 4, false), 1, 4, 10, cellValue(t), true, 300 + k});
  }
  return found;
}

// The wanted item the player can reach first, and where.
bool nearestItem(const Pilot& p, const Scene& sc, Goal& goal) {
  int32_t soonest = 90;
  bool found = false;
  for (const PilotTrack& t : p.bullets) {
    if (t.seen < 2 || !isItem(t.glyph) || !wanted(p, t.glyph)) continue;
    const Motion m = motionOf(t, PILOT_MEMORY - 1, false);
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
    const int32_t move = k <= FIRST_LEG ? first : second;
    x = std::clamp(x + PLAYER_STEP * MOVE_X[move], LEFT, RIGHT);
    y = std::clamp(y + PLAYER_STEP * MOVE_Y[move], TOP, BOTTOM);
    steps[k] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(fieldOffset(sc.mapLayer, x))};
  }
  for (int32_t k = HORIZON + 1; k <= LOOK; ++k) steps[k] = steps[HORIZON];
}

float later(int32_t k) { return static_cast<float>(HORIZON + 1 - k) / HORIZON; }

float planCost(const Scene& sc, const Step (&steps)[LOOK + 1], const Goal& goal) {
  float cost = 0;
  int32_t hit = LOOK + 1;
  int32_t lateHits = 0;
  for (int32_t n = 0; n < sc.count; ++n) {
    const Threat& t = sc.threats[n];
    for (int32_t k = 1; k <= LOOK && k < hit; ++k) {
      const float tx = t.x[k] + (t.withField ? static_cast<float>(steps[k].field) : 0.0f);
      const float dx = std::abs(tx - static_cast<float>(steps[k].x) + t.offset);
      const float dy = std::abs(t.y[k] - static_cast<float>(steps[k].y) + t.offset);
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
  pilot.random = (seed ^ 0x9E3779B9u) * 2654435761u;
  if (pilot.random == 0) pilot.random = 1;
  for (int32_t k = 0; k < 8; ++k) draw(pilot);
}

PilotControls steerPilot(Pilot& pilot, std::span<const SpriteLayer* const, GAME_LAYERS> layers) {
  const Sprite* player = visibleSprite(layers[ENEMY_LAYER], 0);
  const int32_t playerX = player ? player->x : 0;
  Scene sc;
  sc.mapLayer = layers[MAP_LAYER];
  sc.field = fieldOffset(sc.mapLayer, playerX);
  watchAll(pilot, layers, sc.field);
  PilotControls out;
  if (!player || player->glyph == GLYPH_EXPLOSION) {
    pilot.lastHeld = 0;
    pilot.lastMoveX = pilot.lastMoveY = 0;
    pilot.target = -1;
    return out;
  }
  sc.px = player->x;
  sc.py = player->y;
  gatherThreats(pilot, sc);
  const Goal goal = chooseGoal(pilot, sc);
  pilot.target = goal.target;
  const int32_t move = bestMove(pilot, sc, goal);
  out.stickX = MOVE_X[move];
  out.stickY = MOVE_Y[move];
  // Tapping, every press a volley as soon as shots are free; they are kept for what is lined up,
  // unless none is in the air.
  bool flying = false;
  for (int32_t k = 0; k < SHOT_COUNT; ++k) flying = flying || visibleSprite(layers[SHOT_LAYER], k);
  out.heldButtons = !pilot.lastHeld && (goal.lined || !flying) ? 1u : 0u;
  pilot.lastHeld = out.heldButtons;
  pilot.lastMoveX = out.stickX;
  pilot.lastMoveY = out.stickY;
  return out;
}

}  // namespace zev
