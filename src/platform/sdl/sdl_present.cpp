// Showing the primary surface in the window, and the vertical blank.
//
// Only rows that differ from what the window already shows are converted through the palette and
// sent, and nothing at all when no row differs (the board's screens change a few pixels a second).
// Two ways to the window, chosen at start-up by what a full picture costs this process: a
// streaming texture scaled by the renderer (a GPU does that for next to nothing), or the window's
// own surface, scaled by a whole factor (nearest pixel) here, which is cheapest wherever rendering
// is done in software (software OpenGL, the software renderer, a virtual X server).
//
// A vertical-blank wait is a vsync'ed present when there is something new to show; otherwise,
// and on the window surface or a hidden window, it sleeps until the display's next refresh,
// counted from the last one, so the waits still pace the game at the refresh rate.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/common/objects.h"
#include "platform/sdl/sdl_internal.h"

namespace zev::platform::sdl {
namespace {

using Clock = std::chrono::steady_clock;

enum class Path { Texture, Surface };

struct Presenter {
  SDL_Window* window = nullptr;
  Path path = Path::Texture;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;  // the primary at its own size
  SDL_Texture* scaled = nullptr;   // the primary times a whole factor
  int32_t textureWidth = 0, textureHeight = 0, scale = 0;
  bool vsync = false;
  // What the window shows: the primary's rows and palette as last sent.
  bool shownValid = false;
  int32_t shownWidth = 0, shownHeight = 0;
  std::vector<uint8_t> shown;
  PaletteEntry shownPalette[256] = {};
  uint32_t colours[256] = {};
  std::vector<uint32_t> row;
  Clock::time_point lastRefresh{};
};

Presenter presenter;

// The rows [first, last) in which the primary differs from what was shown; false when none does.
bool changedRows(const Surface& primary, int32_t& first, int32_t& last) {
  const PaletteEntry* palette = primary.palette ? primary.palette->entries : nullptr;
  const bool whole = !presenter.shownValid || presenter.shownWidth != primary.width ||
                     presenter.shownHeight != primary.height ||
                     (palette && std::memcmp(palette, presenter.shownPalette, sizeof presenter.shownPalette) != 0);
  const auto w = static_cast<std::size_t>(primary.width);
  if (whole) {
    presenter.shown.resize(w * static_cast<std::size_t>(primary.height));
    first = 0;
    last = primary.height;
  } else {
    first = primary.height;
    last = 0;
    for (int32_t y = 0; y < primary.height; ++y) {
      const uint8_t* in = primary.pixels.data() + static_cast<std::size_t>(y) * primary.pitch;
      if (std::memcmp(in, presenter.shown.data() + y * w, w) != 0) {
        first = std::min(first, y);
        last = y + 1;
      }
    }
    if (first >= last) return false;
  }
  for (int32_t y = first; y < last; ++y)
    std::memcpy(presenter.shown.data() + y * w, primary.pixels.data() + static_cast<std::size_t>(y) * primary.pitch, w);
  presenter.shownWidth = primary.width;
  presenter.shownHeight = primary.height;
  if (palette) std::memcpy(presenter.shownPalette, palette, sizeof presenter.shownPalette);
  presenter.shownValid = true;
  return true;
}

void destroyTextures() {
  if (presenter.texture) SDL_DestroyTexture(presenter.texture);
  if (presenter.scaled) SDL_DestroyTexture(presenter.scaled);
  presenter.texture = presenter.scaled = nullptr;
  presenter.textureWidth = presenter.textureHeight = presenter.scale = 0;
}

bool makeTextures(int32_t width, int32_t height, int32_t scale) {
  if (presenter.texture && presenter.textureWidth == width && presenter.textureHeight == height &&
      presenter.scale == scale)
    return true;
  if (!presenter.texture || presenter.textureWidth != width || presenter.textureHeight != height) {
    destroyTextures();
    presenter.texture = SDL_CreateTexture(presenter.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          width, height);
    if (!presenter.texture) return false;
    SDL_SetTextureScaleMode(presenter.texture, SDL_ScaleModeNearest);
    presenter.textureWidth = width;
    presenter.textureHeight = height;
  }
  if (presenter.scaled) SDL_DestroyTexture(presenter.scaled);
  presenter.scaled = nullptr;
  presenter.scale = scale;
  if (scale > 1) {
    presenter.scaled = SDL_CreateTexture(presenter.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                         width * scale, height * scale);
    if (presenter.scaled) SDL_SetTextureScaleMode(presenter.scaled, SDL_ScaleModeLinear);
  }
  return true;
}

void convertRow(const uint8_t* in, uint32_t* out, int32_t width) {
  for (int32_t x = 0; x < width; ++x) out[x] = presenter.colours[in[x]];
}

// Scaled up by the largest whole factor that fits (nearest pixel), then fitted to the window with
// its aspect kept (linear, which only has to cover the remainder).
bool presentTexture(const Surface& primary, int32_t first, int32_t last, bool withVsync) {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(presenter.renderer, &ow, &oh);
  if (ow < 1 || oh < 1) return false;
  const double fit = std::min(static_cast<double>(ow) / primary.width, static_cast<double>(oh) / primary.height);
  const int32_t whole = std::clamp(static_cast<int32_t>(std::floor(fit)), 1, 8);
  const bool fresh = presenter.textureWidth != primary.width || presenter.textureHeight != primary.height;
  if (!makeTextures(primary.width, primary.height, whole)) return false;
  if (fresh) {
    first = 0;
    last = primary.height;
  }
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry e = presenter.shownPalette[i];
    presenter.colours[i] = 0xFF000000u | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
  }
  SDL_Rect rows{0, first, primary.width, last - first};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(presenter.texture, &rows, &pixels, &pitch) != 0) return false;
  for (int32_t y = first; y < last; ++y)
    convertRow(presenter.shown.data() + static_cast<std::size_t>(y) * primary.width,
               reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y - first) * pitch),
               primary.width);
  SDL_UnlockTexture(presenter.texture);

  if (withVsync != presenter.vsync) {
    SDL_RenderSetVSync(presenter.renderer, withVsync ? 1 : 0);
    presenter.vsync = withVsync;
  }
  SDL_Texture* source = presenter.texture;
  if (presenter.scaled && SDL_SetRenderTarget(presenter.renderer, presenter.scaled) == 0) {
    SDL_RenderCopy(presenter.renderer, presenter.texture, nullptr, nullptr);
    SDL_SetRenderTarget(presenter.renderer, nullptr);
    source = presenter.scaled;
  }
  const int dw = static_cast<int>(std::lround(primary.width * fit));
  const int dh = static_cast<int>(std::lround(primary.height * fit));
  SDL_Rect dest{(ow - dw) / 2, (oh - dh) / 2, dw, dh};
  SDL_SetRenderDrawColor(presenter.renderer, 0, 0, 0, 255);
  SDL_RenderClear(presenter.renderer);
  SDL_RenderCopy(presenter.renderer, source, nullptr, &dest);
  SDL_RenderPresent(presenter.renderer);
  return true;
}

// Scaled by the largest whole factor that fits, or shrunk to fit when the window is smaller than
// the picture; nearest pixel, centred on black.
bool presentSurface(const Surface& primary, int32_t first, int32_t last, bool whole) {
  SDL_Surface* target = SDL_GetWindowSurface(presenter.window);
  if (!target || target->format->BytesPerPixel != 4 || target->w < 1 || target->h < 1) return false;
  const double fit = std::min(static_cast<double>(target->w) / primary.width,
                              static_cast<double>(target->h) / primary.height);
  const double factor = fit >= 1.0 ? std::floor(fit) : fit;
  const int32_t dw = std::max(1, static_cast<int32_t>(primary.width * factor));
  const int32_t dh = std::max(1, static_cast<int32_t>(primary.height * factor));
  const int32_t ox = (target->w - dw) / 2, oy = (target->h - dh) / 2;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry e = presenter.shownPalette[i];
    presenter.colours[i] = SDL_MapRGB(target->format, e.red, e.green, e.blue);
  }
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  presenter.row.resize(static_cast<std::size_t>(dw));
  // Window row r shows picture row r * height / dh, column c picture column c * width / dw.
  const int32_t r0 = static_cast<int32_t>((int64_t{first} * dh + primary.height - 1) / primary.height);
  const int32_t r1 = static_cast<int32_t>((int64_t{last} * dh + primary.height - 1) / primary.height);
  int32_t previous = -1;
  for (int32_t r = r0; r < r1; ++r) {
    const auto y = static_cast<int32_t>(int64_t{r} * primary.height / dh);
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                            static_cast<std::ptrdiff_t>(oy + r) * target->pitch) + ox;
    if (y != previous) {
      const uint8_t* in = presenter.shown.data() + static_cast<std::size_t>(y) * primary.width;
      for (int32_t c = 0; c < dw; ++c) presenter.row[c] = presenter.colours[in[int64_t{c} * primary.width / dw]];
      previous = y;
    }
    std::memcpy(out, presenter.row.data(), sizeof(uint32_t) * static_cast<std::size_t>(dw));
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (whole) return SDL_UpdateWindowSurface(presenter.window) == 0;
  SDL_Rect rows{ox, oy + r0, dw, r1 - r0};
  return SDL_UpdateWindowSurfaceRects(presenter.window, &rows, 1) == 0;
}

bool presentRows(const Surface& primary, int32_t first, int32_t last, bool whole, bool withVsync) {
  return presenter.path == Path::Texture ? presentTexture(primary, first, last, withVsync)
                                         : presentSurface(primary, first, last, whole);
}

bool createRenderer() {
  presenter.renderer = SDL_CreateRenderer(presenter.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!presenter.renderer) presenter.renderer = SDL_CreateRenderer(presenter.window, -1, 0);
  presenter.vsync = false;
  return presenter.renderer != nullptr;
}

void destroyRenderer() {
  destroyTextures();
  if (presenter.renderer) SDL_DestroyRenderer(presenter.renderer);
  presenter.renderer = nullptr;
}

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// What presenting a whole black picture of the mode's size costs this process (all its threads,
// so that a software rasteriser's helpers count), in seconds per picture. A mode larger than any
// screen is measured at a screen's size; both ways scale alike.
double presentCost(int32_t width, int32_t height) {
  width = std::min(width, 2048);
  height = std::min(height, 2048);
  Surface picture;
  picture.width = width;
  picture.height = height;
  picture.pitch = width;
  picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  constexpr int TRIALS = 4;
  double cost = 0;
  for (int i = 0; i <= TRIALS; ++i) {
    const double t0 = processSeconds();
    presenter.shownValid = false;
    int32_t first = 0, last = 0;
    changedRows(picture, first, last);
    if (!presentRows(picture, first, last, true, false)) return 1e9;
    // The first picture pays for setting things up.
    if (i > 0) cost += processSeconds() - t0;
  }
  presenter.shownValid = false;
  return cost / TRIALS;
}

Clock::duration refreshPeriod() {
  SDL_DisplayMode mode{};
  int hz = 60;
  if (SDL_GetWindowDisplayMode(presenter.window, &mode) == 0 && mode.refresh_rate >= 24 && mode.refresh_rate <= 500)
    hz = mode.refresh_rate;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

}  // namespace

bool attachPresenter(SDL_Window* window, int32_t modeWidth, int32_t modeHeight) {
  presenter = Presenter{};
  presenter.window = window;
  presenter.lastRefresh = Clock::now();
  SDL_RendererInfo info{};
  const bool software = createRenderer() && SDL_GetRendererInfo(presenter.renderer, &info) == 0 &&
                        std::strcmp(info.name, "software") == 0;
  const double textureCost = presenter.renderer && !software ? presentCost(modeWidth, modeHeight) : 1e9;
  destroyRenderer();
  presenter.path = Path::Surface;
  const double surfaceCost = presentCost(modeWidth, modeHeight);
  if (surfaceCost <= textureCost) return true;
  presenter.path = Path::Texture;
  return createRenderer();
}

void detachPresenter() {
  destroyRenderer();
  presenter = Presenter{};
}

void invalidatePresenter() { presenter.shownValid = false; }

bool showPrimary(const Surface& primary, bool withVsync) {
  if (!presenter.window || primary.width < 1 || primary.height < 1) return false;
  const bool whole = !presenter.shownValid;
  int32_t first = 0, last = 0;
  if (!changedRows(primary, first, last)) return false;
  if (presentRows(primary, first, last, whole, withVsync)) return true;
  presenter.shownValid = false;
  return false;
}

void waitForRefresh(bool presented) {
  const bool afterVsyncPresent = presented && presenter.path == Path::Texture && presenter.vsync;
  const Clock::duration period = refreshPeriod();
  const Clock::time_point now = Clock::now();
  const Clock::time_point next = presenter.lastRefresh + period;
  if (afterVsyncPresent && now >= next - period / 4) {
    // The present itself waited for the display.
    presenter.lastRefresh = now;
  } else if (now >= next + period) {
    presenter.lastRefresh = now;  // far behind: start counting again from here
  } else if (now >= next) {
    presenter.lastRefresh = next;
  } else {
    std::this_thread::sleep_until(next);
    presenter.lastRefresh = next;
  }
}

}  // namespace zev::platform::sdl
