#pragma once
// A game for the fuzz targets of the game's parts: glyph fonts made in code (of the shipped
// fonts' sizes, so the screen limits that depend on glyph sizes are the real ones), the sprite
// layers the game expects, and a check that traps.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/game.h"
#include "game/game_parts.h"
#include "game/stage_map_file.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/sprite_layer.h"

namespace zev::fuzz {

// Traps when a rule is broken, saying which.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                              \
    }                                                                                \
  } while (0)

// The input read as the choices of a run, front to back; once it is used up every choice is
// the lowest. Plain code, so that the targets also build as corpus replays without libFuzzer.
class Choices {
 public:
  Choices(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t remaining() const { return size_ - at_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }
  uint32_t word() {
    uint32_t v = 0;
    for (int32_t k = 0; k < 4; ++k) v = v << 8 | byte();
    return v;
  }
  // lo to hi, from as many bytes as the range needs.
  int32_t in(int32_t lo, int32_t hi) {
    const uint32_t range = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
    uint32_t v = 0;
    for (uint32_t r = range; r != 0; r >>= 8) v = v << 8 | byte();
    if (range != UINT32_MAX) v %= range + 1;
    return static_cast<int32_t>(static_cast<uint32_t>(lo) + v);
  }
  template <std::size_t N>
  int32_t pick(const int32_t (&values)[N]) {
    return values[in(0, static_cast<int32_t>(N) - 1)];
  }
  std::vector<uint8_t> take(std::size_t n) {
    const std::size_t k = n < remaining() ? n : remaining();
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + k);
    at_ += k;
    return out;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Open ground, a battery of turrets and blocks, a field of bonus cells: 16 rows each.
inline const StageMap& fieldMap() {
  static const StageMap map = [] {
    StageMap m;
    const char* rows[3] = {"..1...T...2..F.", "H.T.3.X.T.I.T.J", ".A.B.C.D.E.A.B."};
    for (uint16_t id = 1; id <= 3; ++id) {
      MapSection s;
      s.id = id;
      s.width = MAP_COLUMNS;
      s.height = 16;
      static constexpr char CODES[] = ".abcdefgh%12345HIJKLABCDETFXYZ";
      for (int32_t row = 0; row < 16; ++row)
        for (int32_t c = 0; c < MAP_COLUMNS; ++c) {
          const char ch = (row % 4 == 0) ? rows[id - 1][c] : '.';
          int32_t code = 0;
          while (CODES[code] && CODES[code] != ch) ++code;
          s.cells.push_back(static_cast<uint8_t>(CODES[code] ? code : 0));
        }
      m.sections.push_back(std::move(s));
    }
    m.sequence = {1, 2, -3, 1, 3, -2};
    return m;
  }();
  return map;
}

struct GameBoard {
  static constexpr int32_t SIZES[GAME_FONTS] = {8, 10, 12, 14, 18, 24, 32, 8};
  // Map layers of three cell sizes; the one in play is chosen per input.
  static constexpr int32_t MAP_FONTS[3] = {4, 0, 5};

  Bitmap* bitmap = nullptr;
  Font fonts[GAME_FONTS];
  SpriteLayer layers[GAME_LAYERS];
  SpriteLayer mapLayers[3];
  std::unique_ptr<Game> game = std::make_unique<Game>();

  GameBoard() {
    FUZZ_CHECK(createBitmap(&bitmap, 224, 288) == 0);
    for (int32_t n = 0; n < GAME_FONTS; ++n) {
      const int32_t size = SIZES[n];
      Bitmap* image = nullptr;
      FUZZ_CHECK(createBitmap(&image, static_cast<int16_t>(16 * size), static_cast<int16_t>(16 * size)) == 0);
      const int32_t bytes = image->pitch * image->rows;
      for (int32_t i = 0; i < bytes; ++i) {
        image->pixels[i] = static_cast<uint8_t>(i * 7);
        image->mask[i] = (i % 3) ? 0xFF : 0;
      }
      FUZZ_CHECK(buildFont(fonts[n], image, 256, size, size, FONT_GRID) == 0);
      freeBitmap(image);
    }
    for (int32_t n = 0; n < 8; ++n) FUZZ_CHECK(createSpriteLayer(layers[n], bitmap, &fonts[n], 64) == 0);
    FUZZ_CHECK(createSpriteLayer(layers[8], bitmap, &fonts[4], 256) == 0);
    for (int32_t k = 0; k < 3; ++k) FUZZ_CHECK(createSpriteLayer(mapLayers[k], bitmap, &fonts[MAP_FONTS[k]], 256) == 0);
  }

  // A fresh game on the board, nothing shown, with this map and map layer (0 the shipped size).
  Game& fresh(const StageMap* map, int32_t mapLayer = 0) {
    for (SpriteLayer& layer : layers) hideAllSprites(layer);
    for (SpriteLayer& layer : mapLayers) hideAllSprites(layer);
    destroyGame(*game);
    *game = Game{};
    GameResources res;
    res.bitmap = bitmap;
    for (int32_t n = 0; n < GAME_FONTS; ++n) res.fonts[n] = &fonts[n];
    for (int32_t n = 0; n < GAME_LAYERS; ++n) res.layers[n] = &layers[n];
    if (mapLayer > 0) res.layers[MAP_LAYER] = &mapLayers[mapLayer % 3];
    res.stageMap = map;
    FUZZ_CHECK(createGame(*game, res) == 0);
    return *game;
  }

  static GameBoard& shared() {
    static GameBoard board;
    return board;
  }
};

// The shown entries of the enemy, rock and boss pools.
inline int32_t shownInPools(const Game& g) {
  int32_t shown = g.boss.figure.shown ? 1 : 0;
  for (const Entity& e : g.enemies) shown += e.figure.shown ? 1 : 0;
  for (const Entity& e : g.rocks) shown += e.figure.shown ? 1 : 0;
  return shown;
}

}  // namespace zev::fuzz
