// The game as a value: its step reads nothing but the game and the frame's controls (never the
// sprites drawGame writes), so a copy of a game plays on exactly as the game does.
#include <cstring>

#include "common/endian.h"
#include "common/status.h"
#include "game/game_fixture.h"
#include "game/game_state_bytes.h"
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

// A copy taken in the middle of a stage, put back after the game has played on, plays those
// frames again exactly: the game holds all of its state, the generator and the records included.
TEST_F(GameValue, ACopyPlaysOnAsTheGameDid) {
  startGame();
  for (int32_t i = 0; i < 1200; ++i) playFrame(i);
  const auto copy = std::make_unique<Game>(g());
  const uint32_t frameAt = frame, heldAt = previousHeld;
  std::vector<uint64_t> first;
  for (int32_t i = 1200; i < 4000; ++i) {
    playFrame(i);
    first.push_back(drawnFrame());
  }
  ASSERT_NE(g().backup, copy->backup) << "the records should have changed meanwhile";

  g() = *copy;
  frame = frameAt;
  previousHeld = heldAt;
  for (int32_t i = 1200; i < 4000; ++i) {
    playFrame(i);
    ASSERT_EQ(drawnFrame(), first[static_cast<std::size_t>(i - 1200)]) << "frame " << i;
  }
}

// The state in bytes, put into a fresh game on the same data, plays on as the game did.
TEST_F(GameValue, ItsStateInBytesPlaysOnInAFreshGame) {
  startGame();
  for (int32_t i = 0; i < 1500; ++i) playFrame(i);
  const std::vector<uint8_t> bytes = encodeGameState(g());
  const uint32_t frameAt = frame, heldAt = previousHeld;
  std::vector<uint64_t> first;
  for (int32_t i = 1500; i < 3500; ++i) {
    playFrame(i);
    first.push_back(drawnFrame());
  }

  SetUp();
  ASSERT_EQ(decodeGameState(bytes, g()), STATUS_OK);
  EXPECT_EQ(encodeGameState(g()), bytes);
  frame = frameAt;
  previousHeld = heldAt;
  for (int32_t i = 1500; i < 3500; ++i) {
    playFrame(i);
    ASSERT_EQ(drawnFrame(), first[static_cast<std::size_t>(i - 1500)]) << "frame " << i;
  }
}

// Where the bytes hold something no game holds, the game is left as it was.
TEST_F(GameValue, StateBytesOfNoGameAreRefused) {
  startGame();
  const std::vector<uint8_t> good = encodeGameState(g());
  // Offsets from the start: the magic (4), the version (2), the jingle's flag and number (5),
  // the generator (4), the records (712), then the game's variables, the level first.
  constexpr std::size_t LEVEL_AT = 4 + 2 + 1 + 4 + 4 + BACKUP_FILE_SIZE + 8;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    int32_t status;
  } cases[] = {
      {"cut short", [](std::vector<uint8_t>& b) { b.pop_back(); }, STATUS_READ_FAILED},
      {"only the magic", [](std::vector<uint8_t>& b) { b.resize(4); }, STATUS_READ_FAILED},
      {"a byte too many", [](std::vector<uint8_t>& b) { b.push_back(0); }, STATUS_BAD_FORMAT},
      {"another magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, STATUS_BAD_FORMAT},
      {"a later version", [](std::vector<uint8_t>& b) { writeBe16(b.data() + 4, GAME_STATE_VERSION + 1); },
       STATUS_BAD_FORMAT},
      {"damaged records", [](std::vector<uint8_t>& b) { b[4 + 2 + 1 + 4 + 4 + 10] ^= 0x40; }, STATUS_BAD_FORMAT},
      {"a negative level", [&](std::vector<uint8_t>& b) { writeBe32(b.data() + LEVEL_AT, 0xFFFFFFFFu); },
       STATUS_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    const int32_t levelBefore = s().level;
    EXPECT_EQ(decodeGameState(bytes, g()), c.status) << c.name;
    EXPECT_EQ(s().level, levelBefore) << c.name;
  }
  ASSERT_EQ(decodeGameState(good, g()), STATUS_OK);

  // A formation type past the table, and a map section the stage map does not have.
  Game spoilt = g();
  spoilt.director.formationType = FORMATION_TYPES;
  EXPECT_EQ(decodeGameState(encodeGameState(spoilt), g()), STATUS_BAD_FORMAT);
  StageMap shorter = *g().res.stageMap;
  shorter.sections.resize(1);
  spoilt = g();
  spoilt.map.section = &g().res.stageMap->sections[1];
  const std::vector<uint8_t> second = encodeGameState(spoilt);
  useMap(shorter);
  EXPECT_EQ(decodeGameState(second, g()), STATUS_BAD_FORMAT);
}

}  // namespace
}  // namespace zev
