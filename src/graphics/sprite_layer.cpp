/*
 * Draws glyph sprites into a target bitmap and takes them away again. drawSpriteLayer saves the
 * background of each visible sprite before drawing it and restoreSpriteLayer copies it back, so
 * the visible flags must stay unchanged between the two: a sprite hidden in between stays in the
 * picture, and one shown in between puts back pixels that were not saved for it in that pass.
 */
#include "graphics/sprite_layer.h"

#include <cstdlib>

#include "common/status.h"

namespace zev {

SpriteLayer::~SpriteLayer() { destroySpriteLayer(*this); }

int32_t createSpriteLayer(SpriteLayer& layer, Bitmap* target, Font* font, uint32_t count) {
  if (count == 0 || !target || !font) return STATUS_BAD_PARAMETER;
  destroySpriteLayer(layer);
  layer.target = target;
  layer.font = font;
  // The saved area covers the glyph, its shadow one pixel right and down, and the box.
  layer.saveWidth = static_cast<int16_t>(font->glyphWidth + 2);
  layer.saveHeight = static_cast<int16_t>(font->glyphHeight + 2);
  layer.sprites = static_cast<Sprite*>(std::calloc(count, sizeof(Sprite)));
  if (!layer.sprites) return STATUS_NO_MEMORY;
  // Set before the buffers are made, so that destroySpriteLayer frees the ones already created
  // when a later one fails.
  layer.spriteCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t status = createBitmap(&layer.sprites[i].saveBuffer, layer.saveWidth, layer.saveHeight);
    if (status != STATUS_OK) {
      layer.sprites[i].saveBuffer = nullptr;
      destroySpriteLayer(layer);
      return status;
    }
  }
  return STATUS_OK;
}

void destroySpriteLayer(SpriteLayer& layer) {
  if (layer.sprites) {
    for (uint32_t i = 0; i < layer.spriteCount; ++i) freeBitmap(layer.sprites[i].saveBuffer);
    std::free(layer.sprites);
  }
  layer.sprites = nullptr;
  layer.spriteCount = 0;
}

void hideAllSprites(SpriteLayer& layer) {
  if (!layer.sprites) return;
  for (uint32_t i = 0; i < layer.spriteCount; ++i) layer.sprites[i].flags &= ~SPRITE_VISIBLE;
}

void drawSpriteLayer(SpriteLayer& layer) {
  if (!layer.sprites) return;
  Font& font = *layer.font;
  for (uint32_t i = 0; i < layer.spriteCount; ++i) {
    Sprite& s = layer.sprites[i];
    if (!(s.flags & SPRITE_VISIBLE)) continue;
    // The negative offset brings target pixel (x, y) to the corner of the buffer; a sprite at 40,
    // 30 uses -40, -30.
    blitCopy(layer.target, s.saveBuffer, -int32_t{s.x}, -int32_t{s.y});
    // The game may move the sprite before the restore, which therefore needs the position used
    // here.
    s.savedX = s.x;
    s.savedY = s.y;
    setColour(font, s.colour);
    if (s.flags & SPRITE_BOX)
      fillRect(layer.target, s.x, s.y, s.x + font.glyphWidth, s.y + font.glyphHeight, 0);
    if (s.flags & SPRITE_NO_SHADOW) {
      drawGlyph(font, s.glyph, layer.target, s.x, s.y);
    } else {
      drawGlyphShadow(font, s.glyph, layer.target, s.x, s.y);
    }
  }
}

void restoreSpriteLayer(SpriteLayer& layer) {
  if (!layer.sprites) return;
  // Last drawn first, so where sprites overlap the oldest background goes back last.
  for (uint32_t i = layer.spriteCount; i-- > 0;) {
    const Sprite& s = layer.sprites[i];
    if (s.flags & SPRITE_VISIBLE) blitCopy(s.saveBuffer, layer.target, s.savedX, s.savedY);
  }
}

}  // namespace zev
