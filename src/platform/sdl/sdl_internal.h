#pragma once
// What the files of the sdl backend share.

#include <SDL.h>

#include <cstdint>

namespace zev::platform {
struct Surface;
}

namespace zev::platform::sdl {

// Brings up the SDL video subsystem once; false when there is no display to open.
bool ensureVideo();
// The SDL window of the game, or none.
SDL_Window* gameWindow();
bool windowFocused();
// Joystick and controller arrivals and departures, forwarded by the event loop.
void handleDeviceEvent(const SDL_Event& event);
// The key code of an SDL scancode, 0 when the game has none for it.
uint8_t keyCodeOf(SDL_Scancode scancode);

// The picture in the window (sdl_present.cpp). Attaching chooses how to draw into the window, by
// what a whole picture of the mode's size costs, and keeps that choice for the display in the
// file choicesPath (none: measured at every start); false when nothing can draw into it.
bool attachPresenter(SDL_Window* window, int32_t modeWidth, int32_t modeHeight, const char* choicesPath);
void detachPresenter();
// The window's size or contents changed: the next picture is drawn whole.
void invalidatePresenter();
// Shows the rows of the primary that differ from what the window shows; false when none does
// (or nothing could be drawn).
// Clears the primary's note of what it has not shown yet.
bool showPrimary(Surface& primary, bool withVsync);
// Returns at the display's next refresh after the last one, or at once when the picture just
// presented waited for it (presented: what showPrimary returned).
void waitForRefresh(bool presented);

}  // namespace zev::platform::sdl
