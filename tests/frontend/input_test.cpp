// Input reading: the joypad byte from a keyboard state and SDL's virtual
// gamepads (real added and removed events under the dummy video driver), the
// connect lines, and the menu commands of keys, buttons and the stick.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "frontend/input.h"
#include "frontend/settings_values.h"
#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"

namespace {

constexpr int kKeyCount = 512;

struct KeyState {
  bool keys[kKeyCount] = {};
  int count = kKeyCount;  // what SDL would say its array holds
};

const bool* fake_keys(void* ctx, int* count) {
  KeyState* state = static_cast<KeyState*>(ctx);
  *count = state->count;
  return state->keys;
}

// Up to five virtual gamepads; each also opened as a joystick so the test can
// set its buttons and axes.
class InputPads : public testing::Test {
 protected:
  void SetUp() override {
    video_ = std::make_unique<EnvironmentOverride>("SDL_VIDEO_DRIVER", "dummy");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
    input_set_key_state_source(fake_keys, &keys_);
    *settings_bindings() = kDefaultBindings;
  }
  void TearDown() override {
    input_close_gamepads();
    for (SDL_Joystick* j : joysticks_) SDL_CloseJoystick(j);
    for (SDL_JoystickID id : ids_) SDL_DetachVirtualJoystick(id);
    input_set_key_state_source(nullptr, nullptr);
    *settings_bindings() = kDefaultBindings;
    SDL_Quit();
  }

  int attach(const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = name;
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    EXPECT_NE(id, 0u) << SDL_GetError();
    ids_.push_back(id);
    joysticks_.push_back(SDL_OpenJoystick(id));
    return static_cast<int>(ids_.size()) - 1;
  }
  void detach(int pad) {
    SDL_CloseJoystick(joysticks_[pad]);
    SDL_DetachVirtualJoystick(ids_[pad]);
    joysticks_[pad] = nullptr;
    ids_[pad] = 0;
  }
  void button(int pad, int b, bool down) { SDL_SetJoystickVirtualButton(joysticks_[pad], b, down); }
  void stick(int pad, int x, int y) {
    SDL_SetJoystickVirtualAxis(joysticks_[pad], SDL_GAMEPAD_AXIS_LEFTX, static_cast<int16_t>(x));
    SDL_SetJoystickVirtualAxis(joysticks_[pad], SDL_GAMEPAD_AXIS_LEFTY, static_cast<int16_t>(y));
  }

  // Pumps SDL and hands every event to input reading as the window loop
  // does; returns what it printed and collects the stick's commands.
  std::string pump(std::vector<MenuCommand>* stick_commands = nullptr) {
    SDL_UpdateJoysticks();
    testing::internal::CaptureStdout();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (input_on_gamepad_event(&event)) continue;
      const MenuCommand c = input_stick_to_menu_command(&event);
      if (stick_commands != nullptr && c != kMenuNone) stick_commands->push_back(c);
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  KeyState keys_;
  std::vector<SDL_JoystickID> ids_;
  std::vector<SDL_Joystick*> joysticks_;
  std::unique_ptr<EnvironmentOverride> video_;
};

TEST_F(InputPads, PadByteFromKeysAndGamepads) {
  attach("Pad A");
  attach("Pad B");
  const std::string lines = pump();
  EXPECT_EQ(lines, "Controller connected: Pad A\nController connected: Pad B\n");

  struct Case {
    const char* what;
    std::vector<int> keys;  // scancodes held
    std::vector<int> a_buttons;
    int b_x, b_y;
    int unbind_action;  // its key becomes 0 (none), -1 keeps the defaults
    PadButtons want;
  };
  const Case cases[] = {
      {"nothing held", {}, {}, 0, 0, -1, 0x00},
      {"Up key and the D-pad down together", {SDL_SCANCODE_UP}, {SDL_GAMEPAD_BUTTON_DPAD_DOWN}, 0, 0, -1, 0x50},
      {"a binding of scancode 0 never presses", {0}, {}, 0, 0, 0, 0x00},
      {"I on one pad, the other's stick left", {}, {SDL_GAMEPAD_BUTTON_SOUTH}, -20000, 0, -1, 0x81},
      {"stick just short of half-way", {}, {}, -16383, 16383, -1, 0x00},
      {"stick at half-way, down and right", {}, {}, 16384, 16384, -1, 0x60},
      {"every key of the defaults", {82, 81, 80, 79, 27, 29, 44, 40}, {}, 0, 0, -1, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *settings_bindings() = kDefaultBindings;
    if (c.unbind_action >= 0) settings_bindings()->keys[c.unbind_action] = 0;
    keys_ = KeyState{};
    for (int k : c.keys) keys_.keys[k] = true;
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) button(0, b, false);
    for (int b : c.a_buttons) button(0, b, true);
    stick(1, c.b_x, c.b_y);
    pump();
    EXPECT_EQ(input_read_pad(), c.want);
  }

  // The key-state array is indexed only below the count SDL gives.
  keys_ = KeyState{};
  keys_.count = 30;
  keys_.keys[40] = true;  // past the end of what SDL says it holds
  stick(1, 0, 0);
  pump();
  EXPECT_EQ(input_read_pad(), 0x00);
}

TEST_F(InputPads, FifthGamepadIgnoredUntilReportedAgain) {
  for (const char* name : {"P1", "P2", "P3", "P4", "P5"}) attach(name);
  const std::string lines = pump();
  EXPECT_EQ(window_count(lines, "Controller connected: "), 4) << lines;
  EXPECT_EQ(lines.find("P5"), std::string::npos) << lines;

  button(4, SDL_GAMEPAD_BUTTON_SOUTH, true);
  pump();
  EXPECT_EQ(input_read_pad(), 0x00);

  detach(1);
  EXPECT_EQ(pump(), "Controller disconnected.\n");
  // A slot is free now, but the fifth pad was never opened.
  EXPECT_EQ(input_read_pad(), 0x00);

  SDL_Event again{};
  again.type = SDL_EVENT_GAMEPAD_ADDED;
  again.gdevice.which = ids_[4];
  testing::internal::CaptureStdout();
  EXPECT_EQ(input_on_gamepad_event(&again), 1);
  // A second report of an open pad changes nothing.
  EXPECT_EQ(input_on_gamepad_event(&again), 1);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Controller connected: P5\n");
  pump();
  EXPECT_EQ(input_read_pad(), kPadI);
  EXPECT_EQ(input_gamepad_slots()->slots[1].gamepad != nullptr, true);

  SDL_Event key{};
  key.type = SDL_EVENT_KEY_DOWN;
  EXPECT_EQ(input_on_gamepad_event(&key), 0);
}

TEST_F(InputPads, StickCommandsOnlyForNewDirections) {
  attach("Stick");
  pump();
  struct Step {
    const char* what;
    int x, y;
    std::vector<MenuCommand> want;
  };
  const Step steps[] = {
      {"centre to upper left: up before left", -20000, -20000, {kMenuUp}},
      {"on to straight left: left was held", -20000, 0, {}},
      {"centre", 0, 0, {}},
      {"left again", -20000, 0, {kMenuLeft}},
      {"to lower right", 20000, 20000, {kMenuDown}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    stick(0, s.x, s.y);
    std::vector<MenuCommand> got;
    pump(&got);
    EXPECT_EQ(got, s.want);
  }
  SDL_Event stray{};
  stray.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
  stray.gaxis.which = ids_[0] + 1000;  // a pad in no slot
  EXPECT_EQ(input_stick_to_menu_command(&stray), kMenuNone);
  SDL_Event key{};
  key.type = SDL_EVENT_KEY_DOWN;
  EXPECT_EQ(input_stick_to_menu_command(&key), kMenuNone);
}

TEST(InputCommands, KeysThroughTheBindings) {
  InputBindings b = kDefaultBindings;
  b.keys[0] = SDL_SCANCODE_W;      // up on W as well as the fixed arrow
  b.keys[4] = SDL_SCANCODE_SPACE;  // I on Space
  b.keys[6] = SDL_SCANCODE_X;      // SELECT on X
  const struct {
    int scancode;
    MenuCommand want;
  } cases[] = {
      {SDL_SCANCODE_SPACE, kMenuSelect},  {SDL_SCANCODE_RETURN, kMenuSelect}, {SDL_SCANCODE_KP_ENTER, kMenuSelect},
      {SDL_SCANCODE_Z, kMenuBack},        {SDL_SCANCODE_BACKSPACE, kMenuBack}, {SDL_SCANCODE_ESCAPE, kMenuBack},
      {SDL_SCANCODE_X, kMenuNone},        {SDL_SCANCODE_F1, kMenuNone},       {SDL_SCANCODE_W, kMenuUp},
      {SDL_SCANCODE_UP, kMenuUp},         {SDL_SCANCODE_DOWN, kMenuDown},     {SDL_SCANCODE_LEFT, kMenuLeft},
      {SDL_SCANCODE_RIGHT, kMenuRight},   {0, kMenuNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(input_key_to_menu_command(&b, c.scancode), c.want) << SDL_GetScancodeName(
        static_cast<SDL_Scancode>(c.scancode));
  }
  // A bound direction wins over a fixed key: Return bound to down moves.
  b.keys[1] = SDL_SCANCODE_RETURN;
  EXPECT_EQ(input_key_to_menu_command(&b, SDL_SCANCODE_RETURN), kMenuDown);
}

TEST(InputCommands, ButtonsThroughTheBindings) {
  InputBindings original = kDefaultBindings;  // I on east, II on south
  original.buttons[4] = SDL_GAMEPAD_BUTTON_EAST;
  original.buttons[5] = SDL_GAMEPAD_BUTTON_SOUTH;
  InputBindings up_on_north = kDefaultBindings;
  up_on_north.buttons[0] = SDL_GAMEPAD_BUTTON_NORTH;
  const struct {
    const InputBindings* bindings;
    int button;
    MenuCommand want;
  } cases[] = {
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_SOUTH, kMenuSelect},
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_EAST, kMenuBack},
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_START, kMenuBack},
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_DPAD_UP, kMenuUp},
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_DPAD_DOWN, kMenuDown},
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_DPAD_LEFT, kMenuLeft},
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, kMenuRight},
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_NORTH, kMenuNone},  // bound SELECT
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_WEST, kMenuNone},   // bound RUN
      {&kDefaultBindings, SDL_GAMEPAD_BUTTON_GUIDE, kMenuNone},
      // The "Original" layout: east (bound I) still goes back, south selects.
      {&original, SDL_GAMEPAD_BUTTON_EAST, kMenuBack},
      {&original, SDL_GAMEPAD_BUTTON_SOUTH, kMenuSelect},
      {&up_on_north, SDL_GAMEPAD_BUTTON_NORTH, kMenuUp},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(input_button_to_menu_command(c.bindings, c.button), c.want) << "button " << c.button;
  }
}

}  // namespace
