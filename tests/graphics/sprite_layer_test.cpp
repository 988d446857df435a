/*
 * Builds a four-glyph font and small pictures in memory, draws sprites through the layer and
 * compares single pixels or whole pixel copies. Each test creates a layer over a target bitmap,
 * writes the entries of layer.sprites directly, then calls drawSpriteLayer and, where the picture
 * must come back, restoreSpriteLayer. The draw records the covered pixels and position in each
 * sprite, and the restore depends on them. A test that assigns a whole Sprite therefore carries
 * over the saveBuffer pointer that createSpriteLayer put there.
 */
#include "graphics/sprite_layer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/status.h"

namespace zev {
namespace {

constexpr int G = 6;  // glyph size

// A font whose glyph c is a solid block missing its top-left pixel, for c below 4.
void buildFont6(Font& font) {
  Bitmap* image = nullptr;
  ASSERT_EQ(createBitmap(&image, 4 * G, G), 0);
  // The sheet is 24 by 6 pixels, all set; the loop then clears columns 0, 6, 12 and 18 of row 0,
  // one hole for each glyph.
  clearBitmap(image, 255);
  for (int c = 0; c < 4; ++c) image->pixels[c * G] = 0;
  ASSERT_EQ(buildFont(font, image, 4, G, G, FONT_GRID), 0);
  // The sheet goes away here while the tests go on using the font, so the font must not depend on
  // it after buildFont.
  freeBitmap(image);
}

struct Picture {
  Bitmap* b = nullptr;
  // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be used
  // in a constructor.
  Picture(int w, int h) { EXPECT_EQ(createBitmap(&b, static_cast<int16_t>(w), static_cast<int16_t>(h)), 0); }
  ~Picture() { freeBitmap(b); }
  // Copies full rows of pitch bytes, so a comparison also notices a write into padding beyond the
  // visible width.
  std::vector<uint8_t> pixels() const { return {b->pixels, b->pixels + b->pitch * b->rows}; }
  uint8_t at(int x, int y) const { return b->pixels[y * b->pitch + x]; }
};

void fillRandom(Bitmap* b, std::mt19937& rng) {
  for (int i = 0; i < b->pitch * b->rows; ++i) b->pixels[i] = static_cast<uint8_t>(rng());
}

TEST(SpriteLayerTest, CreateRefusesMissingPartsAndStartsHidden) {
  Font font;
  buildFont6(font);
  Picture target(32, 32);
  SpriteLayer layer;
  // Each of the three calls spoils just one argument, so a refusal can only come from that one.
  EXPECT_EQ(createSpriteLayer(layer, target.b, &font, 0), STATUS_BAD_PARAMETER);
  EXPECT_EQ(createSpriteLayer(layer, nullptr, &font, 4), STATUS_BAD_PARAMETER);
  EXPECT_EQ(createSpriteLayer(layer, target.b, nullptr, 4), STATUS_BAD_PARAMETER);
  EXPECT_EQ(layer.sprites, nullptr);

  ASSERT_EQ(createSpriteLayer(layer, target.b, &font, 64), 0);
  EXPECT_EQ(layer.spriteCount, 64u);
  // The saved area is two pixels larger than the glyph each way: 6 + 2 = 8.
  EXPECT_EQ(layer.saveWidth, G + 2);
  EXPECT_EQ(layer.saveHeight, G + 2);
  for (uint32_t i = 0; i < 64; ++i) {
    const Sprite& s = layer.sprites[i];
    // The OR of the six fields is zero only when every one of them is zero.
    EXPECT_EQ(s.glyph | s.colour | s.x | s.y | s.savedX | s.savedY, 0);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.owner, nullptr);
    // Fatal, because the width is read through this pointer next.
    ASSERT_NE(s.saveBuffer, nullptr);
    EXPECT_EQ(s.saveBuffer->width, G + 2);
  }
  // Nothing visible: drawing changes nothing.
  clearBitmap(target.b, 5);
  drawSpriteLayer(layer);
  for (uint8_t v : target.pixels()) ASSERT_EQ(v, 5);

  destroySpriteLayer(layer);
  EXPECT_EQ(layer.sprites, nullptr);
  EXPECT_EQ(layer.spriteCount, 0u);
  // After the destroy the layer has a null array and a count of 0, and all three calls must accept
  // that as an empty layer.
  hideAllSprites(layer);
  drawSpriteLayer(layer);
  restoreSpriteLayer(layer);
}

// Draw then restore gives back the picture exactly, whatever overlaps and clips.
TEST(SpriteLayerTest, DrawThenRestoreLeavesTheTargetUnchanged) {
  Font font;
  buildFont6(font);
  Picture target(40, 30);
  SpriteLayer layer;
  ASSERT_EQ(createSpriteLayer(layer, target.b, &font, 24), 0);
  // A fixed seed gives the same pictures and sprites on each run, so the round number in a failure
  // is enough to find it again.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    fillRandom(target.b, rng);
    for (uint32_t i = 0; i < layer.spriteCount; ++i) {
      Sprite& s = layer.sprites[i];
      s.glyph = static_cast<uint8_t>(rng() % 6);  // 4 and 5 draw nothing
      s.colour = static_cast<uint8_t>(rng());
      // x runs from -12 to 47 on a picture 40 wide, and y from -12 to 37 on one 30 high, so
      // sprites land inside, across an edge and wholly outside.
      s.x = static_cast<int16_t>(static_cast<int>(rng() % 60) - 12);
      s.y = static_cast<int16_t>(static_cast<int>(rng() % 50) - 12);
      // About two sprites in three are visible; box and shadow are each switched by an even
      // chance, giving every combination.
      s.flags = (rng() % 3 ? SPRITE_VISIBLE : 0) | (rng() % 2 ? SPRITE_BOX : 0) | (rng() % 2 ? SPRITE_NO_SHADOW : 0);
    }
    if (round == 0) {  // a cluster on one spot and off every edge
      // The first three overlap at the left edge. At (37, 27) a 3 by 3 corner of the glyph
      // remains, at (-8, -8) nothing does, and at x = -G the glyph ends in column -1, where only a
      // shadow one pixel further right could touch the picture.
      const int16_t spots[][2] = {{-5, 3}, {-4, 4}, {-3, 3}, {37, 27}, {-8, -8}, {39, 0}, {0, 29}, {-G, 0}};
      for (uint32_t i = 0; i < 8; ++i) {
        layer.sprites[i].x = spots[i][0];
        layer.sprites[i].y = spots[i][1];
        layer.sprites[i].flags = SPRITE_VISIBLE | (i % 2 ? SPRITE_BOX : 0);
      }
    }
    const std::vector<uint8_t> before = target.pixels();
    drawSpriteLayer(layer);
    restoreSpriteLayer(layer);
    // With overlapping sprites this also depends on the order in which the saved areas are put
    // back, since one sprite's area can contain another's pixels.
    ASSERT_EQ(target.pixels(), before) << "round " << round;
  }
}

TEST(SpriteLayerTest, SpriteAtNegativeXDrawsItsVisibleColumns) {
  Font font;
  buildFont6(font);
  Picture target(20, 10);
  clearBitmap(target.b, 9);
  SpriteLayer layer;
  ASSERT_EQ(createSpriteLayer(layer, target.b, &font, 1), 0);
  Sprite& s = layer.sprites[0];
  // Position -5 pushes glyph columns 0 to 4 off the left edge. The sprite's own saveBuffer is
  // passed back in, or the assignment would lose it.
  s = {1, 200, -5, 2, s.saveBuffer, 0, 0, SPRITE_VISIBLE | SPRITE_NO_SHADOW, nullptr};
  drawSpriteLayer(layer);
  // The saved position is the sprite's own, not one clipped to the picture.
  EXPECT_EQ(s.savedX, -5);
  EXPECT_EQ(s.savedY, 2);
  // Glyph column 5 lands in column 0; its rows 2 to 7.
  for (int y = 0; y < 10; ++y) {
    EXPECT_EQ(target.at(0, y), y >= 2 && y < 2 + G ? 200 : 9) << y;
    // Nothing may reach column 1: the glyph ends in column 0 and the shadow is switched off.
    EXPECT_EQ(target.at(1, y), 9);
  }
  restoreSpriteLayer(layer);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(target.at(x, y), 9);
}

TEST(SpriteLayerTest, BoxShadowAndOrder) {
  Font font;
  buildFont6(font);
  Picture target(30, 20);
  SpriteLayer layer;
  ASSERT_EQ(createSpriteLayer(layer, target.b, &font, 3), 0);
  clearBitmap(target.b, 9);
  // Sprite 0 covers columns 2 to 7 and sprite 1 columns 4 to 9, both in rows 2 to 7, so they
  // overlap in columns 4 to 7. Sprite 2 stands apart.
  layer.sprites[0] = {0, 70, 2, 2, layer.sprites[0].saveBuffer, 0, 0, SPRITE_VISIBLE, nullptr};
  layer.sprites[1] = {0, 100, 4, 2, layer.sprites[1].saveBuffer, 0, 0, SPRITE_VISIBLE, nullptr};
  layer.sprites[2] = {0, 255, 20, 10, layer.sprites[2].saveBuffer, 0, 0,
                      SPRITE_VISIBLE | SPRITE_BOX | SPRITE_NO_SHADOW, nullptr};
  drawSpriteLayer(layer);
  // The glyph's missing top-left pixel shows what lies beneath.
  EXPECT_EQ(target.at(2, 2), 9);      // sprite 0's hole
  EXPECT_EQ(target.at(3, 2), 70);     // sprite 0
  EXPECT_EQ(target.at(4, 2), 70);     // sprite 0 shows through sprite 1's hole
  EXPECT_EQ(target.at(5, 2), 100);    // the later sprite on top
  // Sprite 1 ends at (9, 7), and its shadow lies one pixel right and down. The shadow colour is
  // looked up by the sprite's colour, 100.
  EXPECT_EQ(target.at(10, 8), font.shadeTable[100]);  // sprite 1's shadow corner
  EXPECT_EQ(target.at(20, 10), 0);    // the box fills the hole with 0
  EXPECT_EQ(target.at(25, 15), 255);
  EXPECT_EQ(target.at(26, 16), 9);    // no shadow
  EXPECT_EQ(target.at(26, 10), 9);    // the box covers only the glyph cell
  EXPECT_EQ(font.currentColour, 255);  // the colour of the last visible sprite
  restoreSpriteLayer(layer);
  for (int i = 0; i < target.b->pitch * target.b->rows; ++i) ASSERT_EQ(target.b->pixels[i], 9);
}

TEST(SpriteLayerTest, HideAllKeepsEverythingElse) {
  Font font;
  buildFont6(font);
  Picture target(16, 16);
  SpriteLayer layer;
  ASSERT_EQ(createSpriteLayer(layer, target.b, &font, 4), 0);
  // Only the addresses are used, as four distinct owner pointers; the values are never read.
  int owners[4];
  for (uint32_t i = 0; i < 4; ++i)
    layer.sprites[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i), static_cast<int16_t>(i),
                        static_cast<int16_t>(-static_cast<int>(i)), layer.sprites[i].saveBuffer, 0, 0,
                        SPRITE_VISIBLE | SPRITE_BOX | 0x400, &owners[i]};
  hideAllSprites(layer);
  for (uint32_t i = 0; i < 4; ++i) {
    const Sprite& s = layer.sprites[i];
    // Hiding clears the visible bit alone; the box flag and the extra bit 0x400 must survive.
    EXPECT_EQ(s.flags, SPRITE_BOX | 0x400u);
    EXPECT_EQ(s.glyph, i);
    EXPECT_EQ(s.colour, 10 + i);
    EXPECT_EQ(s.x, static_cast<int16_t>(i));
    EXPECT_EQ(s.y, -static_cast<int16_t>(i));
    EXPECT_EQ(s.owner, &owners[i]);
  }
}

TEST(SpriteLayerTest, CreatingAgainReplacesTheSprites) {
  Font font;
  buildFont6(font);
  Picture target(16, 16);
  SpriteLayer layer;
  ASSERT_EQ(createSpriteLayer(layer, target.b, &font, 4), 0);
  layer.sprites[0].flags = SPRITE_VISIBLE;
  // Called on a live layer without a destroy in between. The visible flag set on sprite 0 must not
  // show up in the new array.
  ASSERT_EQ(createSpriteLayer(layer, target.b, &font, 256), 0);
  EXPECT_EQ(layer.spriteCount, 256u);
  EXPECT_EQ(layer.sprites[0].flags, 0u);
}

}  // namespace
}  // namespace zev
