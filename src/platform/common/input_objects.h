#pragma once
// The device objects behind the opaque handles of input_devices.h. Their bookkeeping (kinds,
// acquiring, lost input when the window is not in front, axis ranges and dead zones, scaling) is
// shared by both backends in input_devices.cpp; a backend only opens, reads and closes what it
// knows, through the hooks at the bottom.

#include <cstdint>

#include "platform/input_devices.h"

namespace zev::platform {

enum class DeviceKind { Keyboard, Mouse, Joystick };

struct InputDevice {
  DeviceKind kind;
  uint32_t id = 0;  // a joystick's place in the list it was made from
  bool acquired = false;
  int32_t minimum = -1024, maximum = 1023, deadZone = 0;
  void* native = nullptr;  // what only the backend knows of a joystick
};

// --- hooks each backend provides ---
// True while the game's window is in front; devices read only then.
bool backendInputFocused();
// Opens joystick device.id for reading; false when it cannot be opened.
bool backendOpenJoystick(InputDevice& device);
void backendCloseJoystick(InputDevice& device);
// The key state by key code: 0x80 for a held key, else 0.
void backendReadKeys(uint8_t state[256]);
// The joystick's axes as positions in -1..1 of their travel and its first eight buttons; a pad
// that went away reads centred with nothing pressed.
void backendReadJoystick(const InputDevice& device, double& x, double& y, bool buttons[8]);

}  // namespace zev::platform
