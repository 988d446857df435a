// Drawing and decoding costs, each timed in turns with a plain reference in the same benchmark,
// the ratio a counter of its row: the blits against the best plain byte loop and memcpy, glyphs
// with the colour cache missed and hit, text against its bare blits, sprite layers against
// drawing the same sprites plainly, and image decoding per coding against copying the picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/image_encoder.h"
#include "graphics/sprite_layer.h"
#include "paired.h"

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

// The visible part of a w x h picture drawn at (x, y) into a dw x dh one.
struct Visible {
  int sx, sy, dx, dy, w, h;
};
bool visible(int w, int h, int dw, int dh, int x, int y, Visible& v) {
  v.sx = x < 0 ? -x : 0;
  v.sy = y < 0 ? -y : 0;
  v.dx = x < 0 ? 0 : x;
  v.dy = y < 0 ? 0 : y;
  v.w = std::min(w - v.sx, dw - v.dx);
  v.h = std::min(h - v.sy, dh - v.dy);
  return v.w > 0 && v.h > 0;
}

// The best plain byte loops: clipping and row pointers worked out once, each row a simple loop
// over bytes the compiler is free to vectorise (the pointers cannot alias). A copy, a draw through
// the source's mask, or (colour 0 to 255) a draw in one colour wherever the mask lets it through.
// They are compiled twice, for the baseline processor and for AVX2, and take the same run-time
// choice as the blits they are set against, so that the compiler's loops have the same registers.
enum class Plain { Copy, Masked };
#define ZEV_PLAIN_BLIT_BODY                                                                          \
  Visible v;                                                                                        \
  if (!visible(s->width, s->height, d->width, d->height, x, y, v)) return;                          \
  const uint8_t* __restrict in = s->pixels + v.sy * s->pitch + v.sx;                                \
  const uint8_t* __restrict m = s->mask + v.sy * s->pitch + v.sx;                                   \
  uint8_t* __restrict out = d->pixels + v.dy * d->pitch + v.dx;                                     \
  const auto c = static_cast<uint8_t>(colour);                                                      \
  for (int row = 0; row < v.h; ++row, in += s->pitch, m += s->pitch, out += d->pitch) {             \
    if (way == Plain::Copy) {                                                                       \
      for (int i = 0; i < v.w; ++i) out[i] = in[i];                                                 \
    } else if (colour < 0) {                                                                        \
      for (int i = 0; i < v.w; ++i) out[i] = static_cast<uint8_t>((in[i] & m[i]) | (out[i] & ~m[i])); \
    } else {                                                                                        \
      for (int i = 0; i < v.w; ++i) out[i] = static_cast<uint8_t>((c & m[i]) | (out[i] & ~m[i]));  \
    }                                                                                               \
  }
void plainBlitBaseline(const Bitmap* s, Bitmap* d, int x, int y, Plain way, int colour) { ZEV_PLAIN_BLIT_BODY }
#if defined(__x86_64__)
__attribute__((target("avx2"))) void plainBlitAvx2(const Bitmap* s, Bitmap* d, int x, int y, Plain way, int colour) {
  ZEV_PLAIN_BLIT_BODY
}
#endif
#undef ZEV_PLAIN_BLIT_BODY

void plainBlit(const Bitmap* s, Bitmap* d, int x, int y, Plain way, int colour = -1) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return plainBlitAvx2(s, d, x, y, way, colour);
#endif
  plainBlitBaseline(s, d, x, y, way, colour);
}

void plainCopy(const Bitmap* s, Bitmap* d, int x, int y) { plainBlit(s, d, x, y, Plain::Copy); }
void plainMasked(const Bitmap* s, Bitmap* d, int x, int y, int colour = -1) {
  plainBlit(s, d, x, y, Plain::Masked, colour);
}

// Sizes: the whole game picture, and glyph-sized blocks (18 x 18 and the text's 8 x 8) at an
// unaligned place.
struct BlitCase {
  int w, h, x, y, batch;
};
const BlitCase BLITS[] = {{224, 288, 0, 0, 1}, {18, 18, 37, 41, 64}, {8, 8, 37, 41, 64}};

// range(0): the case. The counter "vs_byte_loop" is the blit's time over the plain loop's,
// "vs_memcpy" the plain copy's over memcpy of its rows.
enum class Against { ByteLoop, Memcpy };
void blitBench(benchmark::State& state, bool masked, Against against) {
  const BlitCase c = BLITS[state.range(0)];
  Bitmap* src = makeBitmap(c.w, c.h, 1);
  Bitmap* dst = makeBitmap(224, 288, 2);
  bench::timeAgainst(
      state, against == Against::ByteLoop ? "vs_byte_loop" : "vs_memcpy", c.batch,
      [&] {
        masked ? blitMasked(src, dst, c.x, c.y) : blitCopy(src, dst, c.x, c.y);
        benchmark::ClobberMemory();
      },
      [&] {
        if (against == Against::ByteLoop) {
          masked ? plainMasked(src, dst, c.x, c.y) : plainCopy(src, dst, c.x, c.y);
        } else {
          for (int row = 0; row < c.h; ++row)
            std::memcpy(dst->pixels + (c.y + row) * dst->pitch + c.x, src->pixels + row * src->pitch,
                        static_cast<std::size_t>(c.w));
        }
        benchmark::ClobberMemory();
      });
  freeBitmap(src);
  freeBitmap(dst);
}
void BM_blitCopy(benchmark::State& s) { blitBench(s, false, Against::ByteLoop); }
void BM_blitMasked(benchmark::State& s) { blitBench(s, true, Against::ByteLoop); }
void BM_blitCopy_memcpy(benchmark::State& s) { blitBench(s, false, Against::Memcpy); }
BENCHMARK(BM_blitCopy)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_blitMasked)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_blitCopy_memcpy)->Arg(0)->Arg(1)->Arg(2);

// A 16 x 16 sheet of solid-ish glyphs of the given size.
void buildBenchFont(Font& font, int size) {
  Bitmap* image = nullptr;
  createBitmap(&image, static_cast<int16_t>(16 * size), static_cast<int16_t>(16 * size));
  std::mt19937 rng(3);
  for (int i = 0; i < image->pitch * image->rows; ++i) image->pixels[i] = rng() % 3 ? 255 : 0;
  buildFont(font, image, 256, size, size, FONT_GRID);
  freeBitmap(image);
}

bool cached(const Font& font, uint8_t colour) {
  return std::find(std::begin(font.colourKeys), std::end(font.colourKeys), colour) != std::end(font.colourKeys);
}

// 17 colours in turn through the 16 cells: every draw finds its colour gone and fills a cell.
uint8_t missColour(uint32_t i) { return static_cast<uint8_t>(100 + i % 17); }

// One glyph in a colour that is not cached ("miss_over_hit": its time over a cached colour's),
// and one in a cached colour against a bare masked blit of a glyph-sized bitmap ("vs_blit").
void BM_drawGlyph_miss(benchmark::State& state) {
  Font font;
  buildBenchFont(font, static_cast<int>(state.range(0)));
  Bitmap* target = makeBitmap(224, 288, 4);
  // The pattern really misses: each colour has left the cache by the time it comes round again.
  for (uint32_t i = 0; i < 64; ++i) {
    if (i >= 17 && cached(font, missColour(i))) {
      state.SkipWithError("the colour pattern hits the cache");
      return;
    }
    drawGlyph(font, 65, target, 101, 57, missColour(i));
  }
  uint32_t n = 0;
  bench::timeAgainst(
      state, "miss_over_hit", 64,
      [&] {
        drawGlyph(font, 65, target, 101, 57, missColour(n++));
        benchmark::ClobberMemory();
      },
      [&] {
        drawGlyph(font, 65, target, 101, 57, 200);
        benchmark::ClobberMemory();
      });
  freeBitmap(target);
}
BENCHMARK(BM_drawGlyph_miss)->Arg(8)->Arg(18)->ArgName("size");

void BM_drawGlyph_hit(benchmark::State& state) {
  Font font;
  buildBenchFont(font, 8);
  Bitmap* target = makeBitmap(224, 288, 4);
  Bitmap* plain = makeBitmap(8, 8, 5);
  drawGlyph(font, 65, target, 101, 57, 200);
  bench::timeAgainst(
      state, "vs_blit", 64,
      [&] {
        drawGlyph(font, 65, target, 101, 57, 200);
        benchmark::ClobberMemory();
      },
      [&] {
        blitMasked(plain, target, 101, 57);
        benchmark::ClobberMemory();
      });
  freeBitmap(target);
  freeBitmap(plain);
}
BENCHMARK(BM_drawGlyph_hit);

// A full 28-character line with its shadow, as the boot console and service screens print,
// against the two bare masked blits per character it comes down to ("vs_blits").
void BM_drawTextShadow(benchmark::State& state) {
  Font font;
  buildBenchFont(font, 8);
  Bitmap* target = makeBitmap(224, 288, 6);
  Bitmap* plain = makeBitmap(8, 8, 7);
  const char* line = "CHECKING INPUTS... OK 123456";
  bench::timeAgainst(
      state, "vs_blits", 4,
      [&] {
        drawTextShadow(font, line, target, 0, 100, 255);
        benchmark::ClobberMemory();
      },
      [&] {
        for (int i = 0; i < 28; ++i) {
          blitMasked(plain, target, 1 + 8 * i, 101);
          blitMasked(plain, target, 8 * i, 100);
        }
        benchmark::ClobberMemory();
      });
  freeBitmap(target);
  freeBitmap(plain);
}
BENCHMARK(BM_drawTextShadow);

// 64 visible 18-pixel sprites with shadows, drawn and restored by their layer, against drawing the
// same sprites plainly: save the area under each with a plain copy, draw the shadow and the glyph
// through the glyph's mask in their colours with plain loops, and copy the areas back in reverse
// ("vs_plain").
void BM_spriteLayer_drawRestore64(benchmark::State& state) {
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
  std::vector<Bitmap*> saved(64);
  for (Bitmap*& b : saved) createBitmap(&b, layer.saveWidth, layer.saveHeight);
  bench::timeAgainst(
      state, "vs_plain", 1,
      [&] {
        drawSpriteLayer(layer);
        restoreSpriteLayer(layer);
        benchmark::ClobberMemory();
      },
      [&] {
        for (uint32_t i = 0; i < 64; ++i) {
          const Sprite& s = layer.sprites[i];
          const Bitmap* glyph = font.glyphs[s.glyph];
          plainCopy(target, saved[i], -s.x, -s.y);
          plainMasked(glyph, target, s.x + 1, s.y + 1, font.shadeTable[s.colour]);
          plainMasked(glyph, target, s.x, s.y, s.colour);
        }
        for (uint32_t i = 64; i-- > 0;) plainCopy(saved[i], target, layer.sprites[i].x, layer.sprites[i].y);
        benchmark::ClobberMemory();
      });
  for (Bitmap* b : saved) freeBitmap(b);
  destroySpriteLayer(layer);
  freeBitmap(target);
}
BENCHMARK(BM_spriteLayer_drawRestore64);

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

// Decoding against creating the same bitmap and copying the decoded picture into it ("vs_copy").
void BM_decodeImage(benchmark::State& state) {
  const std::vector<uint8_t> px = sheetPixels();
  std::vector<uint8_t> file;
  encodeImage(px.data(), 288, 288, {CODINGS[state.range(0)], true, false}, file);
  bench::timeAgainst(
      state, "vs_copy", 1,
      [&] {
        Bitmap* image = nullptr;
        parseImage(&image, file.data() + 8, static_cast<uint32_t>(file.size() - 8));
        benchmark::DoNotOptimize(image);
        freeBitmap(image);
      },
      [&] {
        Bitmap* image = nullptr;
        createBitmap(&image, 288, 288);
        std::memcpy(image->pixels, px.data(), px.size());
        benchmark::DoNotOptimize(image);
        freeBitmap(image);
      });
  state.SetLabel(std::to_string(file.size()) + " bytes");
}
BENCHMARK(BM_decodeImage)->DenseRange(0, 4);

}  // namespace
}  // namespace zev
