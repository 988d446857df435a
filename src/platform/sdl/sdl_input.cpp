// Keyboard, mouse and joysticks of the sdl backend.
//
// Pads with a game-controller mapping are read through it (left stick and d-pad as the axes; south,
// east, west and north face buttons, the shoulders and the triggers as buttons 0 to 7); other
// joysticks through the raw joystick interface. A pad that goes away reads as centred with nothing
// pressed, and the next pad plugged in takes its place, so unplugging never freezes the game.
#include <algorithm>
#include <vector>

#include "common/status.h"
#include "platform/common/input_objects.h"
#include "platform/input_devices.h"
#include "platform/sdl/sdl_internal.h"

namespace zev::platform {

namespace {

// What SDL keeps of a joystick device; none of it while its pad is unplugged.
struct Pad {
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID instance = -1;
};

bool joysticksReady = false;
std::vector<InputDevice*> joystickDevices;
std::vector<SDL_JoystickID> attached;  // plugged in with no device to take them yet

Pad& padOf(const InputDevice& device) { return *static_cast<Pad*>(device.native); }

bool openPad(Pad& pad, int index) {
  if (SDL_IsGameController(index)) {
    pad.controller = SDL_GameControllerOpen(index);
    if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
  } else {
    pad.joystick = SDL_JoystickOpen(index);
  }
  if (!pad.joystick) return false;
  pad.instance = SDL_JoystickInstanceID(pad.joystick);
  return true;
}

void closePad(Pad& pad) {
  if (pad.controller)
    SDL_GameControllerClose(pad.controller);
  else if (pad.joystick)
    SDL_JoystickClose(pad.joystick);
  pad = Pad{};
}

bool inUse(SDL_JoystickID instance) {
  return std::any_of(joystickDevices.begin(), joystickDevices.end(),
                     [&](const InputDevice* d) { return padOf(*d).instance == instance; });
}

}  // namespace

namespace sdl {

void handleDeviceEvent(const SDL_Event& event) {
  if (!joysticksReady) return;
  if (event.type == SDL_JOYDEVICEREMOVED || event.type == SDL_CONTROLLERDEVICEREMOVED) {
    for (InputDevice* d : joystickDevices)
      if (padOf(*d).instance == event.jdevice.which) closePad(padOf(*d));
  } else if (event.type == SDL_JOYDEVICEADDED) {
    // A newly attached pad fills the first device whose pad went away.
    int index = event.jdevice.which;
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (instance < 0 || inUse(instance)) return;
    for (InputDevice* d : joystickDevices)
      if (!padOf(*d).joystick && openPad(padOf(*d), index)) return;
    if (std::find(attached.begin(), attached.end(), instance) == attached.end()) attached.push_back(instance);
  }
}

}  // namespace sdl

int32_t openInputSystem(Window*) {
  if (!sdl::ensureVideo()) return STATUS_FAILED;
  if (!joysticksReady) {
    joysticksReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0;
    // The mappings of the database the player names (SDL reads the same variable by itself; this
    // says so when the file is of no use).
    const char* mappings = SDL_getenv("SDL_GAMECONTROLLERCONFIG_FILE");
    if (joysticksReady && mappings && *mappings && SDL_GameControllerAddMappingsFromFile(mappings) < 0)
      SDL_Log("zev: the game pad mappings in %s cannot be used: %s", mappings, SDL_GetError());
  }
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

bool takeAttachedJoystick(uint32_t& id) {
  while (!attached.empty()) {
    const SDL_JoystickID instance = attached.front();
    attached.erase(attached.begin());
    if (inUse(instance)) continue;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
      if (SDL_JoystickGetDeviceInstanceID(index) == instance) {
        id = static_cast<uint32_t>(index);
        return true;
      }
    }
  }
  return false;
}

bool backendInputFocused() { return sdl::windowFocused(); }

bool backendOpenJoystick(InputDevice& device) {
  if (!joysticksReady) return false;
  auto* pad = new Pad;
  if (!openPad(*pad, static_cast<int>(device.id))) {
    delete pad;
    return false;
  }
  device.native = pad;
  joystickDevices.push_back(&device);
  return true;
}

void backendCloseJoystick(InputDevice& device) {
  if (!device.native) return;
  closePad(padOf(device));
  delete &padOf(device);
  device.native = nullptr;
  std::erase(joystickDevices, &device);
}

void backendReadKeys(uint8_t state[256]) {
  std::fill_n(state, 256, 0);
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  for (int s = 0; s < count; ++s)
    if (keys[s])
      if (uint8_t code = sdl::keyCodeOf(static_cast<SDL_Scancode>(s))) state[code] = 0x80;
}

void backendReadJoystick(const InputDevice& device, double& x, double& y, bool buttons[8]) {
  const Pad& pad = padOf(device);
  if (!pad.joystick) return;  // unplugged: centred, nothing pressed
  int32_t rawX = 0, rawY = 0;
  if (SDL_GameController* c = pad.controller) {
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
    SDL_Joystick* j = pad.joystick;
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
  x = rawX / 32767.0;
  y = rawY / 32767.0;
}

}  // namespace zev::platform
