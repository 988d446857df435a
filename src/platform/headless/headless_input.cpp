// Scripted keyboard and joysticks of the headless backend.
#include <algorithm>

#include "common/status.h"
#include "platform/common/joystick_axis.h"
#include "platform/common/objects.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/input_devices.h"

namespace zev::platform {

enum class DeviceKind { Keyboard, Mouse, Joystick };

struct InputDevice {
  DeviceKind kind;
  uint32_t pad = 0;
  bool acquired = false;
  int32_t minimum = -1024, maximum = 1023, deadZone = 0;
};

}  // namespace zev::platform

namespace zev::headless {

using detail::state;

namespace detail {
namespace {
bool systemOpen = false;
}
void resetInput() { systemOpen = false; }
}  // namespace detail

void setKey(uint8_t code, bool down) {
  bool was = state().keys[code] != 0;
  state().keys[code] = down ? 0x80 : 0;
  if (was != down && state().focused)
    platform::postMessage(platform::currentWindow(),
                          down ? platform::MessageType::KeyDown : platform::MessageType::KeyUp, code);
}

bool keyDown(uint8_t code) { return state().keys[code] != 0; }

void setJoystickCount(int count) { state().joystickCount = std::clamp(count, 0, 16); }

void setJoystick(int index, int32_t x, int32_t y, uint8_t buttons) {
  if (index < 0 || index >= 16) return;
  state().pads[index] = {std::clamp(x, -1024, 1023), std::clamp(y, -1024, 1023), buttons};
}

void setFocus(bool focused) { state().focused = focused; }

}  // namespace zev::headless

namespace zev::platform {

using headless::detail::state;

int32_t openInputSystem(Window*) {
  headless::detail::systemOpen = true;
  return STATUS_OK;
}

void closeInputSystem() { headless::detail::systemOpen = false; }

int32_t listJoysticks(std::vector<uint32_t>& ids) {
  ids.clear();
  for (int i = 0; i < state().joystickCount; ++i) ids.push_back(static_cast<uint32_t>(i));
  return STATUS_OK;
}

InputDevice* createKeyboard() { return new InputDevice{DeviceKind::Keyboard}; }
InputDevice* createMouse() { return new InputDevice{DeviceKind::Mouse}; }

InputDevice* createJoystick(uint32_t id) {
  if (id >= static_cast<uint32_t>(state().joystickCount)) return nullptr;
  auto* device = new InputDevice{DeviceKind::Joystick};
  device->pad = id;
  return device;
}

int32_t setJoystickAxes(InputDevice* device, int32_t minimum, int32_t maximum, int32_t deadZone) {
  if (!device || device->kind != DeviceKind::Joystick || minimum >= maximum) return STATUS_FAILED;
  device->minimum = minimum;
  device->maximum = maximum;
  device->deadZone = deadZone;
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

void releaseDevice(InputDevice* device) { delete device; }

namespace {

// Losing the focus takes every device away, as the foreground cooperative level does.
int32_t checkAcquired(InputDevice* device) {
  if (!state().focused) device->acquired = false;
  return device->acquired && state().focused ? STATUS_OK : INPUT_LOST;
}

// Script values are in -1024..1023, the joystick service's own units.
int32_t scaleAxis(int32_t value, const InputDevice& d) {
  return scaleJoystickAxis(value / 1024.0, d.minimum, d.maximum, d.deadZone);
}

}  // namespace

int32_t readKeyboard(InputDevice* keyboard, uint8_t out[256]) {
  if (!keyboard || keyboard->kind != DeviceKind::Keyboard) return STATUS_FAILED;
  if (int32_t status = checkAcquired(keyboard)) return status;
  std::copy_n(state().keys, 256, out);
  return STATUS_OK;
}

int32_t readJoystick(InputDevice* joystick, JoystickState& out) {
  if (!joystick || joystick->kind != DeviceKind::Joystick) return STATUS_FAILED;
  if (int32_t status = checkAcquired(joystick)) return status;
  const auto& pad = state().pads[joystick->pad];
  // A pad that was unplugged reads as centred with nothing pressed.
  bool present = joystick->pad < static_cast<uint32_t>(state().joystickCount);
  out.x = present ? scaleAxis(pad.x, *joystick) : 0;
  out.y = present ? scaleAxis(pad.y, *joystick) : 0;
  for (int i = 0; i < 8; ++i) out.buttons[i] = present && (pad.buttons >> i & 1) ? 0x80 : 0;
  return STATUS_OK;
}

int32_t drainMouse(InputDevice* mouse) {
  if (!mouse || mouse->kind != DeviceKind::Mouse) return STATUS_FAILED;
  return checkAcquired(mouse);
}

}  // namespace zev::platform
