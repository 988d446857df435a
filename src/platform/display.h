#pragma once
// Display modes, 8-bit surfaces with a 256-entry palette, fills, copies, stretches, locks and
// vertical-blank waits. A display mode is a virtual resolution: the sdl backend shows the primary
// surface scaled into its window, the headless backend keeps it as readable memory.
//
// The primary surface is what the monitor shows. Whatever is filled or copied into it is on
// screen from then on; a vertical-blank wait makes the next change of the primary wait for the
// display's refresh.

#include <cstdint>
#include <vector>

namespace zev::platform {

struct Window;
struct Display;
struct Surface;
struct Palette;

struct DisplayMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  bool operator==(const DisplayMode&) const = default;
};

struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};

// Half-open: left <= x < right, top <= y < bottom.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct SurfaceLockInfo {
  uint8_t* pixels;
  int32_t pitch;
  int32_t width;
  int32_t height;
};

enum class VerticalBlank { Start, End };

// What the monitor shows: the primary surface's pixels, row after row, and its palette.
struct ScreenImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  PaletteEntry palette[256] = {};
};

// The modes this display offers, in the order the system lists them.
std::vector<DisplayMode> displayModes();

Display* createDisplay();  // none on failure
// Releases the display and everything made from it that is still alive.
void releaseDisplay(Display* display);
int32_t setCooperativeLevel(Display* display, Window* window, bool exclusiveFullScreen);
int32_t setDisplayMode(Display* display, int32_t width, int32_t height, int32_t bitsPerPixel);
void restoreDisplayMode(Display* display);

// The primary surface has the size of the display mode (of the window's client area when no
// mode was set). With withBackBuffer a back buffer of the same size comes with it.
int32_t createPrimarySurface(Display* display, bool withBackBuffer, Surface** primary,
                             Surface** backBuffer);
int32_t createOffscreenSurface(Display* display, int32_t width, int32_t height, Surface** out);
// Releasing a primary surface releases its back buffer too.
void releaseSurface(Surface* surface);

int32_t createPalette(Display* display, const PaletteEntry entries[256], Palette** out);
void releasePalette(Palette* palette);
int32_t setPaletteEntries(Palette* palette, int32_t first, int32_t count,
                          const PaletteEntry* entries);
int32_t attachPalette(Surface* surface, Palette* palette);

// Fills the rectangle (the whole surface when none) with one palette index.
int32_t fillSurface(Surface* surface, const Rect* rect, uint8_t colour);
// Copies srcRect of src into dstRect of dst (whole surfaces when none); rectangles of different
// sizes stretch (nearest pixel). Rectangles must lie inside their surfaces.
int32_t blitSurface(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect);

// Fails (STATUS_FAILED) when the surface cannot be locked, for instance after it was lost.
int32_t lockSurface(Surface* surface, SurfaceLockInfo& out);
int32_t unlockSurface(Surface* surface);

int32_t waitVerticalBlank(Display* display, VerticalBlank which);
// False without a primary surface.
bool captureScreen(const Display* display, ScreenImage& out);

}  // namespace zev::platform
