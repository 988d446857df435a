/*
 * Drives the input module through the headless platform: a test sets fake keys, joysticks and
 * focus, calls pollInput once per simulated frame and checks the state left in Input. The fake
 * devices live outside the fixture and keep their values until changed, so tests release keys
 * explicitly and the fixture resets the platform around each test. Recorded play is set up by
 * writing the playback buffer, mode and index straight into Input. Order matters throughout, since
 * triggers and playback depend on what earlier polls left behind.
 */
#include "input/input.h"

#include <gtest/gtest.h>

#include "common/status.h"
#include "platform/headless/headless.h"
#include "platform/window.h"

namespace zev {
namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::reset(); }
  void TearDown() override {
    // The input is closed while the fake devices it was opened on are still set up; the reset then
    // keeps keys, pads and focus from leaking into the next test.
    closeInput(input);
    headless::reset();
  }
  // Device 0 is the keyboard, so index 1 selects the first joystick. A failing ASSERT here leaves
  // only this helper, and the test body still runs on.
  void open(int joysticks) {
    headless::setJoystickCount(joysticks);
    ASSERT_EQ(openInput(input, nullptr), STATUS_OK);
    if (joysticks > 0) {
      ASSERT_EQ(selectDevice(input, 1), STATUS_OK);
    }
  }
  void keys(std::initializer_list<uint8_t> down) {
    // Held keys persist between calls, so all 256 codes are released first; keys({}) therefore
    // means nothing is down.
    for (int c = 0; c < 256; ++c) headless::setKey(static_cast<uint8_t>(c), false);
    for (uint8_t c : down) headless::setKey(c, true);
  }
  // GoogleTest builds a new fixture for each test, so playback mode, index and previous buttons
  // never carry over.
  Input input;
};

TEST_F(InputTest, TheKeyMapGivesButtonsAndDirections) {
  open(0);
  // Expected buttons are a bit mask: bit n is button n. Two keys of one button still give one bit,
  // as 0x2D with 0x38 gives 2, and the last row holds buttons 0 to 4 together, 1+2+4+8+16 = 31.
  struct Case {
    std::vector<uint8_t> keys;
    int32_t x, y;
    uint32_t buttons;
  } cases[] = {
      {{0x2C}, 0, 0, 1},         {{0x1D}, 0, 0, 1},       {{0x3B}, 0, 0, 1},     {{0x02}, 0, 0, 1},
      {{0x2D, 0x38}, 0, 0, 2},   {{0x2A}, 0, 0, 4},       {{0x1C}, 0, 0, 8},     {{0x9C}, 0, 0, 8},
      {{0x30}, 0, 0, 16},        {{0x3F, 0x06}, 0, 0, 16}, {{0xCB}, -1, 0, 0},   {{0x4D}, 1, 0, 0},
      {{0xC8}, 0, -1, 0},        {{0x4C}, 0, 1, 0},       {{0x50}, 0, 1, 0},     {{0xD0}, 0, 1, 0},
      {{0xCB, 0xCD}, 1, 0, 0},   // cursor right over cursor left
      {{0x4D, 0xCB}, -1, 0, 0},  // cursor left over keypad 6
      {{0xC8, 0xD0}, 0, 1, 0},   // cursor down over cursor up
      {{0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0xCD, 0x48}, 1, -1, 31},
  };
  for (const auto& c : cases) {
    for (int code = 0; code < 256; ++code) headless::setKey(static_cast<uint8_t>(code), false);
    for (uint8_t code : c.keys) headless::setKey(code, true);
    ASSERT_EQ(pollInput(input), STATUS_OK);
    EXPECT_EQ(input.stickX, c.x) << int(c.keys[0]);
    EXPECT_EQ(input.stickY, c.y) << int(c.keys[0]);
    EXPECT_EQ(input.heldButtons, c.buttons) << int(c.keys[0]);
  }
}

TEST_F(InputTest, KeyboardAndJoystickDisagreeingGiveMinusOne) {
  open(1);
  // Key 0 means no key is pressed. Opposite directions do not cancel to 0: left key with right pad
  // and right key with left pad both give -1, the value of 1 | -1. The 300 row lies in the dead
  // zone.
  struct Case {
    uint8_t key;
    int32_t padX;
    int32_t x;
  } cases[] = {{0xCB, 1023, -1}, {0xCD, -1024, -1}, {0xCD, 1023, 1}, {0, -1024, -1}, {0, 300, 0}};
  for (const auto& c : cases) {
    keys({});
    if (c.key) headless::setKey(c.key, true);
    headless::setJoystick(0, c.padX, 0, 0);
    ASSERT_EQ(pollInput(input), STATUS_OK);
    EXPECT_EQ(input.stickX, c.x) << int(c.key) << " " << c.padX;
  }
}

TEST_F(InputTest, JoystickButtonsAndTheDeadZone) {
  open(1);
  // 600 counts as a push where 400 below does not. Pad buttons keep their bit positions: 0x81 is
  // buttons 0 and 7.
  headless::setJoystick(0, 0, 600, 0x81);
  pollInput(input);
  EXPECT_EQ(input.stickY, 1);
  EXPECT_EQ(input.heldButtons, 0x81u);
  headless::setJoystick(0, 400, -400, 0);  // inside half the travel
  pollInput(input);
  EXPECT_EQ(input.stickX, 0);
  EXPECT_EQ(input.stickY, 0);
}

TEST_F(InputTest, APressTriggersOnlyOnItsFirstPoll) {
  open(0);
  std::vector<bool> triggered;
  // A trigger needs the button up on the previous poll, so the fifth poll triggers again only
  // because the fourth saw a release.
  for (bool down : {true, true, true, false, true}) {
    headless::setKey(0x2C, down);
    pollInput(input);
    triggered.push_back(buttonTriggered(input, 0));
    EXPECT_EQ(buttonHeld(input, 0), down);
  }
  EXPECT_EQ(triggered, (std::vector<bool>{true, false, false, false, true}));
}

TEST_F(InputTest, PlaybackReplacesTheStateButNotTheRawTriggers) {
  open(0);
  // One byte is one frame: direction flags in the high bits, buttons in the low ones. This byte is
  // 0xD3 and yields x -1, y 1 and buttons 3.
  input.playbackBuffer[0] = 0x80 | 0x40 | 0x10 | 0x03;  // left wins over right; down; buttons 0, 1
  input.playbackBuffer[1] = 0x20 | 0x10;                // up wins over down
  input.inputMode = 1;
  input.playbackIndex = 0;
  // The live key must not reach the played state, yet rawButtonTriggered still reports it, so a
  // user's press can be noticed during playback.
  headless::setKey(0x2E, true);  // the user presses button 2
  pollInput(input);
  EXPECT_EQ(input.stickX, -1);
  EXPECT_EQ(input.stickY, 1);
  EXPECT_EQ(input.heldButtons, 3u);
  EXPECT_TRUE(buttonTriggered(input, 0));
  EXPECT_FALSE(buttonTriggered(input, 2));
  EXPECT_TRUE(rawButtonTriggered(input, 2));
  pollInput(input);
  EXPECT_EQ(input.stickY, -1);
  EXPECT_EQ(input.playbackIndex, 2);
}

TEST_F(InputTest, AfterTheLastRecordedFramePlaybackSwitchesToLiveInput) {
  open(0);
  input.playbackBuffer[PLAYBACK_FRAMES - 1] = 0x01;
  input.inputMode = 1;
  // The first poll plays the last byte and stays in playback mode; only the next one finds the
  // buffer used up, and it already returns live input, here no buttons.
  input.playbackIndex = PLAYBACK_FRAMES - 1;
  pollInput(input);
  EXPECT_EQ(input.heldButtons, 1u);
  EXPECT_EQ(input.inputMode, 1);
  pollInput(input);
  EXPECT_EQ(input.inputMode, 0);
  EXPECT_EQ(input.heldButtons, 0u);
}

TEST_F(InputTest, QueriesOutsideTheirRange) {
  open(0);
  headless::setKey(0xCB, true);
  pollInput(input);
  // Button numbers index a 32-bit mask, so 32, 40 and -1 must answer false rather than shift out
  // of range.
  EXPECT_FALSE(buttonHeld(input, 32));
  EXPECT_FALSE(buttonHeld(input, -1));
  EXPECT_FALSE(buttonTriggered(input, 40));
  EXPECT_TRUE(directionHeld(input, DIRECTION_LEFT));
  // A single direction gives a magnitude, 1 for left, while the horizontal axis gives the signed
  // value, -1.
  EXPECT_EQ(directionValue(input, DIRECTION_LEFT), 1);
  EXPECT_EQ(directionValue(input, DIRECTION_HORIZONTAL), -1);
  EXPECT_FALSE(directionHeld(input, 3));
  EXPECT_EQ(directionValue(input, 64), 0);
}

TEST_F(InputTest, SelectingAMissingJoystick) {
  open(0);
  EXPECT_EQ(input.deviceCount, 1);
  // Index 1 is a valid number with no device behind it, whereas 17 and -1 are rejected as
  // parameters. None of them leaves a selection, and polling still succeeds on the keyboard alone.
  EXPECT_EQ(selectDevice(input, 1), STATUS_NO_PLACE);
  EXPECT_EQ(selectDevice(input, 17), STATUS_BAD_PARAMETER);
  EXPECT_EQ(selectDevice(input, -1), STATUS_BAD_PARAMETER);
  EXPECT_EQ(input.selected, nullptr);
  EXPECT_EQ(pollInput(input), STATUS_OK);
}

TEST_F(InputTest, LosingTheFocusKeepsTheLastState) {
  open(1);
  headless::setKey(0x2C, true);
  // Button 0 comes from the keyboard and button 1 from the pad, merged to 3. Both are released
  // while unfocused, so the 3 after the failed poll can only be the kept state.
  headless::setJoystick(0, 1023, 0, 0x02);
  pollInput(input);
  EXPECT_EQ(input.heldButtons, 3u);
  headless::setFocus(false);
  headless::setKey(0x2C, false);
  headless::setJoystick(0, 0, 0, 0);
  EXPECT_EQ(pollInput(input), STATUS_FAILED);
  EXPECT_EQ(input.heldButtons, 3u);
  EXPECT_EQ(input.stickX, 1);
  headless::setFocus(true);
  EXPECT_EQ(pollInput(input), STATUS_OK);
  EXPECT_EQ(input.heldButtons, 0u);
}

// A joystick read that fails (here: the window lost the focus) still lets a frame of the recording
// pass, so the demo stays in step with the frames the game shows.
TEST_F(InputTest, AFailedJoystickReadStillPlaysTheNextRecordedFrame) {
  open(1);
  input.playbackBuffer[0] = 0x40 | 0x01;  // right, button 0
  input.playbackBuffer[1] = 0x80 | 0x02;  // left, button 1
  input.playbackBuffer[2] = 0x10;         // down
  input.inputMode = 1;
  input.playbackIndex = 0;
  // The index is the one expected after the poll. In the unfocused row the byte 0x82 is still
  // consumed: held goes from 1 to 2, so button 1 counts as newly triggered although the status is
  // a failure.
  struct Frame {
    bool focused;
    int32_t status, index, x, y;
    uint32_t held, triggered;
  } frames[] = {
      {true, STATUS_OK, 1, 1, 0, 1, 1},
      {false, STATUS_FAILED, 2, -1, 0, 2, 2},
      {true, STATUS_OK, 3, 0, 1, 0, 0},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.index);
    headless::setFocus(f.focused);
    EXPECT_EQ(pollInput(input), f.status);
    EXPECT_EQ(input.playbackIndex, f.index);
    EXPECT_EQ(input.stickX, f.x);
    EXPECT_EQ(input.stickY, f.y);
    EXPECT_EQ(input.heldButtons, f.held);
    EXPECT_EQ(input.triggeredButtons, f.triggered);
  }
}

// A frame whose joystick read fails keeps the last state, but a press it held is not counted again.
TEST_F(InputTest, AFailedReadDoesNotTriggerAPressTwice) {
  open(1);
  headless::setJoystick(0, 0, 0, 0x01);
  pollInput(input);
  EXPECT_TRUE(buttonTriggered(input, 0));
  headless::setFocus(false);
  EXPECT_EQ(pollInput(input), STATUS_FAILED);
  EXPECT_TRUE(buttonHeld(input, 0));
  EXPECT_FALSE(buttonTriggered(input, 0));
  EXPECT_FALSE(rawButtonTriggered(input, 0));
}

// Unlike lost focus, which fails and keeps the last state, a missing pad polls successfully and
// its old push and button are dropped.
TEST_F(InputTest, AnUnpluggedJoystickReadsCentred) {
  open(1);
  headless::setJoystick(0, -1024, 0, 0x01);
  pollInput(input);
  EXPECT_EQ(input.stickX, -1);
  headless::setJoystickCount(0);
  EXPECT_EQ(pollInput(input), STATUS_OK);
  EXPECT_EQ(input.stickX, 0);
  EXPECT_EQ(input.heldButtons, 0u);
}

// The input is never opened here, so the poll has nothing to read and must leave the preset 5
// alone.
TEST(InputWithoutDevices, PollingChangesNothing) {
  Input input;
  input.heldButtons = 5;
  EXPECT_EQ(pollInput(input), STATUS_OK);
  EXPECT_EQ(input.heldButtons, 5u);
}

}  // namespace
}  // namespace zev

namespace zev {
namespace {

// No selectDevice call follows the plug-in: the poll itself finds the pad, raises the count from 1
// to 2 and reads it in the same frame.
TEST_F(InputTest, APadPluggedInDuringPlayIsReadAtOnce) {
  open(0);
  EXPECT_EQ(input.deviceCount, 1);  // the keyboard
  headless::setJoystickCount(1);
  headless::setJoystick(0, -1024, 0, 0x01);
  ASSERT_EQ(pollInput(input), STATUS_OK);
  EXPECT_EQ(input.deviceCount, 2);
  EXPECT_EQ(input.stickX, -1);
  EXPECT_EQ(input.heldButtons, 0x01u);
  // A second pad leaves the first one being read.
  headless::setJoystickCount(2);
  // The second pad pushes the opposite way, so a switch to it would show in stickX.
  headless::setJoystick(1, 1023, 0, 0x02);
  ASSERT_EQ(pollInput(input), STATUS_OK);
  EXPECT_EQ(input.deviceCount, 3);
  EXPECT_EQ(input.stickX, -1);
}

TEST_F(InputTest, PauseAndSnapshotKeysAreComfortsNotButtons) {
  open(0);
  headless::setKey(platform::KEY_P, true);
  // F12 stays down through both polls; the exact comparisons show that it adds nothing to
  // comfortKeys or to the buttons.
  headless::setKey(platform::KEY_F12, true);
  ASSERT_EQ(pollInput(input), STATUS_OK);
  EXPECT_EQ(input.comfortKeys, COMFORT_PAUSE);
  EXPECT_EQ(input.heldButtons, 0u);
  headless::setKey(platform::KEY_P, false);
  ASSERT_EQ(pollInput(input), STATUS_OK);
  EXPECT_EQ(input.comfortKeys, 0u);
  EXPECT_EQ(input.heldButtons, 0u);
}

}  // namespace
}  // namespace zev
