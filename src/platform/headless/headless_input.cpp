// Scripted keyboard and joysticks of the headless backend.
#include <algorithm>

#include "common/status.h"
#include "platform/common/input_objects.h"
#include "platform/common/objects.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/input_devices.h"

namespace zev::headless {

using detail::state;

namespace detail {
namespace {
bool systemOpen = false;
}
void resetInput() { systemOpen = false; }
}  // namespace detail

// The key state changes with or without focus, but a message is posted only for a real change
// while focused. Pressing a held key again posts nothing, and without a window postMessage drops
// the message.
void setKey(uint8_t code, bool down) {
  bool was = state().keys[code] != 0;
  state().keys[code] = down ? 0x80 : 0;
  if (was != down && state().focused)
    platform::postMessage(platform::currentWindow(),
                          down ? platform::MessageType::KeyDown : platform::MessageType::KeyUp, code);
}

bool keyDown(uint8_t code) { return state().keys[code] != 0; }

void setJoystickCount(int count) { state().joystickCount = std::clamp(count, 0, 16); }

// A pad may be scripted before the joystick count covers it; the values wait until it counts as
// attached.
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
  // Pads listed here count as known, so takeAttachedJoystick reports only later ones. After
  // listing 2 pads, raising the count to 3 yields id 2 once, then false.
  state().joysticksListed = std::max(state().joysticksListed, state().joystickCount);
  return STATUS_OK;
}

bool takeAttachedJoystick(uint32_t& id) {
  if (state().joysticksListed >= state().joystickCount) return false;
  id = static_cast<uint32_t>(state().joysticksListed++);
  return true;
}

bool backendInputFocused() { return state().focused; }

bool backendOpenJoystick(InputDevice& device) { return device.id < static_cast<uint32_t>(state().joystickCount); }

void backendCloseJoystick(InputDevice&) {}

void backendReadKeys(uint8_t out[256]) { std::copy_n(state().keys, 256, out); }

// For an unplugged pad the outputs are left as they were, so the caller must pass them in zeroed.
void backendReadJoystick(const InputDevice& device, double& x, double& y, bool buttons[8]) {
  // A pad that was unplugged reads as centred with nothing pressed.
  if (device.id >= static_cast<uint32_t>(state().joystickCount)) return;
  // Dividing by 1024 maps -1024 to -1.0 and 512 to 0.5, while 1023 stays just below 1.0.
  const auto& pad = state().pads[device.id];
  // Script values are in -1024..1023, the joystick service's own units.
  x = pad.x / 1024.0;
  y = pad.y / 1024.0;
  // The shift binds before the mask, so buttons = 5 presses buttons 0 and 2.
  for (int i = 0; i < 8; ++i) buttons[i] = (pad.buttons >> i & 1) != 0;
}

}  // namespace zev::platform
