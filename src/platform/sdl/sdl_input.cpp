// Keyboard, mouse and joysticks of the sdl backend.
//
// Pads with a game-controller mapping are read through it (left stick and d-pad as the axes; south,
// east, west and north face buttons, the shoulders and the triggers as buttons 0 to 7); other
// joysticks through the raw joystick interface. A pad that goes away reads as centred with nothing
// pressed, and the next pad plugged in takes its place, so unplugging never freezes the game.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/status.h"
#include "platform/common/joystick_axis.h"
#include "platform/input_devices.h"
#include "platform/sdl/sdl_internal.h"

namespace zev::platform {

enum class DeviceKind { Keyboard, Mouse, Joystick };

struct InputDevice {
  DeviceKind kind;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID instance = -1;
  bool acquired = false;
  int32_t minimum = -1024, maximum = 1023, deadZone = 0;
};

namespace {

bool joysticksReady = false;
std::vector<InputDevice*> joystickDevices;

bool openPad(InputDevice& device, int index) {
  if (SDL_IsGameController(index)) {
    device.controller = SDL_GameControllerOpen(index);
    if (device.controller) device.joystick = SDL_GameControllerGetJoystick(device.controller);
  } else {
    device.joystick = SDL_JoystickOpen(index);
  }
  if (!device.joystick) return false;
  device.instance = SDL_JoystickInstanceID(device.joystick);
  return true;
}

void closePad(InputDevice& device) {
  if (device.controller)
    SDL_GameControllerClose(device.controller);
  else if (device.joystick)
    SDL_JoystickClose(device.joystick);
  device.controller = nullptr;
  device.joystick = nullptr;
  device.instance = -1;
}

bool inUse(SDL_JoystickID instance) {
  return std::any_of(joystickDevices.begin(), joystickDevices.end(),
                     [&](const InputDevice* d) { return d->instance == instance; });
}

int32_t scale(int32_t raw, const InputDevice& d) {
  return scaleJoystickAxis(raw / 32767.0, d.minimum, d.maximum, d.deadZone);
}

}  // namespace

namespace sdl {

void handleDeviceEvent(const SDL_Event& event) {
  if (!joysticksReady) return;
  if (event.type == SDL_JOYDEVICEREMOVED || event.type == SDL_CONTROLLERDEVICEREMOVED) {
    for (InputDevice* d : joystickDevices)
      if (d->instance == event.jdevice.which) closePad(*d);
  } else if (event.type == SDL_JOYDEVICEADDED) {
    // A newly attached pad fills the first device whose pad went away.
    int index = event.jdevice.which;
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (instance < 0 || inUse(instance)) return;
    for (InputDevice* d : joystickDevices)
      if (!d->joystick && openPad(*d, index)) return;
  }
}

}  // namespace sdl

int32_t openInputSystem(Window*) {
  if (!sdl::ensureVideo()) return STATUS_FAILED;
  if (!joysticksReady) joysticksReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0;
  return STATUS_OK;
}

void closeInputSystem() {
  if (joysticksReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
  joysticksReady = false;
}

int32_t listJoysticks(std::vector<uint32_t>& ids) {
  ids.clear();
  if (!joysticksReady) return STATUS_OK;
  int count = SDL_NumJoysticks();
  if (count < 0) return STATUS_FAILED;
  for (int i = 0; i < count; ++i) ids.push_back(static_cast<uint32_t>(i));
  return STATUS_OK;
}

InputDevice* createKeyboard() { return new InputDevice{DeviceKind::Keyboard}; }
InputDevice* createMouse() { return new InputDevice{DeviceKind::Mouse}; }

InputDevice* createJoystick(uint32_t id) {
  if (!joysticksReady) return nullptr;
  auto* device = new InputDevice{DeviceKind::Joystick};
  if (!openPad(*device, static_cast<int>(id))) {
    delete device;
    return nullptr;
  }
  joystickDevices.push_back(device);
  return device;
}

int32_t setJoystickAxes(InputDevice* device, int32_t minimum, int32_t maximum, int32_t deadZone) {
  if (!device || device->kind != DeviceKind::Joystick || minimum >= maximum) return STATUS_FAILED;
  device->minimum = minimum;
  device->maximum = maximum;
  device->deadZone = std::clamp(deadZone, 0, 9999);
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
  if (device->kind == DeviceKind::Joystick) {
    closePad(*device);
    std::erase(joystickDevices, device);
  }
  delete device;
}

int32_t readKeyboard(InputDevice* keyboard, uint8_t state[256]) {
  if (!keyboard || keyboard->kind != DeviceKind::Keyboard) return STATUS_FAILED;
  if (!keyboard->acquired || !sdl::windowFocused()) return INPUT_LOST;
  std::fill_n(state, 256, 0);
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  for (int s = 0; s < count; ++s)
    if (keys[s])
      if (uint8_t code = sdl::keyCodeOf(static_cast<SDL_Scancode>(s))) state[code] = 0x80;
  return STATUS_OK;
}

int32_t readJoystick(InputDevice* joystick, JoystickState& out) {
  if (!joystick || joystick->kind != DeviceKind::Joystick) return STATUS_FAILED;
  if (!joystick->acquired || !sdl::windowFocused()) return INPUT_LOST;
  out = {};
  if (!joystick->joystick) return STATUS_OK;  // unplugged: centred, nothing pressed
  int32_t rawX = 0, rawY = 0;
  bool buttons[8] = {};
  if (SDL_GameController* c = joystick->controller) {
    rawX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    rawY = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) rawX = -32768;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) rawX = 32767;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) rawY = -32768;
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) rawY = 32767;
    const SDL_GameControllerButton map[6] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B,
                                             SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
                                             SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                             SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
    for (int b = 0; b < 6; ++b) buttons[b] = SDL_GameControllerGetButton(c, map[b]);
    buttons[6] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384;
    buttons[7] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384;
  } else {
    SDL_Joystick* j = joystick->joystick;
    if (SDL_JoystickNumAxes(j) >= 2) {
      rawX = SDL_JoystickGetAxis(j, 0);
      rawY = SDL_JoystickGetAxis(j, 1);
    }
    if (SDL_JoystickNumHats(j) > 0) {
      Uint8 hat = SDL_JoystickGetHat(j, 0);
      if (hat & SDL_HAT_LEFT) rawX = -32768;
      if (hat & SDL_HAT_RIGHT) rawX = 32767;
      if (hat & SDL_HAT_UP) rawY = -32768;
      if (hat & SDL_HAT_DOWN) rawY = 32767;
    }
    int n = std::min(8, SDL_JoystickNumButtons(j));
    for (int b = 0; b < n; ++b) buttons[b] = SDL_JoystickGetButton(j, b);
  }
  out.x = scale(rawX, *joystick);
  out.y = scale(rawY, *joystick);
  for (int b = 0; b < 8; ++b) out.buttons[b] = buttons[b] ? 0x80 : 0;
  return STATUS_OK;
}

int32_t drainMouse(InputDevice* mouse) {
  if (!mouse || mouse->kind != DeviceKind::Mouse) return STATUS_FAILED;
  return mouse->acquired && sdl::windowFocused() ? STATUS_OK : INPUT_LOST;
}

}  // namespace zev::platform
