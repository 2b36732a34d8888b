// Input reading: the console's joypad byte from the keyboard and up to four
// gamepads through the player's bindings, the table of open gamepads, and the
// navigation commands that keys, buttons and the stick give the options menu
// and the launcher. Everything here runs on the window thread.
#pragma once
#include <cstdint>

#include "frontend/input_bindings.h"

union SDL_Event;
struct SDL_Gamepad;

// The joypad byte, one bit per button, 1 while pressed.
using PadButtons = uint8_t;
constexpr PadButtons kPadI = 0x01;
constexpr PadButtons kPadII = 0x02;
constexpr PadButtons kPadSelect = 0x04;
constexpr PadButtons kPadRun = 0x08;
constexpr PadButtons kPadUp = 0x10;
constexpr PadButtons kPadRight = 0x20;
constexpr PadButtons kPadDown = 0x40;
constexpr PadButtons kPadLeft = 0x80;
// The bits of the eight binding actions, in action order (up, down, left,
// right, I, II, SELECT, RUN).
constexpr PadButtons kActionPadBits[kBindingActions] = {kPadUp, kPadDown, kPadLeft, kPadRight,
                                                        kPadI,  kPadII,   kPadSelect, kPadRun};

// A navigation command of the menus; kMenuNone for none.
using MenuCommand = int32_t;
constexpr MenuCommand kMenuNone = -1;
constexpr MenuCommand kMenuUp = 0;
constexpr MenuCommand kMenuDown = 1;
constexpr MenuCommand kMenuLeft = 2;
constexpr MenuCommand kMenuRight = 3;
constexpr MenuCommand kMenuSelect = 4;
constexpr MenuCommand kMenuBack = 5;

// A stick half-way out counts as a direction.
constexpr int kStickThreshold = 16384;

constexpr int kGamepadSlotCount = 4;

struct GamepadSlot {
  SDL_Gamepad* gamepad;  // null: empty
  PadButtons stick;      // directions seen at the slot's last axis event
};

struct GamepadSlots {
  GamepadSlot slots[kGamepadSlotCount];
};

// The window thread's open gamepads (one table for the whole run).
GamepadSlots* input_gamepad_slots();

// The directions of a left stick position: X at or below -16384 LEFT, at or
// above 16384 RIGHT; Y (positive downwards) likewise UP and DOWN.
PadButtons input_stick_directions(int x, int y);

// The joypad byte for this moment: the keyboard's held keys, then every open
// gamepad's bound buttons and left stick, all ORed together.
PadButtons input_read_pad();

// Gamepad added or removed: opens it into the first free slot or closes it,
// printing "Controller connected: %s" or "Controller disconnected.". 1 when
// the event was one of the two, else 0.
int input_on_gamepad_event(const SDL_Event* event);

// Closes every open gamepad and empties the slots (before SDL quits).
void input_close_gamepads();

// Menu commands of a key press: bound directions, bound I or RUN selects,
// bound II goes back, then the fixed keys (Return, keypad Enter, Escape,
// Backspace, the arrows). -1 for any other key.
MenuCommand input_key_to_menu_command(const InputBindings* bindings, int scancode);

// Menu commands of a gamepad button press, shared by the window loop and
// the launcher: the bound direction buttons first, then south selects, east
// and start go back, and the D-pad moves. Bound I, II, SELECT and RUN give
// nothing of their own. -1 for any other button.
MenuCommand input_button_to_menu_command(const InputBindings* bindings, int button);

// A gamepad axis event: the stick of the event's gamepad is read now, and a
// direction it newly entered is the command (UP, DOWN, LEFT, RIGHT first
// found). -1 for other events, no new direction, or a gamepad in no slot.
MenuCommand input_stick_to_menu_command(const SDL_Event* event);

// Test seam: where input_read_pad takes the keyboard's state. Null restores
// SDL_GetKeyboardState.
using InputKeyStateSource = const bool* (*)(void* ctx, int* count);
void input_set_key_state_source(InputKeyStateSource source, void* ctx);
