/*
 * Turns keyboard and gamepad input into two results: a joypad byte polled for the present moment,
 * and single menu commands derived from events. Gamepad added and removed events fill and empty
 * one shared slot table, which both the polling and the stick commands then walk. Each slot also
 * remembers its last stick directions; only stick commands update that memory during play, so
 * polling the pad never uses up a menu movement.
 */
#include "frontend/input.h"

#include <SDL3/SDL.h>

#include <cstdio>

#include "frontend/settings_values.h"

namespace {

// SDL's scancode range that a binding may name.
constexpr int kFirstScancode = 1;
constexpr int kScancodeLimit = 512;

GamepadSlots g_slots;
InputKeyStateSource g_key_source = nullptr;
void* g_key_ctx = nullptr;

// The count tells how many entries of the returned array may be read, so callers must check a
// scancode against it before indexing.
const bool* key_state(int* count) {
  if (g_key_source != nullptr) return g_key_source(g_key_ctx, count);
  return SDL_GetKeyboardState(count);
}

PadButtons gamepad_stick(SDL_Gamepad* gamepad) {
  return input_stick_directions(SDL_GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_LEFTX),
                                SDL_GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_LEFTY));
}

// The first four actions are up, down, left and right, numbered like the menu commands, so the
// index found is itself the command. If a code is bound twice, the lower action wins.
int direction_of(const int32_t* bound, int code) {
  for (int action = 0; action < 4; ++action) {
    if (bound[action] == code) return action;
  }
  return -1;
}

}  // namespace

GamepadSlots* input_gamepad_slots() { return &g_slots; }

void input_set_key_state_source(InputKeyStateSource source, void* ctx) {
  g_key_source = source;
  g_key_ctx = ctx;
}

// The axes are tested separately, so a diagonal sets two bits: x = -20000, y = 16384 gives
// kPadLeft | kPadDown, 0xC0.
PadButtons input_stick_directions(int x, int y) {
  PadButtons bits = 0;
  if (x <= -kStickThreshold) bits |= kPadLeft;
  if (x >= kStickThreshold) bits |= kPadRight;
  if (y <= -kStickThreshold) bits |= kPadUp;
  if (y >= kStickThreshold) bits |= kPadDown;
  return bits;
}

PadButtons input_read_pad() {
  const InputBindings* b = settings_bindings();
  PadButtons pad = 0;
  int count = 0;
  const bool* keys = key_state(&count);
  for (int action = 0; action < kBindingActions; ++action) {
    const int code = b->keys[action];
    // Scancode 0 means unbound; the array is only as long as SDL says.
    if (keys != nullptr && code >= kFirstScancode && code < kScancodeLimit && code < count && keys[code]) {
      pad |= kActionPadBits[action];
    }
  }
  for (const GamepadSlot& slot : g_slots.slots) {
    if (slot.gamepad == nullptr) continue;
    for (int action = 0; action < kBindingActions; ++action) {
      const int button = b->buttons[action];
      // The range check comes before the cast, so a negative or too large stored number counts as
      // unbound.
      if (button >= 0 && button < SDL_GAMEPAD_BUTTON_COUNT &&
          SDL_GetGamepadButton(slot.gamepad, static_cast<SDL_GamepadButton>(button))) {
        pad |= kActionPadBits[action];
      }
    }
    pad |= gamepad_stick(slot.gamepad);
  }
  return pad;
}

int input_on_gamepad_event(const SDL_Event* event) {
  if (event->type == SDL_EVENT_GAMEPAD_ADDED) {
    const SDL_JoystickID id = event->gdevice.which;
    // A gamepad that already has a slot must not take a second one, so a repeated added event ends
    // here.
    for (const GamepadSlot& slot : g_slots.slots) {
      if (slot.gamepad != nullptr && SDL_GetGamepadID(slot.gamepad) == id) return 1;
    }
    for (GamepadSlot& slot : g_slots.slots) {
      if (slot.gamepad != nullptr) continue;
      SDL_Gamepad* gamepad = SDL_OpenGamepad(id);
      // A failed open leaves the slot empty, yet the event still counts as handled.
      if (gamepad == nullptr) return 1;
      slot.gamepad = gamepad;
      slot.stick = 0;
      const char* name = SDL_GetGamepadName(gamepad);
      std::printf("Controller connected: %s\n", name != nullptr ? name : "");
      return 1;
    }
    // Four are open: this one is ignored until SDL reports it again.
    return 1;
  }
  if (event->type == SDL_EVENT_GAMEPAD_REMOVED) {
    const SDL_JoystickID id = event->gdevice.which;
    for (GamepadSlot& slot : g_slots.slots) {
      // The ID has to be read before the close, which ends the handle's life. A gamepad that never
      // got a slot matches nothing and prints nothing.
      if (slot.gamepad == nullptr || SDL_GetGamepadID(slot.gamepad) != id) continue;
      SDL_CloseGamepad(slot.gamepad);
      slot.gamepad = nullptr;
      slot.stick = 0;
      std::printf("Controller disconnected.\n");
    }
    return 1;
  }
  return 0;
}

void input_close_gamepads() {
  for (GamepadSlot& slot : g_slots.slots) {
    if (slot.gamepad != nullptr) SDL_CloseGamepad(slot.gamepad);
    slot.gamepad = nullptr;
    slot.stick = 0;
  }
}

// Bindings are tested before the fixed keys and so override them: with Backspace bound to I, it
// selects instead of going back.
MenuCommand input_key_to_menu_command(const InputBindings* bindings, int scancode) {
  const int direction = direction_of(bindings->keys, scancode);
  if (direction >= 0) return direction;
  if (scancode == bindings->keys[4] || scancode == bindings->keys[7]) return kMenuSelect;
  if (scancode == bindings->keys[5]) return kMenuBack;
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return kMenuSelect;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE:
      return kMenuBack;
    case SDL_SCANCODE_UP:
      return kMenuUp;
    case SDL_SCANCODE_DOWN:
      return kMenuDown;
    case SDL_SCANCODE_LEFT:
      return kMenuLeft;
    case SDL_SCANCODE_RIGHT:
      return kMenuRight;
    default:
      return kMenuNone;
  }
}

// A bound direction beats the button's fixed meaning: if south is bound to up, it moves up and no
// longer selects.
MenuCommand input_button_to_menu_command(const InputBindings* bindings, int button) {
  const int direction = direction_of(bindings->buttons, button);
  if (direction >= 0) return direction;
  switch (button) {
    case SDL_GAMEPAD_BUTTON_SOUTH:
      return kMenuSelect;
    case SDL_GAMEPAD_BUTTON_EAST:
    case SDL_GAMEPAD_BUTTON_START:
      return kMenuBack;
    case SDL_GAMEPAD_BUTTON_DPAD_UP:
      return kMenuUp;
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN:
      return kMenuDown;
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT:
      return kMenuLeft;
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT:
      return kMenuRight;
    default:
      return kMenuNone;
  }
}

MenuCommand input_stick_to_menu_command(const SDL_Event* event) {
  if (event->type != SDL_EVENT_GAMEPAD_AXIS_MOTION) return kMenuNone;
  for (GamepadSlot& slot : g_slots.slots) {
    if (slot.gamepad == nullptr || SDL_GetGamepadID(slot.gamepad) != event->gaxis.which) continue;
    // An axis event carries one axis only, so both are read afresh to get the full set of
    // directions.
    const PadButtons now = gamepad_stick(slot.gamepad);
    // Only bits absent at the previous event remain: going from left (0x80) to up-left (0x90)
    // leaves 0x10, up. A held direction gives no repeat until the stick has dropped below the
    // threshold and returned.
    const PadButtons entered = static_cast<PadButtons>(now & ~slot.stick);
    // Stored before the tests, so when two directions are entered at once the first one found is
    // reported and the other is not reported later.
    slot.stick = now;
    if (entered & kPadUp) return kMenuUp;
    if (entered & kPadDown) return kMenuDown;
    if (entered & kPadLeft) return kMenuLeft;
    if (entered & kPadRight) return kMenuRight;
    return kMenuNone;
  }
  return kMenuNone;
}
