// Keyboard and game pads of the web backend. The page keeps the key state by the game's key
// codes (KeyboardEvent.code mapped in web_platform.js); game pads are the Gamepad API's, by the
// browser's gamepad index. Repeatable runs have no game pad and never lose the focus.
#include <algorithm>
#include <vector>

#include "common/status.h"
#include "platform/common/input_objects.h"
#include "platform/input_devices.h"
#include "platform/web/web_imports.h"
#include "platform/web/web_state.h"

namespace zev::platform {

using web::detail::state;

int32_t openInputSystem(Window*) { return STATUS_OK; }
void closeInputSystem() {}

int32_t listJoysticks(std::vector<uint32_t>& ids) {
  ids.clear();
  if (state().repeatable) return STATUS_OK;
  int32_t indices[16];
  const int32_t n = zev_web_list_pads(indices, 16);
  for (int32_t i = 0; i < n; ++i) ids.push_back(static_cast<uint32_t>(indices[i]));
  return STATUS_OK;
}

bool takeAttachedJoystick(uint32_t& id) {
  if (state().repeatable) return false;
  // A pad plugged in again at the index of one that went away is read by that pad's device.
  for (int32_t index; (index = zev_web_take_attached_pad()) >= 0;) {
    const auto& inUse = state().padsInUse;
    if (std::find(inUse.begin(), inUse.end(), static_cast<uint32_t>(index)) != inUse.end()) continue;
    id = static_cast<uint32_t>(index);
    return true;
  }
  return false;
}

bool backendInputFocused() { return state().repeatable || zev_web_focused() != 0; }

// A pad's index stays its own while it is away, and a pad plugged in again takes it back.
bool backendOpenJoystick(InputDevice& device) {
  if (state().repeatable) return false;
  state().padsInUse.push_back(device.id);
  return true;
}

void backendCloseJoystick(InputDevice& device) {
  auto& inUse = state().padsInUse;
  if (auto at = std::find(inUse.begin(), inUse.end(), device.id); at != inUse.end()) inUse.erase(at);
}

void backendReadKeys(uint8_t out[256]) { zev_web_read_keys(out); }

void backendReadJoystick(const InputDevice& device, double& x, double& y, bool buttons[8]) {
  double axes[2] = {};
  uint8_t pressed[8] = {};
  if (!zev_web_read_pad(static_cast<int32_t>(device.id), axes, pressed)) return;  // away: centred
  x = std::clamp(axes[0], -1.0, 1.0);
  y = std::clamp(axes[1], -1.0, 1.0);
  for (int b = 0; b < 8; ++b) buttons[b] = pressed[b] != 0;
}

}  // namespace zev::platform
