// Display modes and the window mode: exclusive fullscreen in a chosen mode,
// borderless fullscreen on the desktop mode, or a window sized from the
// window scale; then V-Sync and a new pacing plan. The choices are plain
// functions over plain records; display_list_modes and
// display_apply_window_mode are the thin parts that talk to SDL.
#pragma once
#include <cstdint>

#include "frontend/display_settings.h"

struct WindowState;

constexpr int kMaxDisplayModes = 128;
// Room kept under the window for its title bar when it is sized to fit.
constexpr int kWindowTitleRoom = 40;

// A mode in pixels: its size times the display's pixel density.
struct DisplayMode {
  int32_t width;
  int32_t height;
  float refresh_rate;
};

struct DisplayModeList {
  DisplayMode desktop;
  DisplayMode modes[kMaxDisplayModes];  // in the order the display reports them
  int32_t count;
};

struct WindowSize {
  int32_t width;
  int32_t height;
};

// size x density (1 when not above 0), rounded by adding 0.5 and truncating.
int32_t display_pixel_size(int32_t size, float density);

// The mode for fullscreen under the settings' resolution (0 = desktop) and
// refresh_rate (0 = auto); *changed tells whether it differs from the desktop
// mode (size, or rate rounded to whole Hz).
void display_choose_fullscreen_mode(DisplayMode* out, const DisplayModeList* modes,
                                    const DisplaySettings* settings, int* changed);

// Among candidates, the one of exactly width x height whose rate is nearest
// rate (the first; a later one only when strictly nearer); -1 when none has
// the size.
int display_nearest_mode(const DisplayMode* candidates, int count, int32_t width, int32_t height, float rate);

// The windowed size: scale x 256 wide for square pixels, else scale x 1024 /
// 3.5 rounded (the 8:7 pixel), scale x 242 high; the scale drops while the
// window does not fit the usable area (height less the title room), down to 1.
// A usable area of 0 is unknown and fits anything. An override with both
// sides above 0 (--window-size) replaces the result.
WindowSize display_window_size(int32_t scale, int32_t aspect, int32_t usable_width, int32_t usable_height,
                               int32_t override_width, int32_t override_height);

// A hidden window (VUD_HIDDEN_WINDOW) never goes fullscreen.
bool display_wants_fullscreen(const DisplaySettings* settings, int32_t hidden);

// Refills the desktop mode and the mode list from the window's display.
void display_list_modes(WindowState* window);

// Applies the settings in force. resize = 1 sizes and centres a window
// (start-up and size changes); 0 keeps its size.
void display_apply_window_mode(WindowState* window, int resize);
