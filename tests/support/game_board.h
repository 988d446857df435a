#pragma once
// The fonts, sprite layers, title picture and stage map the boot would load, made from the built
// data files, for tests and benchmarks of the game that run without a window or sound.

#include <cstdlib>
#include <string>

#include "common/status.h"
#include "files/data_archive.h"
#include "game/game.h"
#include "game/stage_map_file.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/sprite_layer.h"

namespace zev::test {

// What the boot loads, made once per test program from the built data files.
struct GameBoard {
  Bitmap* bitmap = nullptr;
  Font fonts[GAME_FONTS];
  SpriteLayer layers[GAME_LAYERS];
  Bitmap* title = nullptr;
  StageMap stageMap;

  GameBoard() {
    const std::string dir = ZEV_BINARY_DIR;
    DataArchive archive;
    if (openArchive(archive, (dir + "/zev.dat").c_str(), 0, 0, 0, 0, 0) != STATUS_OK) std::abort();
    if (createBitmap(&bitmap, 224, 288) != STATUS_OK) std::abort();
    struct Entry {
      const char* name;
      int32_t size;
    };
    static constexpr Entry FONTS[GAME_FONTS] = {{"chartable.pxl", 8}, {"10pt.pxl", 10}, {"12pt.pxl", 12},
                                                {"14pt.pxl", 14},     {"18pt.pxl", 18}, {"24pt.pxl", 24},
                                                {"32pt.pxl", 32},     {"chartablev.pxl", 8}};
    for (int32_t n = 0; n < GAME_FONTS; ++n) {
      FileHandle file = INVALID_FILE;
      if (findEntry(archive, FONTS[n].name, &file) != STATUS_OK ||
          createFont(fonts[n], file, 256, FONTS[n].size, FONTS[n].size, FONT_GRID) != STATUS_OK)
        std::abort();
    }
    for (int32_t n = 0; n < GAME_LAYERS; ++n) {
      const int32_t status = n < 8 ? createSpriteLayer(layers[n], bitmap, &fonts[n], 64)
                                   : createSpriteLayer(layers[n], bitmap, &fonts[4], 256);
      if (status != STATUS_OK) std::abort();
    }
    FileHandle file = INVALID_FILE;
    if (findEntry(archive, "l00.pxl", &file) != STATUS_OK || loadImage(&title, file) != STATUS_OK) std::abort();
    invertPixels(title);
    maskFromKey(title, title->pixels[0]);
    closeArchive(archive);
    if (loadStageMap(stageMap, (dir + "/zev.map").c_str()) != STATUS_OK) std::abort();
  }
  ~GameBoard() {
    freeBitmap(title);
    freeBitmap(bitmap);
  }

  // A game's resources on this board, its sprites hidden.
  GameResources resources() {
    for (SpriteLayer& layer : layers) hideAllSprites(layer);
    GameResources res;
    res.bitmap = bitmap;
    for (int32_t i = 0; i < GAME_FONTS; ++i) res.fonts[i] = &fonts[i];
    for (int32_t i = 0; i < GAME_LAYERS; ++i) res.layers[i] = &layers[i];
    res.titleImage = title;
    res.stageMap = &stageMap;
    return res;
  }

  static GameBoard& shared() {
    static GameBoard board;
    return board;
  }
};

}  // namespace zev::test
