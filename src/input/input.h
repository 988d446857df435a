#pragma once
// The arcade controls: one stick (each axis -1, 0 or +1) and numbered buttons, read once per
// frame from the keyboard and one joystick, with presses told apart from holds, and a recorded
// playback for the attract demo.

#include <cstdint>

#include "platform/input_devices.h"

namespace zev {

constexpr int32_t INPUT_SLOTS = 17;  // slot 0 the keyboard, 1 to 16 joysticks
constexpr int32_t PLAYBACK_FRAMES = 3600;

constexpr int32_t DIRECTION_LEFT = 1;
constexpr int32_t DIRECTION_RIGHT = 2;
constexpr int32_t DIRECTION_UP = 4;
constexpr int32_t DIRECTION_DOWN = 8;
constexpr int32_t DIRECTION_HORIZONTAL = 16;
constexpr int32_t DIRECTION_VERTICAL = 32;

// Keys of the player's comforts, off the game's controls (F12, the screen shot, is the frame
// presentation's, on every screen).
constexpr uint32_t COMFORT_PAUSE = 0x1;  // P

struct Input {
  bool inputOpen = false;  // the input service was opened (and is closed) by this object
  platform::Window* window = nullptr;
  int32_t inputMode = 0;  // 0 live, 1 playback
  int32_t deviceCount = 0;
  platform::InputDevice* selected = nullptr;
  platform::InputDevice* slots[INPUT_SLOTS] = {};
  platform::InputDevice* mouse = nullptr;
  int32_t stickX = 0;
  int32_t stickY = 0;
  uint32_t heldButtons = 0;
  uint32_t previousHeld = 0;
  uint32_t triggeredButtons = 0;
  int32_t keyboardX = 0;
  int32_t keyboardY = 0;
  uint32_t keyboardButtons = 0;
  int32_t rawX = 0;
  int32_t rawY = 0;
  uint32_t rawButtons = 0;
  uint32_t previousRawButtons = 0;
  uint32_t rawTriggeredButtons = 0;
  uint32_t comfortKeys = 0;  // COMFORT_* held on the keyboard
  int32_t playbackIndex = 0;
  uint8_t playbackBuffer[PLAYBACK_FRAMES] = {};

  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
};

// 0; STATUS_FAILED when the input service cannot be opened; STATUS_UNSUPPORTED when the joysticks
// cannot be listed.
int32_t openInput(Input& input, platform::Window* window);
void closeInput(Input& input);
// 0; STATUS_BAD_PARAMETER for a slot outside 0..16; STATUS_NO_PLACE for an empty slot.
int32_t selectDevice(Input& input, int32_t slot);
// One frame of input: readDevices, then updateControls. 0, or STATUS_FAILED when the selected
// joystick cannot be read. Without any device nothing changes.
int32_t pollInput(Input& input);
// Reads the keyboard and the selected joystick into the raw state (rawX, rawY, rawButtons). 0, or
// STATUS_FAILED when the joystick cannot be read: the raw state then keeps the last reading that
// worked.
int32_t readDevices(Input& input);
// Advances the controls by one frame from the raw state: the effective state (the raw state, or
// in playback the recorded frame, which moves playbackIndex on), then the held and raw triggers.
void updateControls(Input& input);

bool buttonHeld(const Input& input, int32_t button);
bool buttonTriggered(const Input& input, int32_t button);
bool rawButtonTriggered(const Input& input, int32_t button);
bool directionHeld(const Input& input, int32_t direction);
int32_t directionValue(const Input& input, int32_t direction);

// Decodes one byte of the demo recording into the stick and the held buttons.
void decodePlaybackByte(uint8_t byte, int32_t& x, int32_t& y, uint32_t& buttons);

}  // namespace zev
