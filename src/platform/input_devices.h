#pragma once
// Keyboard, mouse and joysticks in the shape the game's input object expects: a 256-entry key
// state by key code, joysticks with X and Y scaled to a range with a dead zone and
// their first eight buttons, devices acquired for the foreground window, and a report of lost
// input when the window is not in front (or a joystick went away).

#include <cstdint>
#include <vector>

namespace zev::platform {

struct Window;
struct InputDevice;

// Device reads: 0, INPUT_LOST (acquire and read again), or STATUS_FAILED for any other failure.
constexpr int32_t INPUT_LOST = 1;

// Key codes used by the program itself (the full map lives in the backends).
constexpr uint8_t KEY_ESCAPE = 0x01;
constexpr uint8_t KEY_F11 = 0x57;
constexpr uint8_t KEY_F12 = 0x58;
constexpr uint8_t KEY_P = 0x19;

struct JoystickState {
  int32_t x;  // scaled into the range set by setJoystickAxes, 0 inside the dead zone
  int32_t y;
  uint8_t buttons[8];  // non-zero while held
};

// STATUS_FAILED when the input service cannot be opened.
int32_t openInputSystem(Window* window);
void closeInputSystem();

// Identifiers of the attached joysticks, in the system's order; STATUS_FAILED when they cannot
// be listed.
int32_t listJoysticks(std::vector<uint32_t>& ids);

InputDevice* createKeyboard();  // none on failure
InputDevice* createMouse();
InputDevice* createJoystick(uint32_t id);
// A joystick plugged in since the list was made that no device reads yet, for createJoystick;
// false when there is none.
bool takeAttachedJoystick(uint32_t& id);
// Range of both axes and the dead zone in 1/10000 of the travel.
int32_t setJoystickAxes(InputDevice* device, int32_t minimum, int32_t maximum, int32_t deadZone);
// STATUS_FAILED when the device cannot be used at all. Acquiring does not wait for the focus: while
// the window is not in front, reads report INPUT_LOST instead.
int32_t acquireDevice(InputDevice* device);
void unacquireDevice(InputDevice* device);
void releaseDevice(InputDevice* device);

int32_t readKeyboard(InputDevice* keyboard, uint8_t state[256]);
int32_t readJoystick(InputDevice* joystick, JoystickState& out);
// Reads and drops the mouse's buffered events.
int32_t drainMouse(InputDevice* mouse);

}  // namespace zev::platform
