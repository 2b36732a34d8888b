// The options menu's commands: opening, the dispatcher, binding capture and
// the keep dialog's countdown. The drawing is menu_draw.h.
#pragma once
#include <cstdint>

#include "frontend/display_mode.h"
#include "frontend/input.h"
#include "frontend/menu_state.h"

constexpr int kMenuMainItems = 7;
constexpr int kMenuBindingItems = 10;  // eight actions, Defaults or Layout, Back
constexpr int kMenuChoiceCapacity = kMaxDisplayModes + 1;  // Desktop or Auto, then at most 128

// Cursor positions of each page (the main panel included).
int menu_page_items(MenuPage page);

// "Modern" (D-pad, south, east, north, west) and "Original" (south and east
// exchanged) gamepad layouts.
extern const int32_t kMenuModernButtons[kBindingActions];
extern const int32_t kMenuOriginalButtons[kBindingActions];

// Opens the menu on the main panel with copies of the settings (the display
// settings into both the applied and the pending copy); sound request select.
void menu_init(MenuState* menu, const VolumeSettings* volumes, int intro_to_menu, int pause_in_background,
               const InputBindings* bindings, const DisplaySettings* display, const DisplayModeList* modes);

MenuResult menu_input(MenuState* menu, MenuCommand command);

// A key or button pressed while a binding is captured on the matching page.
MenuResult menu_bind_key(MenuState* menu, int scancode);
MenuResult menu_bind_button(MenuState* menu, int button);

// Once per pass of the owner's loop: 32 when the keep dialog ran out and the
// old video values came back.
MenuResult menu_tick_keep_countdown(MenuState* menu, uint64_t now_ms);

// The steps the dispatcher is made of.
MenuResult menu_page_input(MenuState* menu, MenuCommand command);
MenuResult menu_change_video(MenuState* menu, int item, int direction);
MenuResult menu_change_image(MenuState* menu, int item, int direction);
MenuResult menu_change_gameplay(MenuState* menu, int item, int direction);
MenuResult menu_cycle_pad_layout(MenuState* menu);
MenuResult menu_leave_page(MenuState* menu);

// The resolution choices: Desktop (0 x 0), then the distinct sizes of the
// fullscreen modes by width and then height, largest first. Returns the count.
int menu_resolution_choices(const DisplayModeList* modes, WindowSize out[kMenuChoiceCapacity]);

// The refresh choices for a size (0 x 0: the desktop mode's): Auto (0), then
// the distinct whole-Hz rates of the modes of that size, largest first.
int menu_refresh_choices(const DisplayModeList* modes, int32_t width, int32_t height,
                         int32_t out[kMenuChoiceCapacity]);

// 0 when the six values Apply handles (fullscreen, size, rate, V-Sync,
// window scale) are equal.
int menu_video_differs(const DisplaySettings* a, const DisplaySettings* b);
