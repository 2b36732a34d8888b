// Keyboard scancodes and gamepad buttons of the eight joypad actions, shared
// by input reading, the options menu, the launcher and the settings file.
#pragma once
#include <cstdint>

// Action order everywhere: up, down, left, right, I, II, SELECT, RUN.
constexpr int kBindingActions = 8;

struct InputBindings {
  int32_t keys[kBindingActions];     // SDL scancodes
  int32_t buttons[kBindingActions];  // SDL gamepad buttons
};
