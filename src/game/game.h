#pragma once
// The game proper as one object: the title and attract cycle, the character select, the stages
// and lives, the end-of-game bookkeeping and the demo. `stepGame` advances it by exactly one
// presented frame from that frame's controls; `drawGame` draws the picture of the current frame
// into the game bitmap and writes every sprite of layers 0 to 8 from the game's figures (the frame
// presentation then draws layers 0 to 7 over the bitmap). The game never presents, never reads a
// device and never touches a file: what it wants of the program around it (demo playback, a
// backup save, leaving for the service menu) it says in GameStep.

#include <cstdint>
#include <memory>

#include "game/enemy_record.h"
#include "game/figure.h"
#include "game/game_audio.h"
#include "game/game_state.h"
#include "game/random.h"
#include "game/stage_map_file.h"

namespace zev {

struct Bitmap;
struct Font;
struct SpriteLayer;

constexpr int32_t GAME_FONTS = 8;
constexpr int32_t GAME_LAYERS = 9;

// Sprite layers by role.
constexpr int32_t SHOT_LAYER = 1;    // player shots 0-11, enemy bullets and items 12-62
constexpr int32_t ENEMY_LAYER = 3;   // the player 0, enemies 1-48
constexpr int32_t ROCK_LAYER = 4;    // rocks 1-16
constexpr int32_t BANNER_LAYER = 6;  // banners 0-7, the boss 63
constexpr int32_t MAP_LAYER = 8;     // the map cells

constexpr int32_t SHOT_COUNT = 12;
constexpr int32_t ENEMY_COUNT = 48;
constexpr int32_t ROCK_COUNT = 16;
constexpr int32_t BULLET_COUNT = 51;
constexpr int32_t FIRST_BULLET_SPRITE = 12;
constexpr int32_t BOSS_SPRITE = 63;
constexpr int32_t MAP_RING_ROWS = 17;
constexpr int32_t MAP_CELLS = MAP_RING_ROWS * MAP_COLUMNS;
constexpr int32_t BANNER_GLYPHS = 8;  // banner layer sprites 0-7

// Everything the game draws with and plays through; it owns none of it, and copies of a game
// share it.
struct GameResources {
  Bitmap* bitmap = nullptr;              // the 224 x 288 game bitmap
  Font* fonts[GAME_FONTS] = {};
  SpriteLayer* layers[GAME_LAYERS] = {};
  const Bitmap* titleImage = nullptr;    // layer image 0
  SoundEffects* effects = nullptr;
  GameMusic* music = nullptr;
  const StageMap* stageMap = nullptr;
  uint32_t demoSeed = 0;
  int32_t startPower = 1;
};

// One frame of controls as the frame presentation left them, and the frame's clock.
struct FrameControls {
  int32_t stickX = 0;            // -1, 0, +1
  int32_t stickY = 0;
  uint32_t heldButtons = 0;
  uint32_t triggeredButtons = 0;     // pressed this frame (live or recorded)
  uint32_t rawTriggeredButtons = 0;  // pressed this frame by the user
  uint32_t frameCounter = 0;     // frames presented so far
  int64_t clockSeconds = 0;      // the wall clock, read when a pass seeds the generator
  const AudioAnswers* audio = nullptr;  // recorded answers to replay, or none
};

enum class Playback : int32_t { UNCHANGED, START, STOP };

struct GameStep {
  bool leave = false;        // the player asked for the service menu: playGame returns
  bool saveBackup = false;   // a finished game changed the backup data
  Playback playback = Playback::UNCHANGED;  // demo playback from the first recorded frame, or live
  AudioAnswers audio;        // what the game's questions to the sound were answered this frame
};

// --- the parts of the game's state ---

// An enemy, rock, bullet or item, the boss, a fortress part or a map cell: its record and what
// its sprite shows.
struct Entity {
  EnemyRecord record;
  Figure figure;
};

struct Star {
  int32_t x;
  int32_t y;  // eighths of a pixel
  int32_t colour;
  int32_t speed;
  int32_t period;
};

struct Starfield {
  bool started = false;
  Star stars[256] = {};
  int32_t cometX = 0;
  int32_t cometY = 288;
  int32_t cometColour = 0;
  int32_t cometSize = 1;
  int32_t cometTimer = 0;
  // What the last update drew with.
  int32_t drawPx = 0;
  uint32_t drawFrame = 0;
  bool cometDrawn = false;
};

struct MapState {
  int32_t mode = 0;            // 0 stopped, 1 running, 2 boss phase, 3 barrier rows
  int32_t barrierCounter = 0;  // negative before running resumes, positive before it stops
  int32_t sequencePosition = 0;
  const MapSection* section = nullptr;
  int32_t row = 0;
  int32_t ringRow = 0;
  int32_t rowTimer = 180;
  int32_t cellSize = 18;
  int32_t bonusValue = 0;
  int32_t turretBulletSpeed = 3;
  int32_t hidden = 0;
  LevelColours colours = {};
  Entity cells[MAP_CELLS] = {};  // map layer sprite i is cell i
};

struct Director {
  int32_t formationType = 0;
  int32_t formationLeft = 0;
  int32_t formationFirst = 0;
  int32_t lastSpawnedType = -1;
  int32_t formationTimer = 0;
  int32_t rockTimer = 0;
  int32_t fortressCountdown = 0;
  int32_t fortressWarning = 0;
  int32_t warningCounter = 0;
  int32_t fortressStay = 0;
  int32_t fortressEnder = 7;  // the part that ends the fortress after its stay
  int32_t bossPhase = 0;
  int32_t escortWaves = 0;
  int32_t wavesSpawned = 0;
  int32_t escortDelay = 0;
  int32_t bossDelay = 0;
  int32_t bossGrace = 0;
  int32_t escortsFull = 0;
  int32_t escortsLeft = 0;
  int32_t escortsSeen = 0;  // escorts left at the last frame, for the grace
  int32_t escalationTimer = 0;
  int32_t stragglerTimer = 0;
  int32_t stragglerBurst = 0;
  int32_t bonusShipPending = 0;
  int32_t bonusShipTimer = 0;
  int32_t bonusShipAvailable = 0;
  int32_t bulletSpeedBonus = 3;
  int32_t liveEnemies = 0;
  int32_t rocksNormal = 0;
  int32_t rocksBoss = 0;
  int32_t formationsEnabled = 0;
  int32_t type2Allowed = 0;
  int32_t lastLevel = INT32_MIN;
  int32_t lastEffective = INT32_MIN;
};

struct PlayerState {
  int32_t px = PLAYER_START_X;  // the centre; the figure's corner is 8 pixels up and left of it
  int32_t py = PLAYER_START_Y;
  uint32_t lastShotTime = 0;
  Figure figure;                 // enemy layer sprite 0
  Figure shots[SHOT_COUNT];      // shot layer sprites 0-11
  int32_t shotFieldX[SHOT_COUNT] = {};
};

struct HudState {
  int32_t chainShown = 0;
  int32_t chainValue = 0;
  int32_t lastBonusShown = 0;
  int32_t bonusCountdown = 0;
  // What the last update decided for the frame's chain column.
  int32_t chainColumn = 0;  // 0 none, 1 stage bonus, 2 live chain, 3 chain shown
};

struct BannerState {
  int32_t lastStage = INT32_MIN;
  int32_t lastMode = INT32_MIN;
  Figure glyphs[BANNER_GLYPHS];
};

// Where the flow stands between two frames.
enum class Screen : int32_t {
  NONE,           // not begun
  START,          // the cleared picture at the start of playGame
  CREDIT,         // the starfield before the title
  TITLE_RELEASE,  // waiting for the fire buttons to be released
  TITLE_RANKING,  // a ranking scrolls by
  TITLE_BLANK,    // the gap after a ranking
  TITLE,          // the title picture
  PREPARE,        // the starfield before the select
  SELECT,         // choosing a character
  PASS_START,     // the starfield before a pass
  PLAY,           // a pass's frame loop
};

struct Flow {
  Screen screen = Screen::NONE;
  int32_t waitFrames = 0;     // frames still to present of the current picture
  int32_t titlePhase = 1;     // 1 score ranking, 2 level ranking, 3 title
  int32_t phaseFrames = 0;
  int32_t highlightRow = -1;
  int32_t codeIndex = 0;      // position in the hidden-mode code
  int32_t selection = 0;
  int32_t selectOffset = 0;
  int32_t previousStickY = 0;
  int32_t idleFrames = 0;
  int32_t confirmed = 0;
  int32_t freshLife = 1;      // the pass starts after a lost life (or the game's start)
  int32_t gameOverPass = 0;
  int32_t clearStarted = 0;
  int32_t escortsRemembered = 0;
  int32_t clearWait = 0;
  int32_t loopEnds = 0;       // the frame loop ends after this frame
  int32_t firstFrame = 0;     // the frame loop's first frame is being made
  int32_t toTitle = 0;        // a fire button ended a ranking: the title follows the gap
  uint32_t startFrame = 0;    // frame counter at the game's start
};

// What drawGame draws.
enum class Picture : int32_t { BLANK, STARS, TITLE_RANKING, TITLE_BLANK, TITLE, SELECT, PLAY };

// A value: a copy plays on exactly as the game it was copied from, given the same controls. It
// holds its own generator and records; the program hands them in and takes them back.
struct Game {
  GameResources res;
  GameAudio audio;
  Random random;
  BackupData backup = {};  // the rankings and the characters' statistics
  GameState state;
  Flow flow;
  Picture picture = Picture::BLANK;
  bool hudHighlight = false;
  uint32_t pictureFrame = 0;  // the frame counter the picture was made at
  Starfield stars;
  MapState map;
  Director director;
  // The pools, each entry on its sprite: enemies on enemy layer sprites 1-48, rocks on rock layer
  // sprites 1-16, bullets and items on shot layer sprites 12-62, the boss on banner sprite 63.
  Entity enemies[ENEMY_COUNT] = {};
  Entity rocks[ROCK_COUNT] = {};
  Entity bullets[BULLET_COUNT] = {};
  Entity boss = {};
  PlayerState player;
  HudState hud;
  BannerState banners;
  CharacterStats scratchStats = {};
  FrameControls controls;   // this frame's
  uint32_t frame = 0;       // this frame's counter
  GameStep* out = nullptr;  // this frame's requests
  std::shared_ptr<const Bitmap> hiddenTitle;  // the title picture with its colour 255 turned red
};

// Binds a game to its resources and puts it at the start of playGame, with cleared records and a
// generator of state 0. 0, or -108 when the hidden-mode title picture cannot be made.
int32_t createGame(Game& game, const GameResources& resources);
void destroyGame(Game& game);

GameStep stepGame(Game& game, const FrameControls& controls);
void drawGame(const Game& game);

// A short name of the flow's screen, for traces.
const char* screenName(const Game& game);

// --- shared by the game's parts ---

// The statistics record the game keeps now, or none.
CharacterStats* statsOf(Game& game);

Font& gameFont(const Game& game, int32_t n);
// The font a sprite layer draws its glyphs in, which sizes them.
const Font& layerFont(const Game& game, int32_t layer);

}  // namespace zev
