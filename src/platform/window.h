#pragma once
// The game's one window and its message queue, in the shape of a classic desktop message loop:
// messages are peeked one at a time and dispatched to the window's procedure. Escape arrives as
// a key-down message; closing the window (the close button, the window manager, Alt+F4) arrives
// as a close request that the default procedure answers by destroying the window.

#include <cstdint>
#include <span>

namespace zev::platform {

struct Window;

enum class MessageType : uint8_t {
  Create,   // sent by createWindow before it returns
  KeyDown,  // value: the key code of the key (see input.h)
  KeyUp,
  Close,    // close request
  Destroy,  // sent by destroyWindow
  Paint,
  Quit,     // posted by postQuitMessage; value: the exit code; never dispatched
};

struct Message {
  Window* window;
  MessageType type;
  int32_t value;
};

using WindowProcedure = int32_t (*)(void* context, const Message& message);

// Where the window was and how large, as the player left it.
struct WindowPlacement {
  bool fullScreen = false;
  int32_t x = 0;  // the windowed position and size of the window
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct WindowConfig {
  const char* title;
  int32_t width;    // client size when windowed; ignored when full-screen (the whole screen)
  int32_t height;
  bool fullScreen;
  std::span<const uint8_t> icon;  // PNG bytes, may be empty
  WindowProcedure procedure;
  void* context;
  // Where a window of earlier runs was when windowed, to open it there again; none: centred.
  const WindowPlacement* placement = nullptr;
  // A file in which the backend may keep what it found out about the display (the cheaper way to
  // present a picture), so that later starts need not find it out again; none: nothing is kept.
  const char* displayChoices = nullptr;
};

// Creates and shows the window; none on failure.
Window* createWindow(const WindowConfig& config);
// Sends the destroy message to the window's procedure and removes the window.
void destroyWindow(Window* window);
bool windowExists(const Window* window);

// Looks at the next message; removes it from the queue when remove is set. False when the queue
// is empty. Also gathers the system's pending events into the queue.
bool peekMessage(Message& out, bool remove);
int32_t dispatchMessage(const Message& message);
// What a window does with a message its procedure does not handle: a close request destroys
// the window; everything else is ignored.
int32_t defaultWindowProcedure(const Message& message);
void postMessage(Window* window, MessageType type, int32_t value);
void postQuitMessage(int32_t exitCode);

void showCursor(bool visible);
// True while the window has the keyboard focus.
bool windowFocused();
// The window's state and its windowed position and size now, or when it was destroyed; false
// when there never was a window.
bool windowPlacement(WindowPlacement& out);
// The size of the screen the window would cover at full screen.
void screenSize(int32_t& width, int32_t& height);

}  // namespace zev::platform
