// The device bookkeeping both backends share: making and releasing devices, acquiring them, lost
// input while the window is not in front, and scaling joystick axes into their range.
#include <algorithm>

#include "common/status.h"
#include "platform/common/input_objects.h"
#include "platform/common/joystick_axis.h"

namespace zev::platform {

namespace {

// A dead zone is counted in 1/10000 of the half travel: 10000 makes the whole travel dead.
constexpr int32_t WHOLE_TRAVEL = 10000;

// Losing the focus takes every device away, as the foreground cooperative level does; it has to
// be acquired again once the window is back in front.
int32_t checkAcquired(InputDevice* device) {
  const bool focused = backendInputFocused();
  if (!focused) device->acquired = false;
  return device->acquired && focused ? STATUS_OK : INPUT_LOST;
}

bool isKind(const InputDevice* device, DeviceKind kind) { return device && device->kind == kind; }

}  // namespace

InputDevice* createKeyboard() { return new InputDevice{DeviceKind::Keyboard}; }
InputDevice* createMouse() { return new InputDevice{DeviceKind::Mouse}; }

InputDevice* createJoystick(uint32_t id) {
  auto* device = new InputDevice{DeviceKind::Joystick};
  device->id = id;
  if (!backendOpenJoystick(*device)) {
    delete device;
    return nullptr;
  }
  return device;
}

int32_t setJoystickAxes(InputDevice* device, int32_t minimum, int32_t maximum, int32_t deadZone) {
  if (!isKind(device, DeviceKind::Joystick) || minimum >= maximum) return STATUS_FAILED;
  device->minimum = minimum;
  device->maximum = maximum;
  device->deadZone = std::clamp(deadZone, 0, WHOLE_TRAVEL);
  return STATUS_OK;
}

int32_t acquireDevice(InputDevice* device) {
  if (!device) return STATUS_FAILED;
  device->acquired = true;
  return STATUS_OK;
}

void unacquireDevice(InputDevice* device) {
  if (device) device->acquired = false;
}

void releaseDevice(InputDevice* device) {
  if (!device) return;
  if (device->kind == DeviceKind::Joystick) backendCloseJoystick(*device);
  delete device;
}

int32_t readKeyboard(InputDevice* keyboard, uint8_t state[256]) {
  if (!isKind(keyboard, DeviceKind::Keyboard)) return STATUS_FAILED;
  if (int32_t status = checkAcquired(keyboard)) return status;
  backendReadKeys(state);
  return STATUS_OK;
}

int32_t readJoystick(InputDevice* joystick, JoystickState& out) {
  if (!isKind(joystick, DeviceKind::Joystick)) return STATUS_FAILED;
  if (int32_t status = checkAcquired(joystick)) return status;
  double x = 0, y = 0;
  bool buttons[8] = {};
  backendReadJoystick(*joystick, x, y, buttons);
  const InputDevice& d = *joystick;
  out.x = scaleJoystickAxis(x, d.minimum, d.maximum, d.deadZone);
  out.y = scaleJoystickAxis(y, d.minimum, d.maximum, d.deadZone);
  for (int b = 0; b < 8; ++b) out.buttons[b] = buttons[b] ? 0x80 : 0;
  return STATUS_OK;
}

int32_t drainMouse(InputDevice* mouse) {
  if (!isKind(mouse, DeviceKind::Mouse)) return STATUS_FAILED;
  return checkAcquired(mouse);
}

}  // namespace zev::platform
