#pragma once
// What the files of the sdl backend share.

#include <SDL.h>

namespace zev::platform::sdl {

// Brings up the SDL video subsystem once; false when there is no display to open.
bool ensureVideo();
// The SDL window of the game, or none.
SDL_Window* gameWindow();
bool windowFocused();
// Joystick and controller arrivals and departures, forwarded by the event loop.
void handleDeviceEvent(const SDL_Event& event);
// The DirectInput key code of an SDL scancode, 0 when the game has none for it.
uint8_t keyCodeOf(SDL_Scancode scancode);

}  // namespace zev::platform::sdl
