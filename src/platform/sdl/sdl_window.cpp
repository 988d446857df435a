// Window and events of the sdl backend. The primary surface is an 8-bit picture of the display
// mode's size that sdl_present.cpp shows in the window whenever it has changed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/status.h"
#include "platform/common/classic_modes.h"
#include "platform/common/objects.h"
#include "platform/input_devices.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/system.h"
#include "png/png_io.h"

namespace zev::platform {
namespace {

struct Screen {
  SDL_Window* window = nullptr;
  bool focused = true;
  bool fullScreen = false;
  bool cursorWanted = true;
  int32_t modeWidth = 0, modeHeight = 0;  // the window's size when windowed
  Display* display = nullptr;
  bool dirty = false;  // the primary may have changed since it was last shown
  bool haveWindowed = false;  // where the window's contents were when it was last a window
  SDL_Rect windowed{};
  // A window manager places a window's frame where the contents were asked to go until it has
  // told the frame's size, so the contents land off by the frame: the place is asked for again on
  // the next frames until the contents are there.
  int placeTries = 0;
  SDL_Point place{};
  // Full screen is asked of the window manager only once the first picture is out: without one,
  // SDL waits a tenth of a second for an answer that never comes.
  bool fullScreenAsked = false;
};

constexpr int PLACE_TRIES = 60;

Screen screen;
bool videoReady = false;

SDL_Surface* iconFromPng(std::span<const uint8_t> png, png::RgbaImage& image) {
  if (!png::decodeRgba(png, image).empty()) return nullptr;
  return SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height, 32, image.width * 4,
                                            SDL_PIXELFORMAT_RGBA32);
}

void applyCursor() {
  SDL_ShowCursor(screen.cursorWanted || !screen.fullScreen ? SDL_ENABLE : SDL_DISABLE);
}

// Full screen is a borderless window over the whole display. The window is first moved and sized
// to cover it, which takes effect at once where no window manager is running (nothing else would
// honour the full-screen request then), and then asked to be full screen, which a window manager
// does properly. Leaving full screen gives a window of the mode's size times the largest whole
// factor that fits most of the desktop; a mode shown at its own size would be tiny on today's
// screens.
void toggleFullScreen() {
  if (!screen.window) return;
  screen.fullScreen = !screen.fullScreen;
  screen.fullScreenAsked = false;
  const int index = SDL_GetWindowDisplayIndex(screen.window);
  if (screen.fullScreen) {
    SDL_GetWindowPosition(screen.window, &screen.windowed.x, &screen.windowed.y);
    SDL_GetWindowSize(screen.window, &screen.windowed.w, &screen.windowed.h);
    screen.haveWindowed = true;
    SDL_Rect bounds{};
    SDL_SetWindowBordered(screen.window, SDL_FALSE);
    if (SDL_GetDisplayBounds(index, &bounds) == 0) {
      SDL_SetWindowPosition(screen.window, bounds.x, bounds.y);
      SDL_SetWindowSize(screen.window, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(screen.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(screen.window, 0);
    SDL_SetWindowBordered(screen.window, SDL_TRUE);
    if (screen.haveWindowed) {
      SDL_SetWindowSize(screen.window, screen.windowed.w, screen.windowed.h);
      SDL_SetWindowPosition(screen.window, screen.windowed.x, screen.windowed.y);
      screen.place = {screen.windowed.x, screen.windowed.y};
      screen.placeTries = PLACE_TRIES;
    } else if (screen.modeWidth > 0) {
      SDL_DisplayMode desktop;
      int factor = 1;
      if (SDL_GetDesktopDisplayMode(index, &desktop) == 0)
        factor = std::max(1, std::min(desktop.w * 4 / 5 / screen.modeWidth, desktop.h * 4 / 5 / screen.modeHeight));
      SDL_SetWindowSize(screen.window, screen.modeWidth * factor, screen.modeHeight * factor);
      SDL_SetWindowPosition(screen.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  applyCursor();
  sdl::invalidatePresenter();
  screen.dirty = true;
}

// Moves the contents to where they were asked to go, once the window manager's frame is known.
void keepPlace() {
  if (screen.placeTries <= 0 || !screen.window) return;
  --screen.placeTries;
  if (screen.fullScreen) {
    screen.placeTries = 0;
    return;
  }
  // Until the frame is known the place SDL reports is only the one asked for. Then SDL asks for the
  // frame's place from the contents' place and the frame's size.
  int x = 0, y = 0, top = 0, left = 0;
  if (SDL_GetWindowBordersSize(screen.window, &top, &left, nullptr, nullptr) != 0 || (top <= 0 && left <= 0)) return;
  SDL_GetWindowPosition(screen.window, &x, &y);
  if (x == screen.place.x && y == screen.place.y)
    screen.placeTries = 0;
  else
    SDL_SetWindowPosition(screen.window, screen.place.x, screen.place.y);
}

bool windowHidden() {
  Uint32 flags = screen.window ? SDL_GetWindowFlags(screen.window) : 0;
  return flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN);
}

// Shows the primary if it changed; with a vertical blank pending, that wait happens here.
void show(bool verticalBlank) {
  Surface* primary = screen.display ? screen.display->primary : nullptr;
  bool presented = false;
  if (primary && (screen.dirty || verticalBlank) && !windowHidden()) presented = sdl::showPrimary(*primary, verticalBlank);
  screen.dirty = false;
  if (presented && screen.fullScreenAsked) {
    screen.fullScreenAsked = false;
    SDL_SetWindowFullscreen(screen.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  // A hidden window is never refreshed, and an unchanged picture is not presented again: the
  // wait keeps to the display's refresh on its own then.
  if (verticalBlank) sdl::waitForRefresh(presented);
}

}  // namespace

namespace sdl {

bool ensureVideo() {
  if (videoReady) return true;
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The window's own surface is ours to scale; SDL would otherwise show it through an OpenGL
  // texture, the most expensive way where OpenGL is done in software.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
  screen = Screen{};
  screen.fullScreenAsked = window.fullScreen;
  screen.modeWidth = window.width;
  screen.modeHeight = window.height;
  screen.fullScreen = window.fullScreen;
  // At full screen the window covers the whole screen from the start, and where no window manager
  // honours the full-screen request (asked for after the first picture).
  int32_t width = window.width, height = window.height;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (window.fullScreen) {
    screenSize(width, height);
    x = y = 0;
    flags |= SDL_WINDOW_BORDERLESS;
  }
  // A place from an earlier run, if it is still on one of the displays.
  if (window.placed && window.placement.width > 0 && window.placement.height > 0) {
    const SDL_Rect wanted{window.placement.x, window.placement.y, window.placement.width, window.placement.height};
    bool onScreen = false;
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_HasIntersection(&bounds, &wanted)) onScreen = true;
    }
    if (onScreen) {
      screen.windowed = wanted;
      screen.haveWindowed = true;
      if (!window.fullScreen) {
        x = wanted.x;
        y = wanted.y;
        width = wanted.w;
        height = wanted.h;
      }
    }
  }
  screen.window = SDL_CreateWindow(window.title.c_str(), x, y, std::max(1, width), std::max(1, height), flags);
  if (!screen.window) return false;
  if (screen.haveWindowed && !window.fullScreen) {
    screen.place = {x, y};
    screen.placeTries = PLACE_TRIES;
  }
  window.native = screen.window;
  png::RgbaImage iconPixels;
  if (SDL_Surface* icon = iconFromPng(window.icon, iconPixels)) {
    SDL_SetWindowIcon(screen.window, icon);
    SDL_FreeSurface(icon);
  }
  if (!sdl::attachPresenter(screen.window, std::max(1, window.width), std::max(1, window.height),
                            window.displayChoices.empty() ? nullptr : window.displayChoices.c_str())) {
    SDL_DestroyWindow(screen.window);
    screen = Screen{};
    window.native = nullptr;
    return false;
  }
  return true;
}

bool backendWindowPlacement(WindowPlacement& out) {
  if (!screen.window) return false;
  out.fullScreen = screen.fullScreen;
  SDL_Rect r = screen.windowed;
  if (!screen.fullScreen) {
    SDL_GetWindowPosition(screen.window, &r.x, &r.y);
    SDL_GetWindowSize(screen.window, &r.w, &r.h);
  } else if (!screen.haveWindowed) {
    r = SDL_Rect{0, 0, screen.modeWidth, screen.modeHeight};
  }
  out.x = r.x;
  out.y = r.y;
  out.width = r.w;
  out.height = r.h;
  return true;
}

void backendDestroyWindow(Window&) {
  sdl::detachPresenter();
  if (screen.window) SDL_DestroyWindow(screen.window);
  screen = Screen{};
}

void backendGatherEvents() {
  const bool verticalBlank = screen.display && screen.display->vsyncNextChange;
  if (screen.dirty || verticalBlank) show(verticalBlank);
  if (screen.display) screen.display->vsyncNextChange = false;
  if (!videoReady) return;
  keepPlace();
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
            sdl::invalidatePresenter();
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
  // The wait happens when the next change of the screen is shown; a wait that no change followed
  // happens now, so that two waits in a row still take two refreshes.
  if (display.vsyncNextChange) show(true);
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
