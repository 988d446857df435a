// Showing the primary surface in the window, and the vertical blank.
//
// Only the part of the primary that differs from what the window already shows is put through the
// palette and sent, and nothing at all when nothing differs (the board's screens change a few
// pixels a second). Two ways to the window: a streaming texture scaled by the renderer (a GPU does
// that for next to nothing), or the window's own surface, scaled here (picture_scaler.h), which is
// cheapest wherever rendering is done in software (software OpenGL, the software renderer, a
// virtual X server). A machine without a GPU device takes the window surface at once; elsewhere
// the first start on a display measures both ways and the choice is kept in a file for that
// display, so that later starts build no renderer they would throw away.
//
// A vertical-blank wait is a vsync'ed present when there is something new to show; otherwise,
// and on the window surface or a hidden window, it sleeps until the display's next refresh,
// counted from the last one, so the waits still pace the game at the refresh rate.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/objects.h"
#include "platform/common/picture_scaler.h"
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
  WindowPicture picture;
  bool shown = false;  // the window shows the primary as it was when last drawn
  Clock::time_point lastRefresh{};
};

Presenter presenter;

const PaletteEntry* paletteOf(const Surface& primary) {
  return primary.palette ? primary.palette->entries : nullptr;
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

PixelLayout layoutOf(const SDL_PixelFormat* format) {
  return {format->Rshift, format->Gshift, format->Bshift, format->Amask};
}

// Scaled up by the largest whole factor that fits (nearest pixel), then fitted to the window with
// its aspect kept (linear, which only has to cover the remainder).
bool presentTexture(const Surface& primary, PictureChange change, bool withVsync) {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(presenter.renderer, &ow, &oh);
  if (ow < 1 || oh < 1) return false;
  const double fit = std::min(static_cast<double>(ow) / primary.width, static_cast<double>(oh) / primary.height);
  const int32_t whole = std::clamp(static_cast<int32_t>(std::floor(fit)), 1, 8);
  const bool fresh = presenter.textureWidth != primary.width || presenter.textureHeight != primary.height;
  if (!makeTextures(primary.width, primary.height, whole)) return false;
  if (fresh) change = {0, primary.height, 0, primary.width, true};
  // Only the rows of the change are locked (and so sent to the GPU); the pointer SDL hands out is
  // to their first row of the texture's own pixel buffer.
  SDL_Rect rows{0, change.top, primary.width, change.bottom - change.top};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(presenter.texture, &rows, &pixels, &pitch) != 0) return false;
  drawChange(presenter.picture, primary.pixels.data(), primary.pitch, primary.width, primary.height, paletteOf(primary),
             change, static_cast<uint8_t*>(pixels) - static_cast<std::ptrdiff_t>(change.top) * pitch, pitch,
             primary.width, primary.height, PixelLayout{});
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

// Fitted by fitPicture (a whole multiple where one fits), nearest pixel, centred on black; only the
// rectangle that changed is sent to the window.
bool presentSurface(const Surface& primary, const PictureChange& change) {
  SDL_Surface* target = SDL_GetWindowSurface(presenter.window);
  if (!target || target->format->BytesPerPixel != 4 || target->w < 1 || target->h < 1) return false;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const WindowRect r = drawChange(presenter.picture, primary.pixels.data(), primary.pitch, primary.width,
                                  primary.height, paletteOf(primary), change, static_cast<uint8_t*>(target->pixels),
                                  target->pitch, target->w, target->h, layoutOf(target->format));
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (change.whole) return SDL_UpdateWindowSurface(presenter.window) == 0;
  if (r.width < 1 || r.height < 1) return true;
  const SDL_Rect rect{r.x, r.y, r.width, r.height};
  return SDL_UpdateWindowSurfaceRects(presenter.window, &rect, 1) == 0;
}

bool presentChange(const Surface& primary, const PictureChange& change, bool withVsync) {
  return presenter.path == Path::Texture ? presentTexture(primary, change, withVsync)
                                         : presentSurface(primary, change);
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

bool softwareRenderer() {
  SDL_RendererInfo info{};
  return presenter.renderer && SDL_GetRendererInfo(presenter.renderer, &info) == 0 &&
         std::strcmp(info.name, "software") == 0;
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
    if (!presentChange(picture, {0, height, 0, width, true}, false)) return 1e9;
    // The first picture pays for setting things up.
    if (i > 0) cost += processSeconds() - t0;
  }
  return cost / TRIALS;
}

// Without a GPU device (a render node, or a vendor's own device) every renderer but the window
// surface draws in software.
bool gpuDevicePresent() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidiactl", error);
}

// The display as the kept choices name it: the video driver, the display's name and size.
std::string displayKey(SDL_Window* window) {
  const int index = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds{};
  SDL_GetDisplayBounds(index, &bounds);
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* name = SDL_GetDisplayName(index);
  std::string key = std::string(driver ? driver : "?") + " " + (name ? name : "?") + " " + std::to_string(bounds.w) +
                    "x" + std::to_string(bounds.h);
  std::replace(key.begin(), key.end(), '\t', ' ');
  std::replace(key.begin(), key.end(), '\n', ' ');
  return key;
}

// The kept choices: one line a display, "KEY<tab>texture" or "KEY<tab>surface".
std::vector<std::pair<std::string, std::string>> readChoices(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(path);
  for (std::string line; out.size() < 64 && std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

// Written beside and renamed over the old file, so that a run cut short leaves the old choices.
void keepChoice(const std::string& path, const std::string& key, Path path_) {
  auto choices = readChoices(path);
  std::erase_if(choices, [&](const auto& c) { return c.first == key; });
  choices.emplace_back(key, path_ == Path::Texture ? "texture" : "surface");
  if (choices.size() > 16) choices.erase(choices.begin());
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& [k, v] : choices) out << k << '\t' << v << '\n';
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) std::remove(temporary.c_str());
}

// Measures both ways once: the cheaper wins. A software renderer is never the cheaper one.
Path measurePaths(int32_t modeWidth, int32_t modeHeight) {
  presenter.path = Path::Texture;
  const double textureCost =
      createRenderer() && !softwareRenderer() ? presentCost(modeWidth, modeHeight) : 1e9;
  presenter.path = Path::Surface;
  const double surfaceCost = presentCost(modeWidth, modeHeight);
  if (surfaceCost <= textureCost) {
    destroyRenderer();
    return Path::Surface;
  }
  presenter.path = Path::Texture;
  return Path::Texture;
}

Clock::duration refreshPeriod() {
  SDL_DisplayMode mode{};
  int hz = 60;
  if (SDL_GetWindowDisplayMode(presenter.window, &mode) == 0 && mode.refresh_rate >= 24 && mode.refresh_rate <= 500)
    hz = mode.refresh_rate;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

}  // namespace

bool attachPresenter(SDL_Window* window, int32_t modeWidth, int32_t modeHeight, const char* choicesPath) {
  presenter = Presenter{};
  presenter.window = window;
  presenter.lastRefresh = Clock::now();
  presenter.path = Path::Surface;
  if (!gpuDevicePresent()) return true;
  const std::string key = displayKey(window);
  const std::string path = choicesPath ? choicesPath : "";
  if (!path.empty()) {
    for (const auto& [k, v] : readChoices(path)) {
      if (k != key) continue;
      if (v == "surface") return true;
      // A texture kept for this display is checked: a renderer that turns out to draw in software
      // (the driver changed since) gives way to the window surface, and the choice is made again.
      if (v == "texture" && createRenderer() && !softwareRenderer()) {
        presenter.path = Path::Texture;
        return true;
      }
      destroyRenderer();
      break;
    }
  }
  presenter.path = measurePaths(modeWidth, modeHeight);
  if (!path.empty()) keepChoice(path, key, presenter.path);
  return presenter.path == Path::Surface || presenter.renderer != nullptr;
}

void detachPresenter() {
  destroyRenderer();
  presenter = Presenter{};
}

void invalidatePresenter() { presenter.shown = false; }

bool showPrimary(Surface& primary, bool withVsync) {
  if (!presenter.window || primary.width < 1 || primary.height < 1) return false;
  const Rect& u = primary.unshown;
  PictureChange change{u.top, u.bottom, u.left, u.right, false};
  if (!presenter.shown || primary.paletteUnshown) {
    change = {0, primary.height, 0, primary.width, true};
  } else if (u.top >= u.bottom) {
    return false;
  }
  presenter.shown = presentChange(primary, change, withVsync);
  if (!presenter.shown) return false;
  primary.unshown = {};
  primary.paletteUnshown = false;
  return true;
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
