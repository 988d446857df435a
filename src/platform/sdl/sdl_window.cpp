// Window, events and the screen of the sdl backend.
//
// The primary surface is an 8-bit picture of the display mode's size. Whenever it changes it is
// converted through its palette into a streaming texture and shown: first scaled up by the largest
// whole factor that fits the window (nearest pixel, so pixels stay crisp), then fitted to the
// window with its aspect kept (linear, which only has to cover the remainder). A vertical-blank
// wait turns the next present into a vsync'ed one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <png.h>
#include <vector>

#include "common/status.h"
#include "platform/common/classic_modes.h"
#include "platform/common/objects.h"
#include "platform/input_devices.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/system.h"

namespace zev::platform {
namespace {

struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;  // the primary at its own size
  SDL_Texture* scaled = nullptr;   // the primary times a whole factor
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t scale = 0;
  bool vsync = false;
  bool focused = true;
  bool fullScreen = false;
  bool cursorWanted = true;
  int32_t modeWidth = 0, modeHeight = 0;  // the window's size when windowed
  Display* display = nullptr;
  bool dirty = false;
  uint64_t lastPresent = 0;
};

Screen screen;
bool videoReady = false;

SDL_Surface* iconFromPng(std::span<const uint8_t> png, std::vector<uint8_t>& pixels) {
  if (png.empty()) return nullptr;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return nullptr;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), static_cast<int>(image.width),
                                            static_cast<int>(image.height), 32,
                                            static_cast<int>(image.width * 4), SDL_PIXELFORMAT_RGBA32);
}

void applyCursor() {
  SDL_ShowCursor(screen.cursorWanted || !screen.fullScreen ? SDL_ENABLE : SDL_DISABLE);
}

// Leaving full screen gives a window of the mode's size times the largest whole factor that
// fits most of the desktop; a mode shown at its own size would be tiny on today's screens.
void toggleFullScreen() {
  if (!screen.window) return;
  screen.fullScreen = !screen.fullScreen;
  SDL_SetWindowFullscreen(screen.window, screen.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_SetWindowBordered(screen.window, screen.fullScreen ? SDL_FALSE : SDL_TRUE);
  if (!screen.fullScreen && screen.modeWidth > 0) {
    SDL_DisplayMode desktop;
    int factor = 1;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(screen.window), &desktop) == 0)
      factor = std::max(1, std::min(desktop.w * 4 / 5 / screen.modeWidth, desktop.h * 4 / 5 / screen.modeHeight));
    SDL_SetWindowSize(screen.window, screen.modeWidth * factor, screen.modeHeight * factor);
    SDL_SetWindowPosition(screen.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  applyCursor();
  screen.dirty = true;
}

bool makeTextures(int32_t width, int32_t height, int32_t scale) {
  if (screen.texture && screen.textureWidth == width && screen.textureHeight == height && screen.scale == scale)
    return true;
  if (!screen.texture || screen.textureWidth != width || screen.textureHeight != height) {
    if (screen.texture) SDL_DestroyTexture(screen.texture);
    screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       width, height);
    if (!screen.texture) return false;
    SDL_SetTextureScaleMode(screen.texture, SDL_ScaleModeNearest);
    screen.textureWidth = width;
    screen.textureHeight = height;
  }
  if (screen.scaled) SDL_DestroyTexture(screen.scaled);
  screen.scaled = nullptr;
  screen.scale = scale;
  if (scale > 1) {
    screen.scaled = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      width * scale, height * scale);
    if (screen.scaled) SDL_SetTextureScaleMode(screen.scaled, SDL_ScaleModeLinear);
  }
  return true;
}

// The one conversion from palette indices to colours on screen.
void convert(const Surface& primary, uint8_t* out, int outPitch) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    PaletteEntry e = primary.palette ? primary.palette->entries[i] : PaletteEntry{};
    colours[i] = 0xFF000000u | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
  }
  for (int32_t y = 0; y < primary.height; ++y) {
    const uint8_t* in = primary.pixels.data() + static_cast<std::size_t>(y) * primary.pitch;
    auto* row = reinterpret_cast<uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outPitch);
    for (int32_t x = 0; x < primary.width; ++x) row[x] = colours[in[x]];
  }
}

void present(bool withVsync) {
  if (!screen.renderer || !screen.display || !screen.display->primary) return;
  const Surface& primary = *screen.display->primary;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(screen.renderer, &ow, &oh);
  if (ow < 1 || oh < 1) return;
  double fit = std::min(static_cast<double>(ow) / primary.width, static_cast<double>(oh) / primary.height);
  int32_t whole = std::clamp(static_cast<int32_t>(std::floor(fit)), 1, 8);
  if (!makeTextures(primary.width, primary.height, whole)) return;

  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screen.texture, nullptr, &pixels, &pitch) != 0) return;
  convert(primary, static_cast<uint8_t*>(pixels), pitch);
  SDL_UnlockTexture(screen.texture);

  if (withVsync != screen.vsync) {
    SDL_RenderSetVSync(screen.renderer, withVsync ? 1 : 0);
    screen.vsync = withVsync;
  }
  SDL_Texture* source = screen.texture;
  if (screen.scaled && SDL_SetRenderTarget(screen.renderer, screen.scaled) == 0) {
    SDL_RenderCopy(screen.renderer, screen.texture, nullptr, nullptr);
    SDL_SetRenderTarget(screen.renderer, nullptr);
    source = screen.scaled;
  }
  int dw = static_cast<int>(std::lround(primary.width * fit));
  int dh = static_cast<int>(std::lround(primary.height * fit));
  SDL_Rect dest{(ow - dw) / 2, (oh - dh) / 2, dw, dh};
  SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
  SDL_RenderClear(screen.renderer);
  SDL_RenderCopy(screen.renderer, source, nullptr, &dest);
  SDL_RenderPresent(screen.renderer);
  screen.dirty = false;
  screen.lastPresent = SDL_GetPerformanceCounter();
}

bool windowHidden() {
  Uint32 flags = screen.window ? SDL_GetWindowFlags(screen.window) : 0;
  return flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN);
}

}  // namespace

namespace sdl {

bool ensureVideo() {
  if (videoReady) return true;
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "cannot open the display: %s", SDL_GetError());
    return false;
  }
  videoReady = true;
  return true;
}

SDL_Window* gameWindow() { return screen.window; }
bool windowFocused() { return screen.focused; }

}  // namespace sdl

bool backendCreateWindow(Window& window) {
  if (!sdl::ensureVideo()) return false;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (window.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  screen = Screen{};
  screen.modeWidth = window.width;
  screen.modeHeight = window.height;
  screen.fullScreen = window.fullScreen;
  // At full screen the window covers the whole screen even where no window manager honours the
  // full-screen request.
  int32_t width = window.width, height = window.height;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (window.fullScreen) {
    screenSize(width, height);
    x = y = 0;
    flags |= SDL_WINDOW_BORDERLESS;
  }
  screen.window = SDL_CreateWindow(window.title.c_str(), x, y, std::max(1, width), std::max(1, height), flags);
  if (!screen.window) return false;
  screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!screen.renderer) screen.renderer = SDL_CreateRenderer(screen.window, -1, 0);
  if (!screen.renderer) {
    SDL_DestroyWindow(screen.window);
    screen.window = nullptr;
    return false;
  }
  window.native = screen.window;
  std::vector<uint8_t> iconPixels;
  if (SDL_Surface* icon = iconFromPng(window.icon, iconPixels)) {
    SDL_SetWindowIcon(screen.window, icon);
    SDL_FreeSurface(icon);
  }
  SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
  SDL_RenderClear(screen.renderer);
  SDL_RenderPresent(screen.renderer);
  return true;
}

void backendDestroyWindow(Window&) {
  if (screen.texture) SDL_DestroyTexture(screen.texture);
  if (screen.scaled) SDL_DestroyTexture(screen.scaled);
  if (screen.renderer) SDL_DestroyRenderer(screen.renderer);
  if (screen.window) SDL_DestroyWindow(screen.window);
  screen = Screen{};
}

void backendGatherEvents() {
  if (screen.dirty) present(screen.display && screen.display->vsyncNextChange);
  if (screen.display) screen.display->vsyncNextChange = false;
  if (!videoReady) return;
  SDL_Event event;
  Window* window = currentWindow();
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        postMessage(window, MessageType::Close, 0);
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: postMessage(window, MessageType::Close, 0); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: screen.focused = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: screen.focused = false; break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            screen.dirty = true;
            postMessage(window, MessageType::Paint, 0);
            break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        uint8_t code = sdl::keyCodeOf(event.key.keysym.scancode);
        if (code == KEY_F11) {
          if (event.type == SDL_KEYDOWN && !event.key.repeat) toggleFullScreen();
          break;
        }
        if (code)
          postMessage(window, event.type == SDL_KEYDOWN ? MessageType::KeyDown : MessageType::KeyUp, code);
        break;
      }
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED:
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        sdl::handleDeviceEvent(event);
        break;
      default:
        break;
    }
  }
}

std::vector<DisplayMode> backendDisplayModes() { return classicDisplayModes(); }

bool backendCreateDisplay(Display& display) {
  if (!sdl::ensureVideo()) return false;
  screen.display = &display;
  return true;
}

void backendReleaseDisplay(Display& display) {
  if (screen.display == &display) screen.display = nullptr;
}

int32_t backendSetDisplayMode(Display&, const DisplayMode& mode) {
  screen.modeWidth = mode.width;
  screen.modeHeight = mode.height;
  return STATUS_OK;
}

void backendRestoreDisplayMode(Display&) {}

void backendPrimaryChanged(Display& display, Surface&) {
  if (screen.display == &display) screen.dirty = true;
}

int32_t backendWaitVerticalBlank(Display& display, VerticalBlank) {
  if (windowHidden()) {
    // A hidden window is never refreshed, so a vsync'ed present would not wait: keep the game
    // at the refresh rate of a 60 Hz display instead.
    uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t next = screen.lastPresent + frequency / 60;
    while (SDL_GetPerformanceCounter() < next) SDL_Delay(1);
    screen.lastPresent = SDL_GetPerformanceCounter();
    return STATUS_OK;
  }
  // Two waits with no change between them: show the same picture again, so the wait still waits.
  if (display.vsyncNextChange) present(true);
  display.vsyncNextChange = true;
  return STATUS_OK;
}

void showCursor(bool visible) {
  screen.cursorWanted = visible;
  applyCursor();
}

void screenSize(int32_t& width, int32_t& height) {
  SDL_DisplayMode desktop;
  if (sdl::ensureVideo() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    width = desktop.w;
    height = desktop.h;
  } else {
    width = 1024;
    height = 768;
  }
}

}  // namespace zev::platform
