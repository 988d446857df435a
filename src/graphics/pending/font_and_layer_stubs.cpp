// Stand-ins for the font and sprite-layer code until it joins the graphics library. This library
// is linked last, so it only fills what the graphics library does not define yet; delete it then.
#include "graphics/font.h"
#include "graphics/sprite_layer.h"

#define ZEV_PENDING __attribute__((weak))

namespace zev {

ZEV_PENDING Font::Font() : glyphs(), colourKeys(), colourCells(), glyphCount(0), glyphWidth(0),
                           glyphHeight(0), currentColour(0), shadeTable(), fontFlags(0) {}
ZEV_PENDING Font::~Font() {}
ZEV_PENDING void destroyFont(Font&) {}
ZEV_PENDING void setColour(Font&, uint8_t) {}
ZEV_PENDING int16_t drawText(Font&, const char*, Bitmap*, int16_t, int16_t, uint8_t) { return 0; }
ZEV_PENDING int16_t drawTextShadow(Font&, const char*, Bitmap*, int16_t, int16_t, uint8_t) { return 0; }
ZEV_PENDING SpriteLayer::~SpriteLayer() {}
ZEV_PENDING void destroySpriteLayer(SpriteLayer&) {}
ZEV_PENDING void hideAllSprites(SpriteLayer&) {}
ZEV_PENDING void drawSpriteLayer(SpriteLayer&) {}
ZEV_PENDING void restoreSpriteLayer(SpriteLayer&) {}

}  // namespace zev
