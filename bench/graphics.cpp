// Drawing and decoding costs, each next to a plain reference measured in the same run: the
// blits against a byte-at-a-time loop and memcpy, glyphs and text with the colour cache hit and
// missed, sprite layers against copying the same bytes, and image decoding per coding against
// copying the decoded picture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/image_encoder.h"
#include "graphics/sprite_layer.h"

namespace zev {
namespace {

Bitmap* makeBitmap(int w, int h, uint32_t seed) {
  Bitmap* b = nullptr;
  createBitmap(&b, static_cast<int16_t>(w), static_cast<int16_t>(h));
  std::mt19937 rng(seed);
  for (int i = 0; i < b->pitch * b->rows; ++i) {
    b->pixels[i] = static_cast<uint8_t>(rng());
    b->mask[i] = rng() % 2 ? 255 : 0;
  }
  return b;
}

void byteBlit(const Bitmap* s, Bitmap* d, int x, int y, bool masked) {
  for (int row = 0; row < s->height; ++row) {
    const int dy = y + row;
    if (dy < 0 || dy >= d->height) continue;
    for (int col = 0; col < s->width; ++col) {
      const int dx = x + col;
      if (dx < 0 || dx >= d->width) continue;
      const uint8_t v = s->pixels[row * s->pitch + col];
      uint8_t& out = d->pixels[dy * d->pitch + dx];
      if (masked) {
        const uint8_t m = s->mask[row * s->pitch + col];
        out = static_cast<uint8_t>((v & m) | (out & ~m));
      } else {
        out = v;
      }
    }
  }
}

// Sizes: the whole game picture, and a glyph-sized block at an unaligned place.
struct BlitCase {
  int w, h, x, y;
};
const BlitCase BLITS[] = {{224, 288, 0, 0}, {18, 18, 37, 41}};

enum Way { FAST, BYTES, MEMCPY };

void blitBench(benchmark::State& state, bool masked, Way way) {
  const BlitCase c = BLITS[state.range(0)];
  Bitmap* src = makeBitmap(c.w, c.h, 1);
  Bitmap* dst = makeBitmap(224, 288, 2);
  for (auto _ : state) {
    if (way == FAST) {
      masked ? blitMasked(src, dst, c.x, c.y) : blitCopy(src, dst, c.x, c.y);
    } else if (way == BYTES) {
      byteBlit(src, dst, c.x, c.y, masked);
    } else {
      for (int row = 0; row < c.h; ++row)
        std::memcpy(dst->pixels + (c.y + row) * dst->pitch + c.x, src->pixels + row * src->pitch,
                    static_cast<std::size_t>(c.w));
    }
    benchmark::DoNotOptimize(dst->pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c.w * c.h);
  freeBitmap(src);
  freeBitmap(dst);
}

void BM_blitCopy(benchmark::State& s) { blitBench(s, false, FAST); }
void BM_blitCopy_byteLoop(benchmark::State& s) { blitBench(s, false, BYTES); }
void BM_blitCopy_memcpyReference(benchmark::State& s) { blitBench(s, false, MEMCPY); }
void BM_blitMasked(benchmark::State& s) { blitBench(s, true, FAST); }
void BM_blitMasked_byteLoop(benchmark::State& s) { blitBench(s, true, BYTES); }
BENCHMARK(BM_blitCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_blitCopy_byteLoop)->Arg(0)->Arg(1);
BENCHMARK(BM_blitCopy_memcpyReference)->Arg(0)->Arg(1);
BENCHMARK(BM_blitMasked)->Arg(0)->Arg(1);
BENCHMARK(BM_blitMasked_byteLoop)->Arg(0)->Arg(1);

// A 16 x 16 sheet of solid-ish glyphs of the given size.
void buildBenchFont(Font& font, int size) {
  Bitmap* image = nullptr;
  createBitmap(&image, static_cast<int16_t>(16 * size), static_cast<int16_t>(16 * size));
  std::mt19937 rng(3);
  for (int i = 0; i < image->pitch * image->rows; ++i) image->pixels[i] = rng() % 3 ? 255 : 0;
  buildFont(font, image, 256, size, size, FONT_GRID);
  freeBitmap(image);
}

// One glyph: the same colour every time, a new colour every time (17 colours cycle through the
// 16 cells), and a bare masked blit of a glyph-sized bitmap as the floor.
void glyphBench(benchmark::State& state, int mode) {
  Font font;
  buildBenchFont(font, 8);
  Bitmap* target = makeBitmap(224, 288, 4);
  Bitmap* plain = makeBitmap(8, 8, 5);
  uint8_t colour = 0;
  for (auto _ : state) {
    if (mode == 0) {
      drawGlyph(font, 65, target, 101, 57, 200);
    } else if (mode == 1) {
      colour = static_cast<uint8_t>(colour == 16 ? 0 : colour + 1);
      drawGlyph(font, 65, target, 101, 57, static_cast<uint8_t>(100 + colour));
    } else {
      blitMasked(plain, target, 101, 57);
    }
    benchmark::ClobberMemory();
  }
  freeBitmap(target);
  freeBitmap(plain);
}
void BM_drawGlyph_cacheHit(benchmark::State& s) { glyphBench(s, 0); }
void BM_drawGlyph_cacheMiss(benchmark::State& s) { glyphBench(s, 1); }
void BM_drawGlyph_blitReference(benchmark::State& s) { glyphBench(s, 2); }
BENCHMARK(BM_drawGlyph_cacheHit);
BENCHMARK(BM_drawGlyph_cacheMiss);
BENCHMARK(BM_drawGlyph_blitReference);

// A full 28-character line with its shadow, as the boot console and service screens print.
void textBench(benchmark::State& state, int mode) {
  Font font;
  buildBenchFont(font, 8);
  Bitmap* target = makeBitmap(224, 288, 6);
  Bitmap* plain = makeBitmap(8, 8, 7);
  const char* line = "CHECKING INPUTS... OK 123456";
  uint8_t colour = 0;
  for (auto _ : state) {
    if (mode == 0) {
      drawTextShadow(font, line, target, 0, 100, 255);
    } else if (mode == 1) {
      colour = static_cast<uint8_t>(colour == 16 ? 0 : colour + 1);
      drawTextShadow(font, line, target, 0, 100, static_cast<uint8_t>(41 + colour * 12));
    } else {
      for (int i = 0; i < 28; ++i) {  // two masked blits per character, nothing else
        blitMasked(plain, target, 1 + 8 * i, 101);
        blitMasked(plain, target, 8 * i, 100);
      }
    }
    benchmark::ClobberMemory();
  }
  freeBitmap(target);
  freeBitmap(plain);
}
void BM_drawTextShadow_cacheHit(benchmark::State& s) { textBench(s, 0); }
void BM_drawTextShadow_cacheMiss(benchmark::State& s) { textBench(s, 1); }
void BM_drawTextShadow_blitReference(benchmark::State& s) { textBench(s, 2); }
BENCHMARK(BM_drawTextShadow_cacheHit);
BENCHMARK(BM_drawTextShadow_cacheMiss);
BENCHMARK(BM_drawTextShadow_blitReference);

// 64 visible 18-pixel sprites with shadows, drawn and restored, against copying the bytes their
// saved areas hold twice with memcpy.
void spriteBench(benchmark::State& state, bool reference) {
  Font font;
  buildBenchFont(font, 18);
  Bitmap* target = makeBitmap(224, 288, 8);
  SpriteLayer layer;
  createSpriteLayer(layer, target, &font, 64);
  std::mt19937 rng(9);
  for (uint32_t i = 0; i < 64; ++i) {
    Sprite& s = layer.sprites[i];
    s.glyph = static_cast<uint8_t>(rng());
    s.colour = static_cast<uint8_t>(41 + rng() % 8);
    s.x = static_cast<int16_t>(rng() % 230 - 10);
    s.y = static_cast<int16_t>(rng() % 290 - 10);
    s.flags = SPRITE_VISIBLE;
  }
  std::vector<uint8_t> scratch(20 * 20);
  for (auto _ : state) {
    if (reference) {
      for (int i = 0; i < 64; ++i) {
        const int x = 2 + (i % 8) * 24, y = 2 + (i / 8) * 24;
        for (int row = 0; row < 20; ++row) {
          std::memcpy(scratch.data() + row * 20, target->pixels + (y + row) * target->pitch + x, 20);
          std::memcpy(target->pixels + (y + row) * target->pitch + x, scratch.data() + row * 20, 20);
        }
      }
    } else {
      drawSpriteLayer(layer);
      restoreSpriteLayer(layer);
    }
    benchmark::ClobberMemory();
  }
  destroySpriteLayer(layer);
  freeBitmap(target);
}
void BM_spriteLayer_drawRestore64(benchmark::State& s) { spriteBench(s, false); }
void BM_spriteLayer_memcpyReference(benchmark::State& s) { spriteBench(s, true); }
BENCHMARK(BM_spriteLayer_drawRestore64);
BENCHMARK(BM_spriteLayer_memcpyReference);

// Decoding a 288 x 288 glyph sheet (the 18-pixel font's size) in each coding.
const ImageCoding CODINGS[] = {ImageCoding::PIX1_ESCAPE, ImageCoding::PIX1_DOUBLED, ImageCoding::PIX5_ESCAPE,
                               ImageCoding::PIX5_DOUBLED, ImageCoding::PIXA};

std::vector<uint8_t> sheetPixels() {
  std::vector<uint8_t> px(288 * 288, 0);
  std::mt19937 rng(11);
  for (int cell = 0; cell < 256; ++cell) {
    const int cx = (cell % 16) * 18, cy = (cell / 16) * 18;
    for (int stroke = 0; stroke < 5; ++stroke) {
      const bool across = rng() % 2;
      const int a = 2 + static_cast<int>(rng() % 12), from = 2 + static_cast<int>(rng() % 6);
      const int length = 4 + static_cast<int>(rng() % 8);
      for (int k = 0; k < length; ++k)
        for (int t = 0; t < 2; ++t) {
          const int x = across ? from + k : a + t, y = across ? a + t : from + k;
          px[static_cast<std::size_t>((cy + y) * 288 + cx + x)] = 255;
        }
    }
  }
  return px;
}

void BM_decodeImage(benchmark::State& state) {
  const std::vector<uint8_t> px = sheetPixels();
  std::vector<uint8_t> file;
  encodeImage(px.data(), 288, 288, {CODINGS[state.range(0)], true, false}, file);
  for (auto _ : state) {
    Bitmap* image = nullptr;
    parseImage(&image, file.data() + 8, static_cast<uint32_t>(file.size() - 8));
    benchmark::DoNotOptimize(image);
    freeBitmap(image);
  }
  state.SetLabel(std::to_string(file.size()) + " bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 288 * 288);
}
BENCHMARK(BM_decodeImage)->DenseRange(0, 4);

void BM_decodeImage_copyReference(benchmark::State& state) {
  const std::vector<uint8_t> px = sheetPixels();
  for (auto _ : state) {
    Bitmap* image = nullptr;
    createBitmap(&image, 288, 288);
    std::memcpy(image->pixels, px.data(), px.size());
    benchmark::DoNotOptimize(image);
    freeBitmap(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 288 * 288);
}
BENCHMARK(BM_decodeImage_copyReference);

}  // namespace
}  // namespace zev
