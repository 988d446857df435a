/*
 * Turns a text script into timed input for the headless platform. parse reads one line at a time,
 * splits it into a frame or range, an action and its arguments, and files one or two events under
 * their frame numbers. apply is given a frame number and passes that frame's events on through the
 * platform's set functions. The events live in a multimap, which keeps entries of one frame in the
 * order they were added, so later lines act after earlier ones.
 */
#include "tools/headless/input_script.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/headless/headless.h"

namespace zev::headless {
namespace {

struct Named {
  const char* name;
  uint8_t code;
};

const Named keyNames[] = {
    {"ESC", 0x01},    {"1", 0x02},     {"2", 0x03},     {"3", 0x04},   {"4", 0x05},
    {"5", 0x06},      {"ENTER", 0x1C}, {"LCTRL", 0x1D}, {"LSHIFT", 0x2A}, {"Z", 0x2C},
    {"X", 0x2D},      {"C", 0x2E},     {"V", 0x2F},     {"B", 0x30},   {"LALT", 0x38},
    {"SPACE", 0x39},  {"F1", 0x3B},    {"F2", 0x3C},    {"F3", 0x3D},  {"F4", 0x3E},
    {"F5", 0x3F},     {"KP8", 0x48},   {"KP4", 0x4B},   {"KP5", 0x4C}, {"KP6", 0x4D},
    {"KP2", 0x50},    {"F11", 0x57},   {"F12", 0x58},   {"P", 0x19},   {"KPENTER", 0x9C}, {"UP", 0xC8}, {"LEFT", 0xCB},
    {"RIGHT", 0xCD},  {"DOWN", 0xD0},
};

bool number(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 lets the prefix choose: 0x2C is hexadecimal, and 010 is octal, which gives 8.
  out = std::strtol(s.c_str(), &end, 0);
  return end && *end == 0;
}

}  // namespace

// Names win over numbers: "5" is the key named 5, code 0x06, not code 5. The text is tried as a
// number only when no name fits, and names are case-sensitive.
int keyCodeFromName(const std::string& name) {
  for (const auto& k : keyNames)
    if (name == k.name) return k.code;
  long code;
  if (number(name, code) && code >= 0 && code <= 255) return static_cast<int>(code);
  return NO_KEY;
}

std::string InputScript::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "cannot read the input script " + path;
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str());
}

// Stops at the first bad line, but events of the lines before it stay in events_. Nothing is
// cleared on entry, so a second call adds to the first.
std::string InputScript::parse(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string when, action;
    if (!(words >> when)) continue;
    auto fail = [&](const char* what) {
      return "input script line " + std::to_string(lineNumber) + ": " + what;
    };
    if (!(words >> action)) return fail("no action");
    long first, last;
    // A single frame counts as a range of one, and hold alone makes use of last. A leading minus
    // leaves an empty first part, so negative frames are refused as a bad range.
    auto dash = when.find('-');
    if (dash == std::string::npos) {
      if (!number(when, first)) return fail("bad frame number");
      last = first;
    } else if (!number(when.substr(0, dash), first) || !number(when.substr(dash + 1), last) || last < first) {
      return fail("bad frame range");
    }
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    ScriptEvent e{};
    if (action == "press" || action == "down" || action == "up" || action == "hold") {
      if (args.size() != 1) return fail("expected one key");
      int code = keyCodeFromName(args[0]);
      if (code == NO_KEY) return fail("unknown key");
      e.key = static_cast<uint8_t>(code);
      if (action == "up") {
        e.kind = ScriptEvent::Kind::KeyUp;
        events_.emplace(first, e);
        continue;
      }
      e.kind = ScriptEvent::Kind::KeyDown;
      events_.emplace(first, e);
      if (action == "down") continue;
      // emplace stored a copy, so the same variable can serve for the release. "10-20 hold Z" goes
      // down at 10 and up at 20; "10 press Z" goes up at 11.
      e.kind = ScriptEvent::Kind::KeyUp;
      events_.emplace(action == "press" ? first + 1 : last, e);
    } else if (action == "joy") {
      long v[4];
      if (args.size() != 4) return fail("expected: joy N X Y BUTTONS");
      for (int i = 0; i < 4; ++i)
        if (!number(args[static_cast<std::size_t>(i)], v[i])) return fail("bad joystick value");
      e.kind = ScriptEvent::Kind::Joystick;
      e.index = static_cast<int32_t>(v[0]);
      e.x = static_cast<int32_t>(v[1]);
      e.y = static_cast<int32_t>(v[2]);
      e.buttons = static_cast<uint8_t>(v[3]);
      events_.emplace(first, e);
    } else if (action == "joysticks") {
      long n;
      if (args.size() != 1 || !number(args[0], n)) return fail("expected: joysticks N");
      e.kind = ScriptEvent::Kind::JoystickCount;
      e.index = static_cast<int32_t>(n);
      events_.emplace(first, e);
    } else if (action == "focus") {
      if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return fail("expected: focus on|off");
      e.kind = ScriptEvent::Kind::Focus;
      e.on = args[0] == "on";
      events_.emplace(first, e);
    } else {
      return fail("unknown action");
    }
  }
  return {};
}

void InputScript::apply(long frame) const {
  for (auto [it, end] = events_.equal_range(frame); it != end; ++it) {
    const ScriptEvent& e = it->second;
    switch (e.kind) {
      case ScriptEvent::Kind::KeyDown: setKey(e.key, true); break;
      case ScriptEvent::Kind::KeyUp: setKey(e.key, false); break;
      case ScriptEvent::Kind::Joystick: setJoystick(e.index, e.x, e.y, e.buttons); break;
      case ScriptEvent::Kind::JoystickCount: setJoystickCount(e.index); break;
      case ScriptEvent::Kind::Focus: setFocus(e.on); break;
    }
  }
}

}  // namespace zev::headless
