// The game as a value: its step reads nothing but the game and the frame's controls (never the
// sprites drawGame writes), so a copy of a game plays on exactly as the game does.
#include <cstring>

#include "game/game_fixture.h"
#include "graphics/sprite_layer.h"

namespace zev {
namespace {

using test::GameBoard;
using test::GameTest;

uint64_t fnv(uint64_t h, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

class GameValue : public GameTest {
 public:
  // What a frame shows: the game bitmap and the shown sprites as drawGame left them, and the
  // generator.
  uint64_t drawnFrame() {
    drawGame(g());
    GameBoard& board = GameBoard::shared();
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < board.bitmap->height; ++y)
      h = fnv(h, board.bitmap->pixels + static_cast<std::ptrdiff_t>(y) * board.bitmap->pitch,
              static_cast<std::size_t>(board.bitmap->width));
    for (const SpriteLayer& layer : board.layers)
      for (uint32_t i = 0; i < layer.spriteCount; ++i) {
        const Sprite& s = layer.sprites[i];
        if (!(s.flags & SPRITE_VISIBLE)) continue;
        const int32_t fields[] = {static_cast<int32_t>(i), s.glyph, s.colour, s.x, s.y, static_cast<int32_t>(s.flags)};
        h = fnv(h, fields, sizeof fields);
      }
    return fnv(h, &g().random.state, sizeof g().random.state);
  }

  // Controls that fire, weave and now and then stop, the same on every run.
  void playFrame(int32_t i) {
    held = (i / 3) % 2;
    stickX = (i / 50) % 3 - 1;
    stickY = (i / 170) % 3 - 1;
    step();
  }
};

// Every sprite of every layer is overwritten between frames, as another screen or a stray write
// would: the game plays and draws exactly as when they are left alone.
TEST_F(GameValue, SpritesWrittenBetweenFramesChangeNothing) {
  constexpr int32_t FRAMES = 2500;
  std::vector<uint64_t> plain;
  startGame();
  for (int32_t i = 0; i < FRAMES; ++i) {
    playFrame(i);
    plain.push_back(drawnFrame());
  }

  SetUp();
  frame = 1000;
  held = previousHeld = 0;
  stickX = stickY = 0;
  startGame();
  uint32_t noise = 99;
  for (int32_t i = 0; i < FRAMES; ++i) {
    for (SpriteLayer& layer : GameBoard::shared().layers)
      for (uint32_t k = 0; k < layer.spriteCount; ++k) {
        Sprite& s = layer.sprites[k];
        noise = noise * 1103515245u + 12345u;
        s.glyph = static_cast<uint8_t>(noise >> 8);
        s.colour = static_cast<uint8_t>(noise >> 16);
        s.x = static_cast<int16_t>(noise >> 20);
        s.y = static_cast<int16_t>(noise >> 12);
        s.flags = noise & 1 ? SPRITE_VISIBLE : SPRITE_BOX;
      }
    playFrame(i);
    ASSERT_EQ(drawnFrame(), plain[static_cast<std::size_t>(i)]) << "frame " << i;
  }
}

}  // namespace
}  // namespace zev
