#pragma once
// Scripted input for zevheadless: key presses and joystick states by frame. One event per line:
//
//   FRAME press KEY          down in the poll after FRAME, up in the poll after FRAME + 1
//   FRAME down KEY           down from the poll after FRAME on
//   FRAME up KEY
//   FIRST-LAST hold KEY      down after FIRST, up after LAST
//   FRAME joy N X Y BUTTONS  joystick N: axes -1024..1023, buttons as a bit mask (0x.. allowed)
//   FRAME joysticks N        N joysticks attached from then on (unplugging reads centred)
//   FRAME focus on|off
//
// FRAME counts presented frames. KEY is a name (ESC ENTER SPACE Z X C V B 1-5 F1-F5 F11 LEFT RIGHT
// UP DOWN LCTRL LALT LSHIFT KP2 KP4 KP5 KP6 KP8 KPENTER) or a key code such as 0x2C.
// '#' starts a comment.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zev::headless {

struct ScriptEvent {
  enum class Kind { KeyDown, KeyUp, Joystick, JoystickCount, Focus } kind;
  uint8_t key = 0;
  int32_t index = 0, x = 0, y = 0;
  uint8_t buttons = 0;
  bool on = false;
};

class InputScript {
 public:
  // Empty string, or what is wrong (with the line number).
  std::string load(const std::string& path);
  std::string parse(const std::string& text);
  // Applies the events of this frame to the headless backend.
  void apply(long frame) const;
  bool empty() const { return events_.empty(); }

 private:
  std::multimap<long, ScriptEvent> events_;
};

constexpr int NO_KEY = -1;
// The key code of a key name, or NO_KEY.
int keyCodeFromName(const std::string& name);

}  // namespace zev::headless
