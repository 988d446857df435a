// What a service screen costs per frame: rendering the 28 x 36 text grid with and without the
// drop shadow, timed in turns with one copy of the whole game picture.
#include <benchmark/benchmark.h>

#include <random>

#include "core/board.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "paired.h"
#include "service/text_screen.h"

namespace zev {
namespace {

// A base font cut from a random glyph sheet, the game bitmap, and a screen full of text.
struct Setup {
  Board board;
  TextScreen screen;
  Bitmap* picture = nullptr;
  Setup() {
    Bitmap* sheet = nullptr;
    createBitmap(&sheet, 128, 128);
    std::mt19937 rng(7);
    for (int i = 0; i < sheet->pitch * sheet->rows; ++i) sheet->pixels[i] = rng() % 3 ? 0 : 255;
    buildFont(baseFont(board), sheet, 256, 8, 8, FONT_GRID);
    freeBitmap(sheet);
    createBitmap(&board.gameBitmap, 224, 288);
    createBitmap(&picture, 224, 288);
    clearBitmap(picture, 3);
    for (int r = 0; r < TEXT_ROWS; ++r)
      for (int c = 0; c < TEXT_COLUMNS; ++c)
        putChar(screen, static_cast<uint8_t>(0x20 + (r * 28 + c) % 95), c, r, static_cast<uint8_t>(41 + (r * 7 + c) % 200));
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// "vs_picture_copy": rendering the grid over one copy of the whole picture.
void renderTextGrid(benchmark::State& state) {
  Setup& s = setup();
  s.screen.shadow = state.range(0) != 0;
  zev::bench::timeAgainst(
      state, "vs_picture_copy", 1,
      [&] {
        renderTextScreen(s.screen, s.board);
        benchmark::DoNotOptimize(s.board.gameBitmap->pixels);
      },
      [&] {
        blitCopy(s.picture, s.board.gameBitmap, 0, 0);
        benchmark::DoNotOptimize(s.board.gameBitmap->pixels);
      });
}
BENCHMARK(renderTextGrid)->Arg(0)->Arg(1)->ArgName("shadow");

}  // namespace
}  // namespace zev
