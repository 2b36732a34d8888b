/*
 * Turns the display settings into a window mode and applies it through SDL. The choosing functions
 * work on plain records alone, while the others fill those records from SDL's mode list or hand
 * the chosen mode back to SDL. Applying first refreshes the mode list kept in the WindowState,
 * since the fullscreen choice is made from it, then switches to fullscreen or a window. V-Sync and
 * the pacing plan come last, once the window change has been waited for.
 */
#include "frontend/display_mode.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>

#include "frontend/pacing.h"
#include "frontend/window_state.h"

int32_t display_pixel_size(int32_t size, float density) {
  // A size of 1707 at density 1.5 gives 2560.5, which the added 0.5 carries to 2561. A density of
  // 0 counts as 1 and leaves the size as it is.
  const float d = density > 0.0f ? density : 1.0f;
  return static_cast<int32_t>(static_cast<float>(size) * d + 0.5f);
}

// Rates are compared in whole Hz, so a mode reported as 59.94 matches a setting of 60.
static long display_rounded_rate(float rate) { return std::lround(rate); }

static bool display_same_size(const DisplayMode& mode, int32_t width, int32_t height) {
  return mode.width == width && mode.height == height;
}

int display_nearest_mode(const DisplayMode* candidates, int count, int32_t width, int32_t height, float rate) {
  int best = -1;
  float best_distance = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (!display_same_size(candidates[i], width, height)) continue;
    const float distance = std::fabs(candidates[i].refresh_rate - rate);
    // The test for best < 0 takes the first mode of the right size whatever its distance. With 60
    // and 144 Hz listed and 100 asked for, the distances are 40 and 44, so 60 wins.
    if (best < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

void display_choose_fullscreen_mode(DisplayMode* out, const DisplayModeList* modes,
                                    const DisplaySettings* settings, int* changed) {
  const DisplayMode& desktop = modes->desktop;
  const int count = modes->count < kMaxDisplayModes ? modes->count : kMaxDisplayModes;
  int32_t width = desktop.width;
  int32_t height = desktop.height;
  if (settings->width != 0) {
    // A size the display does not list is not asked for: the desktop's stays.
    for (int i = 0; i < count; ++i) {
      if (display_same_size(modes->modes[i], settings->width, settings->height)) {
        width = settings->width;
        height = settings->height;
        break;
      }
    }
  }
  // This compares the size that came out of the search above, so an unlisted size counts as the
  // desktop's from here on.
  const bool desktop_size = width == desktop.width && height == desktop.height;

  bool chosen = false;
  // An asked-for rate must be listed for the chosen size. If it is not, the choice falls through
  // as if the rate were auto: the desktop mode itself at desktop size, or else the listed mode
  // nearest the desktop's rate.
  if (settings->refresh_rate != 0) {
    for (int i = 0; i < count; ++i) {
      if (display_same_size(modes->modes[i], width, height) &&
          display_rounded_rate(modes->modes[i].refresh_rate) == settings->refresh_rate) {
        *out = modes->modes[i];
        chosen = true;
        break;
      }
    }
  }
  if (!chosen && desktop_size) {
    *out = desktop;
    chosen = true;
  }
  if (!chosen) {
    // Here the size was found in the list above, so a mode of that size exists; the desktop
    // fallback only keeps a -1 from being used as an index.
    const int nearest = display_nearest_mode(modes->modes, count, width, height, desktop.refresh_rate);
    *out = nearest >= 0 ? modes->modes[nearest] : desktop;
  }
  *changed = !display_same_size(*out, desktop.width, desktop.height) ||
             display_rounded_rate(out->refresh_rate) != display_rounded_rate(desktop.refresh_rate);
}

// At scale 3, tv gives 3072 / 3.5 = 877.7, so 878 x 726, and square gives 768 x 726.
static WindowSize display_scaled_size(int32_t scale, int32_t aspect) {
  WindowSize size;
  // aspect 1 (square) shows the 256-pixel picture as it is; tv and stretch
  // start from the 8:7 pixel, 1024 / 3.5 per unit of scale.
  size.width = aspect == 1 ? scale * 256 : static_cast<int32_t>(std::lround(scale * 1024.0 / 3.5));
  size.height = scale * 242;
  return size;
}

WindowSize display_window_size(int32_t scale, int32_t aspect, int32_t usable_width, int32_t usable_height,
                               int32_t override_width, int32_t override_height) {
  int32_t s = scale < 1 ? 1 : scale;
  WindowSize size = display_scaled_size(s, aspect);
  if (usable_width > 0 && usable_height > 0) {
    // In a usable area of 1280 x 720 the height limit is 680. Scale 4 with tv pixels (1170 x 968)
    // and scale 3 (878 x 726) are too high, so scale 2 (585 x 484) is used. Scale 1 is kept even
    // when it does not fit.
    while ((usable_width < size.width || usable_height - kWindowTitleRoom < size.height) && s >= 2) {
      --s;
      size = display_scaled_size(s, aspect);
    }
  }
  // The override is applied after the fitting, so it may be larger than the usable area.
  if (override_width > 0 && override_height > 0) {
    size.width = override_width;
    size.height = override_height;
  }
  return size;
}

bool display_wants_fullscreen(const DisplaySettings* settings, int32_t hidden) {
  return settings->fullscreen != 0 && hidden == 0;
}

static SDL_DisplayID display_of(SDL_Window* window) {
  // SDL reports 0 for no display; the primary display then stands in, and the result is 0 only
  // when that cannot be found either.
  SDL_DisplayID display = window != nullptr ? SDL_GetDisplayForWindow(window) : 0;
  return display != 0 ? display : SDL_GetPrimaryDisplay();
}

static DisplayMode display_mode_from(const SDL_DisplayMode* mode) {
  DisplayMode out{};
  out.width = display_pixel_size(mode->w, mode->pixel_density);
  out.height = display_pixel_size(mode->h, mode->pixel_density);
  out.refresh_rate = mode->refresh_rate;
  return out;
}

void display_list_modes(WindowState* window) {
  DisplayModeList* list = &window->modes;
  // Cleared before the first early return, so a failed query leaves a zero desktop mode and an
  // empty list rather than those of an earlier display.
  list->desktop = DisplayMode{};
  list->count = 0;
  const SDL_DisplayID display = display_of(window->window);
  if (display == 0) return;
  if (const SDL_DisplayMode* desktop = SDL_GetDesktopDisplayMode(display)) list->desktop = display_mode_from(desktop);
  int count = 0;
  SDL_DisplayMode** modes = SDL_GetFullscreenDisplayModes(display, &count);
  if (modes == nullptr) return;
  for (int i = 0; i < count && list->count < kMaxDisplayModes; ++i) {
    list->modes[list->count++] = display_mode_from(modes[i]);
  }
  // SDL returns the pointers and the modes in one allocation, so this single call frees both.
  SDL_free(modes);
}

// Makes the SDL mode nearest the chosen one the window's fullscreen mode;
// false when the display has none of that size or refuses it.
static bool display_set_exclusive_mode(WindowState* window, const DisplayMode& chosen) {
  int count = 0;
  // The list is fetched again because SDL wants one of its own mode records, which DisplayMode
  // does not keep. The candidates are filled in the same order, so an index into them is also an
  // index into modes.
  SDL_DisplayMode** modes = SDL_GetFullscreenDisplayModes(display_of(window->window), &count);
  if (modes == nullptr) return false;
  if (count > kMaxDisplayModes) count = kMaxDisplayModes;
  DisplayMode candidates[kMaxDisplayModes];
  for (int i = 0; i < count; ++i) candidates[i] = display_mode_from(modes[i]);
  const int nearest = display_nearest_mode(candidates, count, chosen.width, chosen.height, chosen.refresh_rate);
  const bool set = nearest >= 0 && SDL_SetWindowFullscreenMode(window->window, modes[nearest]);
  // Freed only after the call above, because modes[nearest] points into this allocation.
  SDL_free(modes);
  return set;
}

static void display_apply_vsync(WindowState* window) {
  int accepted = 0;
  if (window->display.vsync != 0 && window->vsync_off == 0 && window->renderer != nullptr &&
      SDL_SetRenderVSync(window->renderer, 1)) {
    // Some renderers take the call and keep running unsynchronised: believe
    // only what the renderer reports back.
    int vsync = 0;
    accepted = SDL_GetRenderVSync(window->renderer, &vsync) && vsync == 1;
  }
  // Records what the renderer confirmed, not what the settings ask for. Without confirmation
  // V-Sync is also switched off below, so that a half-accepted request does not linger.
  window->vsync_active = accepted;
  if (!accepted && window->renderer != nullptr) SDL_SetRenderVSync(window->renderer, 0);
}

void display_apply_window_mode(WindowState* window, int resize) {
  display_list_modes(window);
  SDL_Window* sdl_window = window->window;
  if (display_wants_fullscreen(&window->display, window->hidden)) {
    DisplayMode chosen{};
    int changed = 0;
    display_choose_fullscreen_mode(&chosen, &window->modes, &window->display, &changed);
    // A choice equal to the desktop mode skips the exclusive attempt and runs borderless.
    bool exclusive = changed && display_set_exclusive_mode(window, chosen);
    // A null mode means borderless fullscreen to SDL. It also replaces an exclusive mode left on
    // the window by an earlier call.
    if (!exclusive) SDL_SetWindowFullscreenMode(sdl_window, nullptr);
    SDL_SetWindowFullscreen(sdl_window, true);
    SDL_HideCursor();
    SDL_SetHint(SDL_HINT_FORCE_RAISEWINDOW, "1");
    SDL_RaiseWindow(sdl_window);
    if (exclusive) {
      std::printf("Fullscreen: %dx%d at %.2f Hz.\n", chosen.width, chosen.height,
                  static_cast<double>(chosen.refresh_rate));
    } else {
      const DisplayMode& desktop = window->modes.desktop;
      std::printf("Borderless fullscreen (%dx%d, %.2f Hz from Windows).\n", desktop.width, desktop.height,
                  static_cast<double>(desktop.refresh_rate));
    }
  } else {
    SDL_SetWindowFullscreen(sdl_window, false);
    SDL_ShowCursor();
    if (resize) {
      SDL_Rect usable{};
      // Zero bounds mean an unknown area to display_window_size, so a failed query leaves the
      // scale unreduced.
      if (!SDL_GetDisplayUsableBounds(display_of(sdl_window), &usable)) usable = SDL_Rect{};
      const WindowSize size = display_window_size(window->display.window_scale, window->display.aspect, usable.w,
                                                  usable.h, window->size_override_width,
                                                  window->size_override_height);
      SDL_SetWindowSize(sdl_window, size.width, size.height);
      SDL_SetWindowPosition(sdl_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  // SDL may carry out window changes asynchronously; this waits for them, up to a time limit,
  // before the renderer is set up.
  SDL_SyncWindow(sdl_window);
  // Must come before pacing_plan, so that vsync_active is up to date when the plan is made.
  display_apply_vsync(window);
  pacing_plan(window, 0.0f);
}
