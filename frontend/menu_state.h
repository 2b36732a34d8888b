// The options menu's model: one record per owner (the game window's and the
// launcher's), driven by menu commands and, while a binding is captured, by
// raw keys and buttons. It works on its own copies of the settings and tells
// its owner through MenuResult bits which group changed.
#pragma once
#include <cstdint>

#include "frontend/display_settings.h"
#include "frontend/input_bindings.h"
#include "frontend/volume_settings.h"

struct DisplayModeList;

using MenuPage = int32_t;
constexpr MenuPage kMenuMain = 0;
constexpr MenuPage kMenuVideo = 1;
constexpr MenuPage kMenuAudio = 2;
constexpr MenuPage kMenuControls = 3;
constexpr MenuPage kMenuKeyboard = 4;
constexpr MenuPage kMenuController = 5;
constexpr MenuPage kMenuImage = 6;
constexpr MenuPage kMenuGameplay = 7;

// Bits of every menu operation's result.
using MenuResult = int32_t;
constexpr MenuResult kMenuVolumesChanged = 1;
constexpr MenuResult kMenuClosed = 2;
constexpr MenuResult kMenuQuit = 4;
constexpr MenuResult kMenuGameplayChanged = 8;  // intro_to_menu or pause_in_background
constexpr MenuResult kMenuBindingsChanged = 16;
constexpr MenuResult kMenuDisplayChanged = 32;  // mode, image or enhancement

constexpr int kMenuInfoLineSize = 32;  // up to 31 characters
constexpr int32_t kMenuKeepMs = 10000;

// Binding status, shown on the binding page until the next command.
constexpr int32_t kBindingStatusNone = 0;
constexpr int32_t kBindingStatusRefused = 2;
constexpr int32_t kBindingStatusSwapped = 3;

struct MenuState {
  int32_t open;
  int32_t quit_dialog_open;
  int32_t main_cursor;  // 0..6
  int32_t quit_cursor;  // 0 No, 1 Yes
  VolumeSettings volumes;
  int32_t intro_to_menu;
  int32_t pause_in_background;
  InputBindings bindings;
  DisplaySettings applied;          // every display value in force
  const DisplayModeList* modes;     // the window's list, read only
  char info_line[kMenuInfoLineSize];  // under the VIDEO items; the owner fills it
  MenuPage page;
  int32_t page_cursor;
  int32_t waiting;  // a binding is being captured for the action under the cursor
  int32_t binding_status;
  int32_t last_input_controller;  // chooses the footer hints
  int32_t swapped_with;           // the action that gave up the captured key or button
  DisplaySettings pending;        // the VIDEO page's six values waiting for Apply
  DisplaySettings saved;          // the values in force before the last Apply
  int32_t keep_open;
  int32_t keep_cursor;  // 1 Yes, 0 No
  int32_t keep_remaining_ms;
  uint64_t keep_last_tick_ms;
  int32_t keep_tick_known;  // a first tick was seen (a tick may come at time 0)
  int32_t sound_request;    // -1 none, 0 move, 1 select
};
