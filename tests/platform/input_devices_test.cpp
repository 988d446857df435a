// The device bookkeeping both backends share, on the headless backend.
#include "platform/input_devices.h"

#include <gtest/gtest.h>

#include "common/status.h"
#include "platform/headless/headless.h"

namespace zev {
namespace {

// Dead zones count in 1/10000 of the half travel: anything outside 0 to 10000 is held to it.
TEST(InputDevices, TheDeadZoneIsHeldToTheTravel) {
  struct Case {
    int32_t deadZone;
    int32_t pad;  // the stick's position, -1024..1023
    int32_t x;
  } cases[] = {
      {5000, 1023, 1021}, {5000, 400, 0}, {5000, -1024, -1024}, {0, 512, 511},
      {-100, 512, 511},   // as no dead zone
      {10000, 1023, 0},   // the whole travel is dead
      {20000, -1024, 0},  // as the whole travel
  };
  for (const auto& c : cases) {
    headless::reset();
    headless::setJoystickCount(1);
    platform::InputDevice* joystick = platform::createJoystick(0);
    ASSERT_NE(joystick, nullptr);
    ASSERT_EQ(platform::setJoystickAxes(joystick, -1024, 1023, c.deadZone), STATUS_OK);
    ASSERT_EQ(platform::acquireDevice(joystick), STATUS_OK);
    headless::setJoystick(0, c.pad, 0, 0);
    platform::JoystickState state{};
    ASSERT_EQ(platform::readJoystick(joystick, state), STATUS_OK);
    EXPECT_EQ(state.x, c.x) << c.deadZone << " at " << c.pad;
    platform::releaseDevice(joystick);
  }
  headless::reset();
}

// A device read while the window is not in front has to be acquired again once it is back.
TEST(InputDevices, LosingTheFocusTakesTheDevicesAway) {
  headless::reset();
  platform::InputDevice* keyboard = platform::createKeyboard();
  ASSERT_EQ(platform::acquireDevice(keyboard), STATUS_OK);
  uint8_t keys[256];
  EXPECT_EQ(platform::readKeyboard(keyboard, keys), STATUS_OK);
  headless::setFocus(false);
  EXPECT_EQ(platform::readKeyboard(keyboard, keys), platform::INPUT_LOST);
  headless::setFocus(true);
  EXPECT_EQ(platform::readKeyboard(keyboard, keys), platform::INPUT_LOST);
  ASSERT_EQ(platform::acquireDevice(keyboard), STATUS_OK);
  EXPECT_EQ(platform::readKeyboard(keyboard, keys), STATUS_OK);
  platform::releaseDevice(keyboard);
  headless::reset();
}

}  // namespace
}  // namespace zev
