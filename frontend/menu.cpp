/*
 * Turns menu commands, key presses and button presses into changes of one MenuState and answers
 * with a result that tells the owner what changed. menu_input sends a command to the first taker:
 * a waiting binding capture, the keep dialog, the current page, then the main panel with its quit
 * dialog. The six values that Apply handles are edited in the pending copy and reach the applied
 * copy only through Apply, which opens the keep dialog; the other settings change at once. A
 * waiting capture gets its code from menu_bind_key or menu_bind_button, and
 * menu_tick_keep_countdown ends an unanswered keep dialog.
 */
#include "frontend/menu.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>

#include "frontend/settings_values.h"

// Indexed by action, with SDL gamepad button numbers as values: 11 to 14 are the D-pad, 0 south, 1
// east, 2 west and 3 north.
const int32_t kMenuModernButtons[kBindingActions] = {11, 12, 13, 14, 0, 1, 3, 2};
const int32_t kMenuOriginalButtons[kBindingActions] = {11, 12, 13, 14, 1, 0, 3, 2};

namespace {

// Items of the pages, by cursor position.
constexpr int kVideoApply = 5;
constexpr int kVideoSmoothMotion = 6;
constexpr int kVideoSmoothFades = 7;
constexpr int kAudioChipFilter = 5;
constexpr int kBindingDefaultsOrLayout = 8;
constexpr int kBindingBack = 9;
constexpr int kMainResume = 0;
constexpr int kMainQuit = 6;
constexpr int kRewardCount = 3;
constexpr int kScancodeLimit = 512;
constexpr int kLastBindableButton = 25;

// A modulo that never gives a negative index.
int wrap(int value, int count) { return ((value % count) + count) % count; }

// Any non-zero value becomes 0. The result is 1 in every case, so change_volume reports each flip
// of the chip filter as a change.
int flip(int32_t* value) {
  *value = *value ? 0 : 1;
  return 1;
}

int back_item(const MenuState* menu) { return menu_page_items(menu->page) - 1; }

// Copies just the six values that menu_video_differs compares. Settings that take effect at once,
// such as smooth_motion, stay out, so reverting or dropping video values cannot undo them.
void copy_video(DisplaySettings* to, const DisplaySettings* from) {
  to->fullscreen = from->fullscreen;
  to->width = from->width;
  to->height = from->height;
  to->refresh_rate = from->refresh_rate;
  to->vsync = from->vsync;
  to->window_scale = from->window_scale;
}

// The keep dialog's No, its time-out, and back: the old video values return.
MenuResult revert_video(MenuState* menu) {
  menu->keep_open = 0;
  copy_video(&menu->applied, &menu->saved);
  copy_video(&menu->pending, &menu->saved);
  return kMenuDisplayChanged;
}

MenuResult apply_video(MenuState* menu) {
  if (!menu_video_differs(&menu->pending, &menu->applied)) return 0;
  menu->saved = menu->applied;
  copy_video(&menu->applied, &menu->pending);
  menu->keep_open = 1;
  // Cursor 1 is the answer that keeps the new values; menu_input treats 0 as a revert.
  menu->keep_cursor = 1;
  menu->keep_remaining_ms = kMenuKeepMs;
  menu->keep_last_tick_ms = 0;
  // The first tick after this only notes the time, so the wait before it does not shorten the
  // countdown.
  menu->keep_tick_known = 0;
  return kMenuDisplayChanged;
}

MenuResult change_volume(MenuState* menu, int item, int direction) {
  int32_t* volumes[5] = {&menu->volumes.cd_music, &menu->volumes.chip_music, &menu->volumes.effects,
                         &menu->volumes.voices, &menu->volumes.master};
  if (item == kAudioChipFilter) return flip(&menu->volumes.chip_filter) ? kMenuVolumesChanged : 0;
  // Left and Right on the Back row arrive here as item 6 and must not index the five volumes.
  if (item < 0 || item >= 5) return 0;
  const int32_t old = *volumes[item];
  int32_t value = old + 10 * direction;
  if (value < 0) {
    value = 0;
  } else if (value > 100) {
    value = 100;
  } else {
    // A value off the tens grid is cut down to it after the step: 45 goes up to 55 and lands on
    // 50, or down to 35 and lands on 30. At 100 a further step is clamped back to 100 and reports
    // no change.
    value = value / 10 * 10;
  }
  *volumes[item] = value;
  return value != old ? kMenuVolumesChanged : 0;
}

void open_page(MenuState* menu, MenuPage page) {
  menu->page = page;
  menu->page_cursor = 0;
}

MenuResult binding_page_input(MenuState* menu, MenuCommand command) {
  const int cursor = menu->page_cursor;
  switch (command) {
    case kMenuUp:
    case kMenuDown:
      menu->page_cursor = wrap(cursor + (command == kMenuUp ? -1 : 1), kMenuBindingItems);
      return 0;
    case kMenuSelect:
      if (cursor < kBindingActions) {
        // From here menu_input drops every command but Back until a code is captured, refused or
        // cancelled.
        menu->waiting = 1;
        return 0;
      }
      if (cursor == kBindingBack) return menu_leave_page(menu);
      if (menu->page == kMenuController) return menu_cycle_pad_layout(menu);
      {
        // Only row 8 of the keyboard page is left. Tracking the differences lets a reset of keys
        // already at their defaults report 0, so the owner sees no change.
        int changed = 0;
        for (int a = 0; a < kBindingActions; ++a) {
          changed |= menu->bindings.keys[a] != kDefaultBindings.keys[a];
          menu->bindings.keys[a] = kDefaultBindings.keys[a];
        }
        return changed ? kMenuBindingsChanged : 0;
      }
    case kMenuLeft:
    case kMenuRight:
      if (menu->page == kMenuController && cursor == kBindingDefaultsOrLayout) return menu_cycle_pad_layout(menu);
      return 0;
    case kMenuBack:
      return menu_leave_page(menu);
    default:
      return 0;
  }
}

MenuResult main_input(MenuState* menu, MenuCommand command) {
  if (menu->quit_dialog_open) {
    switch (command) {
      case kMenuUp:
      case kMenuDown:
        menu->quit_cursor = menu->quit_cursor ? 0 : 1;
        return 0;
      case kMenuSelect:
        if (menu->quit_cursor == 1) return kMenuQuit;
        menu->quit_dialog_open = 0;
        return 0;
      case kMenuBack:
        menu->quit_dialog_open = 0;
        return 0;
      default:
        return 0;
    }
  }
  switch (command) {
    case kMenuUp:
    case kMenuDown:
      menu->main_cursor = wrap(menu->main_cursor + (command == kMenuUp ? -1 : 1), kMenuMainItems);
      return 0;
    case kMenuBack:
      menu->open = 0;
      return kMenuClosed;
    case kMenuSelect: {
      // Indexed by main_cursor. The first and last entries are placeholders, since Resume and Quit
      // are handled before the lookup; menu_leave_page repeats the same numbering when it puts the
      // cursor back, so both must change together.
      static constexpr MenuPage kEntries[kMenuMainItems] = {kMenuMain,     kMenuVideo,    kMenuImage, kMenuAudio,
                                                            kMenuControls, kMenuGameplay, kMenuMain};
      if (menu->main_cursor == kMainResume) {
        menu->open = 0;
        return kMenuClosed;
      }
      if (menu->main_cursor == kMainQuit) {
        menu->quit_dialog_open = 1;
        // The dialog opens on the answer that stays, so a repeated Select closes it rather than
        // quitting.
        menu->quit_cursor = 0;
        return 0;
      }
      if (menu->main_cursor > 0 && menu->main_cursor < kMainQuit) open_page(menu, kEntries[menu->main_cursor]);
      return 0;
    }
    default:
      return 0;
  }
}

// Which other action already holds code, or -1.
int holder_of(const int32_t* codes, int waiting_action, int code) {
  for (int a = 0; a < kBindingActions; ++a) {
    // The action being bound is skipped, so pressing the code it already has does not count as a
    // swap.
    if (a != waiting_action && codes[a] == code) return a;
  }
  return -1;
}

MenuResult capture(MenuState* menu, int32_t* codes, int code) {
  const int action = menu->page_cursor;
  menu->waiting = 0;
  if (action < 0 || action >= kBindingActions) return 0;
  const int other = holder_of(codes, action, code);
  if (other >= 0) {
    // If action 0 holds 4 and action 1 holds 5, binding 5 to action 0 leaves them with 5 and 4.
    // Codes that were distinct stay distinct, and no action is left without one. This must run
    // before codes[action] is overwritten.
    codes[other] = codes[action];
    menu->binding_status = kBindingStatusSwapped;
    menu->swapped_with = other;
  } else {
    menu->binding_status = kBindingStatusNone;
  }
  codes[action] = code;
  return kMenuBindingsChanged;
}

}  // namespace

int menu_page_items(MenuPage page) {
  switch (page) {
    case kMenuMain:
      return kMenuMainItems;
    case kMenuVideo:
    case kMenuImage:
      return 9;
    case kMenuAudio:
      return 7;
    case kMenuControls:
      return 3;
    case kMenuGameplay:
      return 6;
    case kMenuKeyboard:
    case kMenuController:
      return kMenuBindingItems;
    default:
      // One item keeps wrap from dividing by zero on an unknown page.
      return 1;
  }
}

int menu_video_differs(const DisplaySettings* a, const DisplaySettings* b) {
  return a->fullscreen != b->fullscreen || a->width != b->width || a->height != b->height ||
                 a->refresh_rate != b->refresh_rate || a->vsync != b->vsync || a->window_scale != b->window_scale
             ? 1
             : 0;
}

void menu_init(MenuState* menu, const VolumeSettings* volumes, int intro_to_menu, int pause_in_background,
               const InputBindings* bindings, const DisplaySettings* display, const DisplayModeList* modes) {
  *menu = MenuState{};
  menu->open = 1;
  menu->volumes = *volumes;
  menu->intro_to_menu = intro_to_menu;
  menu->pause_in_background = pause_in_background;
  menu->bindings = *bindings;
  menu->applied = *display;
  menu->pending = *display;
  // Only the pointer is kept, unlike the settings above, so the list must outlive the menu's use
  // of it.
  menu->modes = modes;
  menu->keep_cursor = 1;
  menu->sound_request = 1;
}

MenuResult menu_input(MenuState* menu, MenuCommand command) {
  // A swap or refusal message lasts until the next command.
  menu->binding_status = kBindingStatusNone;
  if (menu->waiting) {
    if (command == kMenuBack) menu->waiting = 0;
    return 0;
  }
  if (menu->keep_open) {
    switch (command) {
      case kMenuUp:
      case kMenuDown:
        menu->keep_cursor = menu->keep_cursor ? 0 : 1;
        return 0;
      case kMenuSelect:
        if (menu->keep_cursor == 1) {
          menu->keep_open = 0;
          return 0;
        }
        return revert_video(menu);
      case kMenuBack:
        return revert_video(menu);
      default:
        return 0;
    }
  }
  if (menu->page == kMenuKeyboard || menu->page == kMenuController) return binding_page_input(menu, command);
  if (menu->page != kMenuMain) {
    if (command == kMenuUp || command == kMenuDown) {
      menu->page_cursor = wrap(menu->page_cursor + (command == kMenuUp ? -1 : 1), menu_page_items(menu->page));
      return 0;
    }
    return menu_page_input(menu, command);
  }
  return main_input(menu, command);
}

MenuResult menu_page_input(MenuState* menu, MenuCommand command) {
  const int item = menu->page_cursor;
  if (command == kMenuBack) return menu_leave_page(menu);
  if (command == kMenuSelect && item == back_item(menu)) return menu_leave_page(menu);
  // Select counts as a step to the right, so it flips a switch or moves a choice forward.
  const int direction = command == kMenuLeft ? -1 : 1;
  if (command != kMenuLeft && command != kMenuRight && command != kMenuSelect) return 0;
  switch (menu->page) {
    case kMenuVideo:
      if (command == kMenuSelect && item == kVideoApply) return apply_video(menu);
      return menu_change_video(menu, item, direction);
    case kMenuImage:
      return menu_change_image(menu, item, direction);
    case kMenuGameplay:
      return menu_change_gameplay(menu, item, direction);
    case kMenuAudio:
      // Select flips the chip filter but leaves a volume alone.
      if (command == kMenuSelect && item != kAudioChipFilter) return 0;
      return change_volume(menu, item, direction);
    case kMenuControls:
      if (command != kMenuSelect) return 0;
      if (item == 0) open_page(menu, kMenuKeyboard);
      // item was read before open_page reset the cursor, so opening the keyboard page cannot also
      // trigger this test.
      if (item == 1) open_page(menu, kMenuController);
      return 0;
    default:
      return 0;
  }
}

int menu_resolution_choices(const DisplayModeList* modes, WindowSize out[kMenuChoiceCapacity]) {
  int count = 0;
  out[count++] = WindowSize{0, 0};
  const int n = modes != nullptr ? modes->count : 0;
  for (int i = 0; i < n && i < kMaxDisplayModes && count < kMenuChoiceCapacity; ++i) {
    const DisplayMode& m = modes->modes[i];
    bool seen = false;
    // The search starts at 1 because slot 0 is the fixed Desktop entry.
    for (int j = 1; j < count && !seen; ++j) seen = out[j].width == m.width && out[j].height == m.height;
    if (seen) continue;
    // Insertion in order, largest first.
    int at = count++;
    // Smaller entries move one slot down until the new size fits; slot 0 is never moved. Modes
    // 1280x720, 1920x1080 and 1920x1200 end as Desktop, 1920x1200, 1920x1080, 1280x720.
    while (at > 1 && (out[at - 1].width < m.width || (out[at - 1].width == m.width && out[at - 1].height < m.height))) {
      out[at] = out[at - 1];
      --at;
    }
    out[at] = WindowSize{m.width, m.height};
  }
  return count;
}

int menu_refresh_choices(const DisplayModeList* modes, int32_t width, int32_t height,
                         int32_t out[kMenuChoiceCapacity]) {
  int count = 0;
  out[count++] = 0;
  if (modes == nullptr) return count;
  if (width == 0 && height == 0) {
    width = modes->desktop.width;
    height = modes->desktop.height;
  }
  for (int i = 0; i < modes->count && i < kMaxDisplayModes && count < kMenuChoiceCapacity; ++i) {
    const DisplayMode& m = modes->modes[i];
    if (m.width != width || m.height != height) continue;
    // Rates are compared after rounding, so 59.94 and 60 Hz modes become one choice of 60.
    const int32_t hz = static_cast<int32_t>(std::lround(m.refresh_rate));
    bool seen = false;
    for (int j = 1; j < count && !seen; ++j) seen = out[j] == hz;
    if (seen) continue;
    int at = count++;
    while (at > 1 && out[at - 1] < hz) {
      out[at] = out[at - 1];
      --at;
    }
    out[at] = hz;
  }
  return count;
}

MenuResult menu_change_video(MenuState* menu, int item, int direction) {
  DisplaySettings* p = &menu->pending;
  switch (item) {
    case 0:
      flip(&p->fullscreen);
      return 0;
    case 1: {
      WindowSize choices[kMenuChoiceCapacity];
      const int n = menu_resolution_choices(menu->modes, choices);
      int at = 0;
      for (int i = 1; i < n; ++i) {
        if (choices[i].width == p->width && choices[i].height == p->height) at = i;
      }
      const WindowSize next = choices[wrap(at + direction, n)];
      // The old rate may not exist at the new size, so it falls back to Auto.
      if (next.width != p->width || next.height != p->height) p->refresh_rate = 0;
      p->width = next.width;
      p->height = next.height;
      return 0;
    }
    case 2: {
      int32_t choices[kMenuChoiceCapacity];
      const int n = menu_refresh_choices(menu->modes, p->width, p->height, choices);
      int at = 0;
      for (int i = 1; i < n; ++i) {
        if (choices[i] == p->refresh_rate) at = i;
      }
      p->refresh_rate = choices[wrap(at + direction, n)];
      return 0;
    }
    case 3:
      flip(&p->vsync);
      return 0;
    case 4:
      // Keeps the scale in 2 to 6. From 6 a step right gives wrap(10, 5) + 2 = 2; from 2 a step
      // left gives wrap(4, 5) + 2 = 6.
      p->window_scale = wrap(p->window_scale + direction + 3, 5) + 2;
      return 0;
    case kVideoSmoothMotion:
      flip(&menu->applied.smooth_motion);
      menu->pending.smooth_motion = menu->applied.smooth_motion;
      return kMenuDisplayChanged;
    case kVideoSmoothFades:
      flip(&menu->applied.smooth_fades);
      menu->pending.smooth_fades = menu->applied.smooth_fades;
      return kMenuDisplayChanged;
    default:
      return 0;
  }
}

// Edits the applied copy directly, so a change needs neither Apply nor the keep dialog. Crop
// cycles through 1 to 5: from 5 a step right gives wrap(10, 5) + 1 = 1. Switches ignore the
// direction.
MenuResult menu_change_image(MenuState* menu, int item, int direction) {
  DisplaySettings* a = &menu->applied;
  switch (item) {
    case 0:
      flip(&a->integer_scale);
      break;
    case 1:
      flip(&a->filter);
      break;
    case 2:
      a->crt = wrap(a->crt + direction, kCrtWordCount);
      break;
    case 3:
      flip(&a->crt_brightness);
      break;
    case 4:
      a->aspect = wrap(a->aspect + direction, kAspectWordCount);
      break;
    case 5:
      // Crop "Off" (0) is never offered.
      a->crop = wrap(a->crop + direction + 4, 5) + 1;
      break;
    case 6:
      a->hud_background = wrap(a->hud_background + direction, kHudBackgroundWordCount);
      break;
    case 7:
      flip(&a->visual_equipment);
      break;
    default:
      return 0;
  }
  return kMenuDisplayChanged;
}

MenuResult menu_change_gameplay(MenuState* menu, int item, int direction) {
  switch (item) {
    case 0:
      flip(&menu->intro_to_menu);
      return kMenuGameplayChanged;
    case 1:
      flip(&menu->pause_in_background);
      return kMenuGameplayChanged;
    case 2:
      flip(&menu->applied.enemy_hp_bars);
      return kMenuDisplayChanged;
    case 3:
      menu->applied.reward_popups = wrap(menu->applied.reward_popups + direction, kRewardCount);
      return kMenuDisplayChanged;
    case 4:
      flip(&menu->applied.instant_dialog);
      return kMenuDisplayChanged;
    default:
      return 0;
  }
}

MenuResult menu_cycle_pad_layout(MenuState* menu) {
  // Any mapping that is not exactly Modern, including a custom one, becomes Modern and its
  // assignments are lost; only Modern turns into Original.
  const bool modern = std::memcmp(menu->bindings.buttons, kMenuModernButtons, sizeof(kMenuModernButtons)) == 0;
  std::memcpy(menu->bindings.buttons, modern ? kMenuOriginalButtons : kMenuModernButtons, sizeof(kMenuModernButtons));
  return kMenuBindingsChanged;
}

MenuResult menu_leave_page(MenuState* menu) {
  if (menu->page == kMenuKeyboard || menu->page == kMenuController) {
    // Controls lists the keyboard page at 0 and the controller page at 1, so the cursor returns to
    // the row that opened this page.
    menu->page_cursor = menu->page == kMenuKeyboard ? 0 : 1;
    menu->page = kMenuControls;
    return 0;
  }
  int entry = 0;
  switch (menu->page) {
    case kMenuVideo:
      entry = 1;
      // Values not applied are dropped.
      copy_video(&menu->pending, &menu->applied);
      break;
    case kMenuImage:
      entry = 2;
      break;
    case kMenuAudio:
      entry = 3;
      break;
    case kMenuControls:
      entry = 4;
      break;
    case kMenuGameplay:
      entry = 5;
      break;
    default:
      break;
  }
  menu->page = kMenuMain;
  menu->main_cursor = entry;
  menu->page_cursor = 0;
  return 0;
}

MenuResult menu_bind_key(MenuState* menu, int scancode) {
  if (!menu->open || !menu->waiting || menu->page != kMenuKeyboard) return 0;
  if (scancode == SDL_SCANCODE_ESCAPE) {
    menu->waiting = 0;
    menu->binding_status = kBindingStatusNone;
    return 0;
  }
  // Scancode 0 is SDL's unknown key. A refused code ends the capture and leaves the bindings as
  // they were.
  if (scancode <= 0 || scancode >= kScancodeLimit) {
    menu->binding_status = kBindingStatusRefused;
    menu->waiting = 0;
    return 0;
  }
  return capture(menu, menu->bindings.keys, scancode);
}

MenuResult menu_bind_button(MenuState* menu, int button) {
  if (!menu->open || !menu->waiting || menu->page != kMenuController) return 0;
  // Start plays the part of Escape here: it cancels and cannot be bound.
  if (button == SDL_GAMEPAD_BUTTON_START) {
    menu->waiting = 0;
    menu->binding_status = kBindingStatusNone;
    return 0;
  }
  if (button < 0 || button == SDL_GAMEPAD_BUTTON_GUIDE || button > kLastBindableButton) {
    menu->binding_status = kBindingStatusRefused;
    menu->waiting = 0;
    return 0;
  }
  return capture(menu, menu->bindings.buttons, button);
}

// Subtracts the real time between calls, so the countdown does not depend on how often the owner
// calls. With 1000 ms left, calls at 5000 and 5016 leave 984. At zero or below the old values
// return, as if No had been chosen.
MenuResult menu_tick_keep_countdown(MenuState* menu, uint64_t now_ms) {
  if (!menu->open || !menu->keep_open) return 0;
  if (menu->keep_tick_known) {
    menu->keep_remaining_ms -= static_cast<int32_t>(now_ms - menu->keep_last_tick_ms);
  }
  menu->keep_last_tick_ms = now_ms;
  menu->keep_tick_known = 1;
  if (menu->keep_remaining_ms > 0) return 0;
  return revert_video(menu);
}
