// One whole frame of a busy stage. BM_BusyStageFrame: the game's step, its picture, and the
// presentation's work without the pacing wait (the sprite layers drawn over the picture, the copy
// into the drawing surface at double size, the layers restored). BM_WholeFrame: all of that, and
// then what the window costs: the picture copied to the primary surface and shown in a 32-bit
// window surface in memory of 1, 2 or 3 times 1024 x 768, as the game shows it on the window
// surface path (every row of a busy stage changes every frame). Every enemy and bullet slot is in
// use.
// Counters: "frame_share", the frame's time as a share of the 16.7 ms a frame may take, and
// "vs_copy", the frame's time over the frame copy alone of the same geometry, measured in the
// same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/frame_copy.h"
#include "game/game_parts.h"
#include "platform/common/objects.h"
#include "platform/common/picture_scaler.h"
#include "support/game_board.h"
#include "video/display_window.h"

namespace {

using namespace zev;

struct Busy {
  test::GameBoard& board = test::GameBoard::shared();
  Game game;
  uint32_t frame = 1000;
  uint32_t previousHeld = 0;
  std::vector<uint8_t> surface = std::vector<uint8_t>(800 * 600);
  SurfaceLock lock;

  Busy() {
    createGame(game, board.resources());
    lock.base = surface.data();
    lock.pitch = lock.width = 800;
    lock.height = 600;
    lock.originPointer = surface.data() + 12 * 800 + 176;
    // Through the title and the select into the first pass.
    for (int i = 0; i < 2000 && game.flow.screen != Screen::PLAY; ++i) step(i % 8 == 0 ? 1 : 0);
  }
  ~Busy() { destroyGame(game); }

  void step(uint32_t held) {
    FrameControls c;
    c.heldButtons = held;
    c.triggeredButtons = held & ~previousHeld;
    previousHeld = held;
    c.frameCounter = frame++;
    c.clockSeconds = 1049155200;
    stepGame(game, c);
  }

  // Every free enemy slot gets a falling enemy and every enemy on screen fires.
  void fillPools() {
    game.state.lives = 3;
    game.state.deathTimer = 0;
    game.director.formationFirst = 0;
    for (int32_t i = 0; i < ENEMY_COUNT; ++i) {
      Figure& s = game.enemies[i].figure;
      EnemyRecord& r = game.enemies[i].record;
      if (!s.shown) {
        r = EnemyRecord{};
        r.type = 0;
        spawnEnemy(game, Pool::ENEMY, i, game.player.figure, 0);
        r.y = (16 + i * 5) * 16;
      }
    }
    // Every free bullet slot gets a bullet, from the enemies on screen in turn.
    for (int32_t tries = 0; tries < 4 * ENEMY_COUNT && bulletsInUse() < BULLET_COUNT; ++tries) {
      const int32_t i = tries % ENEMY_COUNT;
      EnemyRecord shooter = game.enemies[i].record;
      shooter.fireAlways = 1;
      fireBullet(game, game.enemies[i].figure, shooter, game.player.figure);
    }
  }

  int32_t enemiesInUse() {
    int32_t n = 0;
    for (int32_t i = 0; i < ENEMY_COUNT; ++i) n += game.enemies[i].figure.shown ? 1 : 0;
    return n;
  }

  int32_t bulletsInUse() {
    int32_t n = 0;
    for (const Entity& bullet : game.bullets) n += bullet.figure.shown ? 1 : 0;
    return n;
  }

  void presentWork() {
    for (int32_t l = 0; l < 8; ++l) drawSpriteLayer(board.layers[l]);
    copyPicture(*board.bitmap, lock, CopyVariant::UprightDoubled);
    for (int32_t l = 7; l >= 0; --l) restoreSpriteLayer(board.layers[l]);
  }
};

void BM_BusyStageFrame(benchmark::State& state) {
  static Busy busy;
  uint32_t tap = 0;
  int64_t enemies = 0, bullets = 0;
  for (auto _ : state) {
    busy.fillPools();
    state.PauseTiming();
    enemies += busy.enemiesInUse();
    bullets += busy.bulletsInUse();
    state.ResumeTiming();
    busy.step((++tap / 2) % 2);
    drawGame(busy.game);
    busy.presentWork();
    benchmark::ClobberMemory();
  }
  // The copy alone, timed the same way in the same run.
  const int reps = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) {
    copyPicture(*busy.board.bitmap, busy.lock, CopyVariant::UprightDoubled);
    benchmark::ClobberMemory();
  }
  const double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
  state.counters["frame_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The slots in use as each step begins, on average.
  const double steps = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["enemies"] = static_cast<double>(enemies) / steps;
  state.counters["bullets"] = static_cast<double>(bullets) / steps;
  state.counters["vs_copy"] = benchmark::Counter(static_cast<double>(state.iterations()) * copySeconds,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall-clock time for the frames, as for the copy it is set against: one clock for both.
BENCHMARK(BM_BusyStageFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The 800 x 600 mode's surfaces and a window of range(0) times 1024 x 768.
struct Screen {
  platform::Surface drawing, primary;
  platform::Palette palette;
  platform::Rect pictureRect{176, 12, 176 + 448, 12 + 576};
  platform::WindowPicture picture;
  bool shown = false;
  int32_t width, height;
  std::vector<uint32_t> window;

  explicit Screen(int32_t scale) : width(1024 * scale), height(768 * scale) {
    for (platform::Surface* s : {&drawing, &primary}) {
      s->width = s->pitch = 800;
      s->height = 600;
      s->pixels.assign(800 * 600, 1);
    }
    primary.primary = true;
    buildInitialPalette(palette.entries);
    primary.palette = &palette;
    window.assign(static_cast<std::size_t>(width) * height, 0);
  }

  void show() {
    platform::blitSurface(&primary, &pictureRect, &drawing, &pictureRect);
    const platform::Rect& u = primary.unshown;
    if (u.top >= u.bottom && shown) return;
    const platform::PictureChange change =
        shown ? platform::PictureChange{u.top, u.bottom, u.left, u.right, false} : platform::PictureChange{0, 600, 0, 800, true};
    platform::drawChange(picture, primary.pixels.data(), primary.pitch, 800, 600, palette.entries, change,
                         reinterpret_cast<uint8_t*>(window.data()), width * 4, width, height, platform::PixelLayout{});
    primary.unshown = {};
    shown = true;
  }
};

void BM_WholeFrame(benchmark::State& state) {
  static Busy busy;
  Screen screen(static_cast<int32_t>(state.range(0)));
  SurfaceLock lock;
  lock.base = screen.drawing.pixels.data();
  lock.pitch = lock.width = 800;
  lock.height = 600;
  lock.originPointer = lock.base + 12 * 800 + 176;
  uint32_t tap = 0;
  for (auto _ : state) {
    busy.fillPools();
    busy.step((++tap / 2) % 2);
    drawGame(busy.game);
    for (int32_t l = 0; l < 8; ++l) drawSpriteLayer(busy.board.layers[l]);
    copyPicture(*busy.board.bitmap, lock, CopyVariant::UprightDoubled);
    for (int32_t l = 7; l >= 0; --l) restoreSpriteLayer(busy.board.layers[l]);
    screen.show();
    benchmark::ClobberMemory();
  }
  state.counters["frame_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::to_string(screen.width) + "x" + std::to_string(screen.height) + " window, picture " +
                 std::to_string(screen.picture.scaler.width) + "x" + std::to_string(screen.picture.scaler.height));
}
BENCHMARK(BM_WholeFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
