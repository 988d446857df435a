// The message queue and window life cycle shared by both backends.
#include <deque>

#include "platform/common/input_objects.h"
#include "platform/common/objects.h"

namespace zev::platform {
namespace {

// Holds one window at most and a first-in, first-out queue of messages. peekMessage lets the
// backend gather its events and then hands out the front message; dispatchMessage carries it to
// the window's procedure, or to the default one, which answers Close with destroyWindow. Create
// and Destroy bypass the queue as direct calls to the procedure.
std::deque<Message> queue;
std::unique_ptr<Window> theWindow;
// Where the window was when it went away, for a program that keeps it for the next run.
bool lastPlaced = false;
WindowPlacement lastPlacement;

}  // namespace

Window* currentWindow() { return theWindow.get(); }

Window* createWindow(const WindowConfig& config) {
  if (theWindow) return nullptr;  // one window per process
  auto window = std::make_unique<Window>();
  window->title = config.title ? config.title : "";
  window->width = config.width;
  window->height = config.height;
  window->fullScreen = config.fullScreen;
  window->icon = config.icon;
  window->procedure = config.procedure;
  window->context = config.context;
  if (config.displayChoices) window->displayChoices = config.displayChoices;
  if (config.placement) {
    window->placed = true;
    window->placement = *config.placement;
  }
  // theWindow is set only after the backend succeeds, so on failure the local pointer frees the
  // window and currentWindow() stays null.
  if (!backendCreateWindow(*window)) return nullptr;
  theWindow = std::move(window);
  if (theWindow->procedure)
    theWindow->procedure(theWindow->context, {theWindow.get(), MessageType::Create, 0});
  // Read afresh, because the procedure may have destroyed the window while handling Create; the
  // caller then gets null.
  return theWindow.get();
}

void destroyWindow(Window* window) {
  if (!window || window != theWindow.get()) return;
  if (window->procedure) window->procedure(window->context, {window, MessageType::Destroy, 0});
  // Must run before the backend's window goes: windowPlacement answers from this copy once
  // theWindow is empty.
  lastPlaced = backendWindowPlacement(lastPlacement);
  backendDestroyWindow(*window);
  // Messages still queued for the window go with it; the quit message stays.
  std::erase_if(queue, [window](const Message& m) { return m.window == window; });
  theWindow.reset();
}

bool windowExists(const Window* window) { return window && window == theWindow.get(); }

bool windowFocused() { return backendInputFocused(); }

bool windowPlacement(WindowPlacement& out) {
  if (theWindow) return backendWindowPlacement(out);
  if (lastPlaced) out = lastPlacement;
  return lastPlaced;
}

bool peekMessage(Message& out, bool remove) {
  backendGatherEvents();
  if (queue.empty()) return false;
  out = queue.front();
  if (remove) queue.pop_front();
  return true;
}

int32_t dispatchMessage(const Message& message) {
  // A message taken from the queue can outlive its window, so the pointer is compared with the
  // current window before anything reads through it.
  if (message.type == MessageType::Quit || !windowExists(message.window)) return 0;
  if (message.window->procedure)
    return message.window->procedure(message.window->context, message);
  return defaultWindowProcedure(message);
}

int32_t defaultWindowProcedure(const Message& message) {
  if (message.type == MessageType::Close) destroyWindow(message.window);
  return 0;
}

void postMessage(Window* window, MessageType type, int32_t value) {
  if (!windowExists(window)) return;
  queue.push_back({window, type, value});
}

// The null window lets this message survive destroyWindow and be posted when no window exists.
void postQuitMessage(int32_t exitCode) { queue.push_back({nullptr, MessageType::Quit, exitCode}); }

}  // namespace zev::platform
