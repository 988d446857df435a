// Pictures of game situations that are slow to reach by playing (a fortress, a boss with its
// escorts, a full bullet pool), drawn as the presentation would and written as PNG files when
// ZEV_GAME_PICTURES names a folder. The screenshots script runs it; without the variable the
// test only checks that each situation comes about.
#include <cstdlib>
#include <functional>
#include <string>

#include "game/game_fixture.h"
#include "png/png_io.h"

namespace zev {
namespace {

using test::GameBoard;
using test::GameTest;

class GamePictures : public GameTest {
 public:
  void snap(const std::string& name) {
    drawGame(g());
    GameBoard& board = GameBoard::shared();
    for (int32_t l = 0; l < 8; ++l) drawSpriteLayer(board.layers[l]);
    const char* folder = std::getenv("ZEV_GAME_PICTURES");
    if (folder && *folder) {
      png::IndexedImage image{224, 288, std::vector<uint8_t>(224 * 288)};
      for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 224; ++x) image.pixels[static_cast<std::size_t>(y * 224 + x)] = board.bitmap->pixels[y * board.bitmap->pitch + x];
      EXPECT_EQ(png::writeIndexed(std::string(folder) + "/" + name + ".png", image, png::gamePalette()), "");
    }
    for (int32_t l = 7; l >= 0; --l) restoreSpriteLayer(board.layers[l]);
  }
  void playFor(int frames, bool immortal = true) {
    for (int i = 0; i < frames; ++i) {
      held = (i / 2) % 2;
      stickX = (i / 70) % 3 - 1;
      if (immortal && s().deathTimer > 0)
        s().deathTimer = 0, g().player.figure.glyph = static_cast<uint8_t>(s().character);
      step();
    }
    held = 0;
    stickX = 0;
  }
  // Steps, the player standing still and kept alive (whatever the map brings), until the
  // condition holds.
  bool waitAlive(const std::function<bool()>& done, int frames) {
    for (int i = 0; i < frames && !done(); ++i) {
      if (s().deathTimer > 0) s().deathTimer = 0, g().player.figure.glyph = static_cast<uint8_t>(s().character);
      step();
    }
    return done();
  }
};

TEST_F(GamePictures, AStageInProgress) {
  startGame();
  playFor(900);
  EXPECT_EQ(screen(), Screen::PLAY);
  snap("stage");
}

TEST_F(GamePictures, TheFortress) {
  startGame();
  playFor(300);
  g().director.fortressCountdown = 0;
  g().director.formationLeft = 1;
  ASSERT_TRUE(waitAlive([&] { return g().director.fortressWarning == 1; }, 3000));
  ASSERT_TRUE(waitAlive([&] { return g().director.warningCounter == 250 + 280; }, 3000));
  snap("fortress");
}

TEST_F(GamePictures, TheBossWithItsEscorts) {
  startGame();
  playFor(300);
  s().enemiesUntilBoss = 0;
  ASSERT_TRUE(stepUntil([&] { return g().director.wavesSpawned == g().director.escortWaves; }, 5000));
  ASSERT_TRUE(stepUntil([&] { return (g().boss.figure.shown) && g().boss.record.y > 40 * 16; }, 3000));
  snap("boss");
}

TEST_F(GamePictures, AFullBulletPool) {
  startGame();
  playFor(600);
  // Every free enemy slot gets a falling enemy, and every enemy on screen fires.
  for (int f = 0; f < 120; ++f) {
    g().director.formationFirst = 0;
    for (int32_t i = 0; i < ENEMY_COUNT; ++i) {
      Figure& sp = g().enemies[i].figure;
      EnemyRecord& r = g().enemies[i].record;
      if (!sp.shown) {
        r = EnemyRecord{};
        r.type = i % 12;
        spawnEnemy(g(), Pool::ENEMY, i, g().player.figure, 0);
        r.y = (i * 4) * 16;
      }
      EnemyRecord shooter = r;
      shooter.fireAlways = 1;
      fireBullet(g(), sp, shooter, g().player.figure);
    }
    playFor(1);
  }
  int bullets = 0;
  for (int32_t k = 0; k < BULLET_COUNT; ++k)
    if (g().bullets[k].figure.shown) ++bullets;
  EXPECT_GE(bullets, BULLET_COUNT - 8);
  snap("bullets");
}

}  // namespace
}  // namespace zev
