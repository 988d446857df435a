/*
 * Turns keyboard and joystick readings into one stick position and a set of buttons per frame.
 * openInput fills the slots with devices, and pollInput then runs once a frame: readDevices merges
 * the keyboard and the selected pad into the raw state, and updateControls copies that into the
 * game's controls, or takes them from the playback buffer instead. The query functions at the end
 * only look at the result, so their answers change with the next poll. closeInput gives everything
 * back and also runs from the destructor.
 */
#include "input/input.h"

#include <vector>

#include "common/status.h"

namespace zev {
namespace {

// What a held key gives: a button, or a value on one axis. Keys are walked in ascending code
// order and a later direction key of the same axis overrides an earlier one.
struct KeyAction {
  int8_t button;  // -1 for none
  int8_t axis;    // 0 none, 1 x, 2 y
  int8_t value;
};

struct KeyMap {
  KeyAction actions[256];
  constexpr KeyMap() : actions() {
    for (auto& a : actions) a = {-1, 0, 0};
    const uint8_t buttons[5][5] = {{0x02, 0x1D, 0x2C, 0x3B, 0},
                                   {0x03, 0x2D, 0x38, 0x3C, 0},
                                   {0x04, 0x2A, 0x2E, 0x3D, 0},
                                   {0x05, 0x1C, 0x2F, 0x3E, 0x9C},
                                   {0x06, 0x30, 0x3F, 0, 0}};
    // The row is the button number. Zeros only fill up the rows and are skipped, so key code 0 has
    // no action.
    for (int b = 0; b < 5; ++b)
      for (uint8_t code : buttons[b])
        if (code) actions[code] = {static_cast<int8_t>(b), 0, 0};
    // Opposite keys held together do not cancel: with 0x4B and 0x4D the later 0x4D gives 1,
    // whereas 0xCB comes after 0x4D and gives -1.
    actions[0x4B] = actions[0xCB] = {-1, 1, -1};
    actions[0x4D] = actions[0xCD] = {-1, 1, 1};
    actions[0x48] = actions[0xC8] = {-1, 2, -1};
    actions[0x4C] = actions[0x50] = actions[0xD0] = {-1, 2, 1};
  }
};

constexpr KeyMap keyMap;

// Takes over the device: it is either stored for closeInput to release, or released at once when
// the slots are full.
void putIntoSlot(Input& input, platform::InputDevice* device) {
  if (input.deviceCount >= INPUT_SLOTS) {
    platform::releaseDevice(device);
    return;
  }
  input.slots[input.deviceCount++] = device;
}

// A pad with its axes set to the game's range, or none: it could not be made, or (axesRefused) it
// refused the range and was released again.
platform::InputDevice* readyJoystick(uint32_t id, bool& axesRefused) {
  platform::InputDevice* joystick = platform::createJoystick(id);
  if (joystick && platform::setJoystickAxes(joystick, -1024, 1023, 5000) != STATUS_OK) {
    platform::releaseDevice(joystick);
    axesRefused = true;
    return nullptr;
  }
  return joystick;
}

int32_t sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

Input::~Input() { closeInput(*this); }

int32_t openInput(Input& input, platform::Window* window) {
  if (platform::openInputSystem(window) != STATUS_OK) return STATUS_FAILED;
  input.inputOpen = true;
  input.window = window;

  // The keyboard goes in before the pads because readDevices reads slot 0 as the keyboard.
  if (platform::InputDevice* keyboard = platform::createKeyboard()) {
    putIntoSlot(input, keyboard);
    platform::acquireDevice(keyboard);
  }
  if ((input.mouse = platform::createMouse())) platform::acquireDevice(input.mouse);

  std::vector<uint32_t> joysticks;
  // On this return the keyboard and mouse made above stay open and still need closeInput.
  if (platform::listJoysticks(joysticks) != STATUS_OK) return STATUS_UNSUPPORTED;
  for (uint32_t id : joysticks) {
    bool axesRefused = false;
    platform::InputDevice* joystick = readyJoystick(id, axesRefused);
    if (axesRefused) break;
    if (joystick) putIntoSlot(input, joystick);
  }
  input.selected = nullptr;
  return STATUS_OK;
}

// May be called again or after a failed openInput, since pointers and flags are cleared as they
// are dealt with. Devices are released before the input system closes. selected only points at a
// device held in a slot, so it is cleared and not released a second time.
void closeInput(Input& input) {
  for (auto*& slot : input.slots) {
    if (!slot) continue;
    platform::unacquireDevice(slot);
    platform::releaseDevice(slot);
    slot = nullptr;
  }
  if (input.mouse) {
    platform::unacquireDevice(input.mouse);
    platform::releaseDevice(input.mouse);
    input.mouse = nullptr;
  }
  input.selected = nullptr;
  input.deviceCount = 0;
  if (input.inputOpen) platform::closeInputSystem();
  input.inputOpen = false;
}

// The old device is given up before the new one is acquired. If acquiring fails, nothing is
// selected although the call returns STATUS_OK, so a caller who needs to know must look at
// selected.
int32_t selectDevice(Input& input, int32_t slot) {
  if (slot < 0 || slot >= INPUT_SLOTS) return STATUS_BAD_PARAMETER;
  if (!input.slots[slot]) return STATUS_NO_PLACE;
  if (input.selected) platform::unacquireDevice(input.selected);
  input.selected = input.slots[slot];
  if (platform::acquireDevice(input.selected) != STATUS_OK) input.selected = nullptr;
  return STATUS_OK;
}

// A pad plugged in after the list was made: into the next free slot, and read at once when no
// pad is being read.
void takeNewJoysticks(Input& input) {
  uint32_t id = 0;
  // The slot count is tested first, so a new pad is not taken from the platform when there is no
  // room for it. This also makes deviceCount - 1 below the slot just filled.
  while (input.deviceCount < INPUT_SLOTS && platform::takeAttachedJoystick(id)) {
    bool axesRefused = false;
    platform::InputDevice* joystick = readyJoystick(id, axesRefused);
    if (!joystick) continue;
    putIntoSlot(input, joystick);
    if (!input.selected || input.selected == input.slots[0]) selectDevice(input, input.deviceCount - 1);
  }
}

int32_t readDevices(Input& input) {
  takeNewJoysticks(input);
  // The mouse data is not used here; a lost mouse is acquired again and drained once more.
  if (input.mouse && platform::drainMouse(input.mouse) == platform::INPUT_LOST) {
    platform::acquireDevice(input.mouse);
    platform::drainMouse(input.mouse);
  }

  if (platform::InputDevice* keyboard = input.slots[0]) {
    uint8_t keys[256];
    int32_t status = platform::readKeyboard(keyboard, keys);
    if (status == platform::INPUT_LOST) {
      platform::acquireDevice(keyboard);
      status = platform::readKeyboard(keyboard, keys);
    }
    // If the keyboard cannot be read even after one new attempt, the key state of the last good
    // reading stays and is merged below.
    if (status == STATUS_OK) {
      input.keyboardX = input.keyboardY = 0;
      input.keyboardButtons = 0;
      input.comfortKeys = keys[platform::KEY_P] & 0x80 ? COMFORT_PAUSE : 0;
      for (int code = 0; code < 256; ++code) {
        if (!(keys[code] & 0x80)) continue;
        const KeyAction& a = keyMap.actions[code];
        if (a.button >= 0) input.keyboardButtons |= 1u << a.button;
        if (a.axis == 1) input.keyboardX = a.value;
        if (a.axis == 2) input.keyboardY = a.value;
      }
    }
  }

  int32_t joystickX = 0, joystickY = 0;
  uint32_t joystickButtons = 0;
  if (input.selected && input.selected != input.slots[0]) {
    platform::JoystickState state{};
    int32_t status = platform::readJoystick(input.selected, state);
    if (status == platform::INPUT_LOST) {
      platform::acquireDevice(input.selected);
      status = platform::readJoystick(input.selected, state);
    }
    // The raw state keeps the last reading that worked.
    if (status != STATUS_OK) return STATUS_FAILED;
    // Reduced to -1, 0 or 1, which the merge by OR relies on: -1 | 1 is -1 and 0 | 1 is 1, whereas
    // larger values would mix into new numbers, as 2 | 1 gives 3.
    joystickX = sign(state.x);
    joystickY = sign(state.y);
    for (int b = 0; b < 8; ++b)
      if (state.buttons[b] & 0x80) joystickButtons |= 1u << b;
  }

  // Merged as bit patterns, so -1 (all bits) wins over +1 when the two sources disagree.
  input.rawX = static_cast<int32_t>(static_cast<uint32_t>(joystickX) | static_cast<uint32_t>(input.keyboardX));
  input.rawY = static_cast<int32_t>(static_cast<uint32_t>(joystickY) | static_cast<uint32_t>(input.keyboardY));
  input.rawButtons = joystickButtons | input.keyboardButtons;
  return STATUS_OK;
}

void updateControls(Input& input) {
  input.stickX = input.rawX;
  input.stickY = input.rawY;
  input.heldButtons = input.rawButtons;

  // Playback ends here: the last byte is played at index PLAYBACK_FRAMES - 1, and the following
  // frame finds the index out of range and uses the devices again. The test also keeps the buffer
  // access below in bounds.
  if (input.playbackIndex < 0 || input.playbackIndex >= PLAYBACK_FRAMES) input.inputMode = 0;
  if (input.inputMode == 1) {
    decodePlaybackByte(input.playbackBuffer[input.playbackIndex], input.stickX, input.stickY,
                       input.heldButtons);
    ++input.playbackIndex;
  }

  // Buttons down now that were up a frame ago: held 0110 after 0011 gives 0100. The previous state
  // may be replaced only after this. The raw pair follows the devices even while a recording
  // supplies the held buttons.
  input.triggeredButtons = input.heldButtons & ~input.previousHeld;
  input.previousHeld = input.heldButtons;
  input.rawTriggeredButtons = input.rawButtons & ~input.previousRawButtons;
  input.previousRawButtons = input.rawButtons;
}

int32_t pollInput(Input& input) {
  // Without a device in a slot nothing is updated: the controls keep their values and a recording
  // does not advance. The mouse does not count, as it has no slot.
  if (input.deviceCount < 1) return STATUS_OK;
  const int32_t status = readDevices(input);
  // A frame passes whatever the devices did, so a recording plays on in step.
  updateControls(input);
  return status;
}

// The high four bits are the directions, with the negative one winning if both of an axis are set;
// the low four are buttons 0 to 3. 0x95 gives x -1, y 1 and buttons 0101.
void decodePlaybackByte(uint8_t byte, int32_t& x, int32_t& y, uint32_t& buttons) {
  x = (byte & 0x80) ? -1 : (byte & 0x40) ? 1 : 0;
  y = (byte & 0x20) ? -1 : (byte & 0x10) ? 1 : 0;
  buttons = byte & 0x0F;
}

// The range test comes first because shifting a 32-bit value by 32 or more, or by a negative
// count, is undefined.
bool buttonHeld(const Input& input, int32_t button) {
  return button >= 0 && button < 32 && (input.heldButtons >> button & 1);
}

bool buttonTriggered(const Input& input, int32_t button) {
  return button >= 0 && button < 32 && (input.triggeredButtons >> button & 1);
}

bool rawButtonTriggered(const Input& input, int32_t button) {
  return button >= 0 && button < 32 && (input.rawTriggeredButtons >> button & 1);
}

bool directionHeld(const Input& input, int32_t direction) {
  switch (direction) {
    case DIRECTION_LEFT: return input.stickX < 0;
    case DIRECTION_RIGHT: return input.stickX > 0;
    case DIRECTION_UP: return input.stickY < 0;
    case DIRECTION_DOWN: return input.stickY > 0;
    case DIRECTION_HORIZONTAL: return input.stickX != 0;
    case DIRECTION_VERTICAL: return input.stickY != 0;
    default: return false;
  }
}

// Left and up are negated so that a push towards the named direction is positive: with stickX at
// -1, DIRECTION_LEFT gives 1 and DIRECTION_RIGHT gives -1. The two axis directions keep the
// stick's own sign.
int32_t directionValue(const Input& input, int32_t direction) {
  switch (direction) {
    case DIRECTION_LEFT: return -input.stickX;
    case DIRECTION_RIGHT: return input.stickX;
    case DIRECTION_UP: return -input.stickY;
    case DIRECTION_DOWN: return input.stickY;
    case DIRECTION_HORIZONTAL: return input.stickX;
    case DIRECTION_VERTICAL: return input.stickY;
    default: return 0;
  }
}

}  // namespace zev
