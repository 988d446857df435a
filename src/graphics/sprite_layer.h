#pragma once
// Glyph sprites grouped in layers. A layer draws its visible sprites straight into a target
// bitmap, saving the pixels under each first, and can put them back afterwards.

#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/font.h"

namespace zev {

constexpr uint32_t SPRITE_VISIBLE = 0x1;
constexpr uint32_t SPRITE_BOX = 0x10;
constexpr uint32_t SPRITE_NO_SHADOW = 0x20;

struct Sprite {
  uint8_t glyph;
  uint8_t colour;
  int16_t x;
  int16_t y;
  Bitmap* saveBuffer;  // saveWidth x saveHeight
  int16_t savedX;
  int16_t savedY;
  uint32_t flags;
  void* owner;  // free for the game's use; the layer never reads it
};

struct SpriteLayer {
  Bitmap* target = nullptr;
  Font* font = nullptr;
  int16_t saveWidth = 0;
  int16_t saveHeight = 0;
  uint32_t spriteCount = 0;
  Sprite* sprites = nullptr;

  SpriteLayer() = default;
  ~SpriteLayer();
  SpriteLayer(const SpriteLayer&) = delete;
  SpriteLayer& operator=(const SpriteLayer&) = delete;
};

int32_t createSpriteLayer(SpriteLayer& layer, Bitmap* target, Font* font, uint32_t count);
void destroySpriteLayer(SpriteLayer& layer);
void hideAllSprites(SpriteLayer& layer);
void drawSpriteLayer(SpriteLayer& layer);
void restoreSpriteLayer(SpriteLayer& layer);

}  // namespace zev
