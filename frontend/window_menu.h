// The window loop's share of the options menu: its key, button and stick
// events, --menu-test, the keep countdown, opening it over the paused game,
// and acting on its results (settings copied back, saved, the display
// re-applied). The model itself is menu.h.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>

struct FrontendState;
struct MenuState;
struct PassEvents;
struct ViewLayout;
struct ViewState;
struct WindowLoop;

constexpr int kMenuMinLines = 160;  // the menu's canvas over a layout has at least these lines

// A key press while the menu is open (binding capture, or a command); false
// when the menu is closed and the key is the loop's to handle.
bool window_menu_key_down(FrontendState* state, WindowLoop* loop, const SDL_KeyboardEvent& key, PassEvents* pass);

// A gamepad button press: capture, commands, or start asking for the menu.
void window_menu_button_down(FrontendState* state, const SDL_GamepadButtonEvent& button, PassEvents* pass,
                             WindowLoop* loop);

// A gamepad axis event: the stick's commands.
void window_menu_axis(FrontendState* state, WindowLoop* loop, const SDL_Event& event, PassEvents* pass);

// --menu-test: the menu opened at frame N, then 17 fixed commands, one every
// 15th pass.
void window_menu_test(FrontendState* state, WindowLoop* loop, PassEvents* pass);

// The keep countdown, opening the menu when asked, then the pass's results
// up to closing and quitting.
void window_menu_steps(FrontendState* state, WindowLoop* loop, PassEvents* pass);

// Bit 32: the menu's display values become the ones in force, with the
// window mode applied again only when a mode value changed.
void window_menu_apply_display(FrontendState* state, const PassEvents* pass);

// The picture under the options menu, from a width x height frame seen
// through view (its aspects set): with assemble set and a layout, the frame
// is composed and faded into assembled with *layout and the menu drawn alone
// on a transparent canvas as wide as the layout and max(its height, 160)
// lines; otherwise the frame is copied into the canvas (width x height),
// faded outside the playfield by the view's fade, and the menu drawn into
// it. The canvas's size comes back in *canvas_width and *canvas_lines. The
// menu is drawn only with draw_menu set. Returns the composition scale, 0
// for the picture in the canvas.
int window_menu_compose(const MenuState* menu, int draw_menu, int cursor_phase, const uint32_t* pixels, int width,
                        int height, const ViewState* view, int crop, int hud_background, int assemble,
                        uint32_t* assembled, ViewLayout* layout, uint32_t* canvas, int* canvas_width,
                        int* canvas_lines);

// The menu over the frozen picture: the frame under it (the slot on screen,
// else the published frame with an empty view) through window_menu_compose,
// the menu drawn unless VUD_MENU_HIDDEN; the laid-out picture goes into the
// assembled-image texture and the menu into its overlay texture, or the
// canvas into the frame texture. Called with prep_mutex and frame_mutex
// held. The shown frame becomes -1 and the prep thread is held, so the first
// frame after the menu is prepared here.
void window_menu_over_picture(FrontendState* state, WindowLoop* loop);

// Alt+Return changed fullscreen: the menu's copies follow.
void window_menu_fullscreen_follows(FrontendState* state);
