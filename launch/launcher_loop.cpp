// The launcher's loop on the window thread: events, 30 Hz ticks, the hidden
// console's harvest, the options menu, sound and drawing.
#include "launch/launcher_loop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/display_mode.h"
#include "frontend/input.h"
#include "frontend/launcher_audio.h"
#include "frontend/menu.h"
#include "frontend/menu_draw.h"
#include "frontend/present.h"
#include "frontend/crtfx.h"
#include "frontend/settings.h"
#include "frontend/settings_values.h"
#include "frontend/sfx_cache.h"
#include "frontend/window_state.h"
#include "launch/launcher_draw.h"
#include "launch/sfx_harvest.h"
#include "launch/sfx_record.h"

namespace {

constexpr uint64_t kTickNs = 33333333;
// About four ticks; a larger backlog is dropped by launcher_due_ticks.
constexpr uint64_t kStallNs = 133333332;
constexpr int kMenuWidth = 384;
constexpr int kMenuHeight = 216;
// 10584 bytes are 2646 stereo 16-bit frames, or 3.6 blocks, so an empty queue is filled with four
// blocks.
constexpr int kStreamLowBytes = 10584;
constexpr int kAudioBlockFrames = 735;

// The position in this list is the thumbnail's index.
const char* const kPictures[4] = {"Orvane Logo.jpg", "ORVANE I II.jpg", "Orvane III.jpg", "Orvane IV.jpg"};

// The --launcher-test script: {tick, action}; screenshots at four ticks.
enum ScriptAction { kOpenMenu, kMenuBackAction, kLeft, kRight, kConfirm };
struct ScriptStep {
  int32_t tick;
  ScriptAction action;
};
// A step fires when the counter equals its tick, before the increment. The two steps left undo the
// two steps right.
constexpr ScriptStep kScript[8] = {{30, kRight}, {45, kRight}, {50, kConfirm}, {60, kOpenMenu},
                                   {80, kMenuBackAction}, {120, kLeft}, {130, kLeft}, {140, kConfirm}};
// Compared with the counter after the increment; tick 70 falls while the script has the menu open.
constexpr int32_t kShotTicks[4] = {40, 70, 110, 150};

// The settings as they stood at the start or when the menu last closed, kept to tell whether
// closing it needs a save.
struct Snapshot {
  VolumeSettings volumes;
  int32_t intro_to_menu;
  int32_t pause_in_background;
  InputBindings bindings;
  DisplaySettings display;
};

struct Layer {  // a software layer with its streaming texture
  uint32_t* pixels;
  int w, h;
  SDL_Texture* texture;
};

// Everything one run of the launcher owns or shares between its steps. Input handlers only record
// requests and results here; handle_menu acts on them once per pass.
struct Loop {
  LauncherContext* ctx;
  LauncherState* state;
  LauncherAudio audio;
  Snapshot snapshot;
  HiddenConsoleJob* job;
  int job_running;
  char cache_path[1200];
  // Non-null means test mode: the script drives the launcher in place of the player, at most one
  // tick runs per pass, and screenshots go into this folder.
  const char* test_folder;
  // -1 while running, 0 to quit, 1 to start the chosen game.
  int result;
  int open_request;
  // Flags are ORed together, so several events in one pass lose nothing before handle_menu reads
  // and clears them.
  MenuResult menu_results;
  int fade_started;
  // The tick the band was last painted for; -1 forces a repaint.
  int32_t last_glow_tick;
  int shots_taken[4];

  uint32_t* canvas;
  SDL_Texture* canvas_texture;
  uint32_t* menu_pixels;
  SDL_Texture* menu_texture;
  SDL_Texture* menu_target;
  SDL_Texture* menu_prescale;
  LogoGlow glow;
  // The box size last tried, recorded even if building the glow failed.
  int glow_w, glow_h;
  Layer band;
  // The band's top in output pixels relative to the box; it can be negative.
  int band_y0;
  int band_lines;  // canvas lines the band covers
  Layer text[2];
};

HiddenConsoleJob launcher_job;  // one static job for the launcher

// Volumes are percentages and the master scales both: music 80 with master 50 gives a gain of 0.4.
bool gains_from(const VolumeSettings& v, float* music, float* effects) {
  *music = v.cd_music / 100.0f * (v.master / 100.0f);
  *effects = v.effects / 100.0f * (v.master / 100.0f);
  return true;
}

void take_snapshot(Loop* l) {
  l->snapshot.volumes = *l->ctx->volumes;
  l->snapshot.intro_to_menu = *l->ctx->intro_to_menu;
  l->snapshot.pause_in_background = *l->ctx->pause_in_background;
  l->snapshot.bindings = *settings_bindings();
  l->snapshot.display = l->ctx->window->display;
}

bool snapshot_differs(const Loop* l) {
  return memcmp(&l->snapshot.volumes, l->ctx->volumes, sizeof(VolumeSettings)) != 0 ||
         l->snapshot.intro_to_menu != *l->ctx->intro_to_menu ||
         l->snapshot.pause_in_background != *l->ctx->pause_in_background ||
         memcmp(&l->snapshot.bindings, settings_bindings(), sizeof(InputBindings)) != 0 ||
         memcmp(&l->snapshot.display, &l->ctx->window->display, sizeof(DisplaySettings)) != 0;
}

bool has_settings(const Loop* l) { return l->ctx->settings_path && l->ctx->settings_path[0]; }

int save_settings(Loop* l) {
  return settings_save(l->ctx->settings_path, l->ctx->volumes, *l->ctx->intro_to_menu, *l->ctx->pause_in_background,
                       settings_bindings(), &l->ctx->window->display);
}

// A clip that has not been loaded is skipped silently, so the launcher works while the effects are
// still being prepared.
void play(Loop* l, int clip) {
  if (clip >= 0 && clip < kLauncherClips && l->audio.clips[clip]) launcher_audio_play(&l->audio, clip);
}

// Resetting typed makes run_tick spell the message out from its first letter.
void start_message(Loop* l, int message) {
  l->state->message = message;
  l->state->typed = 0;
  l->state->complete_tick = 0;
}

// A command for the launcher itself (not under the test script's own input).
void launcher_command(Loop* l, MenuCommand command) {
  LauncherState* s = l->state;
  if (s->message == 1) return;  // loading: nothing more
  if (command == kMenuLeft || command == kMenuRight) {
    // Moving left adds kLauncherRows - 1 instead of subtracting 1, so the remainder never sees a
    // negative number and row 0 wraps to the last row.
    s->selected = (s->selected + (command == kMenuRight ? 1 : kLauncherRows - 1)) % kLauncherRows;
    s->message = 0;
    play(l, kClipMove);
  } else if (command == kMenuSelect) {
    // Message 1 locks out further commands and leads to the start of the game; message 2 only
    // refuses, and the next move left or right clears it.
    if (kLauncherGameRows[s->selected].available) {
      start_message(l, 1);
      play(l, kClipConfirm);
    } else {
      start_message(l, 2);
      play(l, kClipRefused);
    }
  }
}

void menu_command(Loop* l, MenuCommand command) {
  if (command == kMenuNone) return;
  // The number is a clip index that handle_menu plays later in the same pass.
  l->ctx->menu->sound_request = command == kMenuSelect ? 1 : 0;
  l->menu_results |= menu_input(l->ctx->menu, command);
}

void toggle_fullscreen(Loop* l) {
  WindowState* w = l->ctx->window;
  w->display.fullscreen = w->display.fullscreen ? 0 : 1;
  display_apply_window_mode(w, 0);
  // The menu's copies must follow, because handle_menu writes applied back over the window's
  // settings after a display change and would otherwise undo the toggle.
  l->ctx->menu->applied.fullscreen = w->display.fullscreen;
  l->ctx->menu->pending.fullscreen = w->display.fullscreen;
  // With the menu open the save waits for its closing, when the snapshot comparison finds the
  // change.
  if (has_settings(l) && !l->ctx->menu->open) save_settings(l);
}

void key_down(Loop* l, const SDL_KeyboardEvent& key) {
  MenuState* menu = l->ctx->menu;
  const InputBindings* bindings = settings_bindings();
  const int sc = (int)key.scancode;
  // Tested first so that Alt+Return never reaches the menu or launcher as a plain Return. A held
  // key toggles once.
  if (key.key == SDLK_RETURN && (key.mod & SDL_KMOD_ALT)) {
    if (!key.repeat) toggle_fullscreen(l);
    return;
  }
  menu->last_input_controller = 0;
  if (!menu->open) {
    // Escape opens the menu whatever the bindings say, so it stays reachable after rebinding.
    if (sc == SDL_SCANCODE_ESCAPE || sc == bindings->keys[6]) {
      if (!key.repeat) l->open_request = 1;
      return;
    }
    MenuCommand c = input_key_to_menu_command(bindings, sc);
    if (c != kMenuNone && !l->test_folder) launcher_command(l, c);
    return;
  }
  // While the menu waits for a key, the keyboard page takes the raw scancode. On other pages only
  // Escape gets through, as a way back. Repeats are dropped so that a key still held down does not
  // bind itself.
  if (menu->waiting) {
    if (key.repeat) return;
    if (menu->page == kMenuKeyboard) {
      l->menu_results |= menu_bind_key(menu, sc);
    } else if (sc == SDL_SCANCODE_ESCAPE) {
      menu_command(l, kMenuBack);
    }
    return;
  }
  menu_command(l, input_key_to_menu_command(bindings, sc));
}

// Follows key_down's order for the gamepad, with Start in the place of Escape.
void button_down(Loop* l, const SDL_GamepadButtonEvent& button) {
  MenuState* menu = l->ctx->menu;
  const InputBindings* bindings = settings_bindings();
  menu->last_input_controller = 1;
  const int b = (int)button.button;
  if (!menu->open) {
    if (b == SDL_GAMEPAD_BUTTON_START || b == bindings->buttons[6]) {
      l->open_request = 1;
      return;
    }
    MenuCommand c = input_button_to_menu_command(bindings, b);
    if (c != kMenuNone && !l->test_folder) launcher_command(l, c);
    return;
  }
  if (menu->waiting) {
    if (menu->page == kMenuController) {
      l->menu_results |= menu_bind_button(menu, b);
    } else if (b == SDL_GAMEPAD_BUTTON_START) {
      menu_command(l, kMenuBack);
    }
    return;
  }
  menu_command(l, input_button_to_menu_command(bindings, b));
}

void axis_motion(Loop* l, const SDL_Event& e) {
  MenuCommand c = input_stick_to_menu_command(&e);
  if (c == kMenuNone) return;
  MenuState* menu = l->ctx->menu;
  // Set only after the stick has produced a command, so small movements do not change the last
  // input device.
  menu->last_input_controller = 1;
  if (menu->open) {
    if (!menu->waiting) menu_command(l, c);
  } else if (!l->test_folder) {
    launcher_command(l, c);
  }
}

void poll_events(Loop* l) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      // The current pass still finishes, but launcher_run runs no more ticks once result is set,
      // so a quit is not overtaken by a game start there.
      case SDL_EVENT_QUIT: l->result = 0; break;
      case SDL_EVENT_GAMEPAD_ADDED:
      case SDL_EVENT_GAMEPAD_REMOVED: input_on_gamepad_event(&e); break;
      case SDL_EVENT_KEY_DOWN: key_down(l, e.key); break;
      case SDL_EVENT_GAMEPAD_BUTTON_DOWN: button_down(l, e.gbutton); break;
      case SDL_EVENT_GAMEPAD_AXIS_MOTION: axis_motion(l, e); break;
      default: break;
    }
  }
}

// One 30 Hz tick: the test script, the counter, the typing.
void run_tick(Loop* l) {
  LauncherState* s = l->state;
  if (l->test_folder) {
    // Returning before the increment freezes the counter, so the script's ticks do not pass while
    // clips are missing.
    if (l->job_running) return;  // the script waits for the effects
    for (const ScriptStep& step : kScript) {
      if (step.tick != s->tick) continue;
      switch (step.action) {
        case kOpenMenu: l->open_request = 1; break;
        case kMenuBackAction:
          if (l->ctx->menu->open) menu_command(l, kMenuBack);
          break;
        case kLeft: launcher_command(l, kMenuLeft); break;
        case kRight: launcher_command(l, kMenuRight); break;
        case kConfirm: launcher_command(l, kMenuSelect); break;
      }
    }
  }
  s->tick++;
  const char* text = launcher_message_text(s->message);
  // One byte of the message appears per tick.
  if (text && s->typed < (int)strlen(text)) {
    s->typed++;
    if (s->message == 1 && s->typed == (int)strlen(text)) s->complete_tick = s->tick;
  }
  // Waits 20 more ticks, about two thirds of a second, after the last letter. A 30-letter message
  // begun at tick 100 is complete at 130 and starts the game at 150.
  if (s->message == 1 && s->complete_tick != 0 && s->tick >= s->complete_tick + 20) l->result = 1;
}

// Applies what the menu reported. The countdown runs first so that its results are handled in this
// pass, and opening comes before the sound so that a request made on opening is played at once.
void handle_menu(Loop* l) {
  MenuState* menu = l->ctx->menu;
  WindowState* w = l->ctx->window;
  l->menu_results |= menu_tick_keep_countdown(menu, SDL_GetTicks());
  if (l->open_request && !menu->open) {
    menu_init(menu, l->ctx->volumes, *l->ctx->intro_to_menu, *l->ctx->pause_in_background, settings_bindings(),
              &w->display, &w->modes);
    std::printf("Launcher: options menu opened.\n");
  }
  // Cleared even if the menu was already open, so a stale request cannot reopen it after closing.
  l->open_request = 0;
  if (menu->open && menu->sound_request >= 0) {
    play(l, menu->sound_request);
    menu->sound_request = -1;
  }
  const MenuResult r = l->menu_results;
  l->menu_results = 0;
  // The menu edits its own copies; only the groups flagged as changed are copied back to the live
  // settings.
  if (r & kMenuVolumesChanged) {
    *l->ctx->volumes = menu->volumes;
    gains_from(*l->ctx->volumes, &l->audio.music_gain, &l->audio.effects_gain);
  }
  if (r & kMenuBindingsChanged) *settings_bindings() = menu->bindings;
  if (r & kMenuGameplayChanged) {
    *l->ctx->intro_to_menu = menu->intro_to_menu;
    *l->ctx->pause_in_background = menu->pause_in_background;
  }
  if (r & kMenuDisplayChanged) {
    // The old settings are kept so that the window is touched only when a video setting differs;
    // the last argument tells whether the window scale changed.
    const DisplaySettings before = w->display;
    w->display = menu->applied;
    if (menu_video_differs(&before, &w->display)) display_apply_window_mode(w, before.window_scale != w->display.window_scale);
  }
  if (r & (kMenuClosed | kMenuQuit)) {
    std::printf("Launcher: options menu closed.\n");
    // The file is written only if there is a path and something changed. Each test guards the
    // next, so an unchanged menu visit costs no write.
    if (has_settings(l) && snapshot_differs(l) && save_settings(l) == 0)
      std::printf("Options saved to %s.\n", l->ctx->settings_path);
    // Taken even when nothing was saved, so the next visit is compared with this one.
    take_snapshot(l);
  }
  // Quitting comes last, after the changes have been applied and saved.
  if (r & kMenuQuit) l->result = 0;
}

// Leaves the layer either complete at the new size, with pixels and texture both set, or empty
// with -1. An unchanged size returns at once, which makes it cheap to call every frame.
int layer_resize(Layer* layer, SDL_Renderer* renderer, int w, int h) {
  if (layer->pixels && layer->w == w && layer->h == h) return 0;
  free(layer->pixels);
  if (layer->texture) SDL_DestroyTexture(layer->texture);
  layer->pixels = (uint32_t*)calloc((size_t)w * h, 4);
  layer->texture = layer->pixels ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h)
                                 : nullptr;
  if (layer->texture) SDL_SetTextureBlendMode(layer->texture, SDL_BLENDMODE_BLEND);
  layer->w = w;
  layer->h = h;
  if (!layer->pixels || !layer->texture) {
    free(layer->pixels);
    layer->pixels = nullptr;
    if (layer->texture) SDL_DestroyTexture(layer->texture);
    layer->texture = nullptr;
    return -1;
  }
  return 0;
}

void layer_free(Layer* layer) {
  free(layer->pixels);
  if (layer->texture) SDL_DestroyTexture(layer->texture);
  *layer = Layer{};
}

// Works at three rates: the glow is rebuilt when the box size changes, the band is repainted when
// the tick changes, and the texture is drawn every frame.
void draw_glow_band(Loop* l, SDL_Renderer* r, const SDL_FRect& box, int W, int H, const DisplaySettings* display) {
  LauncherState* s = l->state;
  if (!s->logo) return;
  const int gw = W * 32 / 100;
  if (gw != l->glow_w || H != l->glow_h) {
    // Stored before the build, so a size that fails is not tried again on every frame.
    l->glow_w = gw;
    l->glow_h = H;
    l->last_glow_tick = -1;
    if (launcher_make_logo_glow(&l->glow, s, gw, H) != 0) {
      launcher_free_logo_glow(&l->glow);
      layer_free(&l->band);
      return;
    }
    const double scale = H / 216.0;  // a real number: a box under 216 lines is fine
    // The logo's top sits 0.9 percent down the box, less the glow's padding. The band is then
    // widened outwards to whole lines of a 216-line picture. At H = 1080 with padding 41, top is 9
    // - 41 = -32, scale is 5, first is -7 and the band starts at -35.
    const int top = H * 9 / 1000 - l->glow.padding;
    const int first = (int)std::floor(top / scale);
    const int last = (int)std::ceil((top + l->glow.height) / scale);
    const int y0 = (int)std::lround(first * scale);
    const int y1 = (int)std::lround(last * scale);
    l->band_y0 = y0;
    l->band_lines = last - first;
    if (y1 - y0 <= 0 || layer_resize(&l->band, r, l->glow.width, y1 - y0) != 0) return;
  }
  if (!l->glow.output || !l->band.pixels) return;
  if (l->last_glow_tick != s->tick) {
    l->last_glow_tick = s->tick;
    const uint32_t* image = launcher_animate_logo_glow(&l->glow, s->tick);
    const int top = l->glow_h * 9 / 1000 - l->glow.padding;
    memset(l->band.pixels, 0, (size_t)l->band.w * l->band.h * 4);
    for (int y = 0; y < l->glow.height; y++) {
      // Shifts glow rows into the band: with top -32 and band_y0 -35 the first row lands on row 3.
      // Rows that rounding pushes outside are skipped.
      const int row = top - l->band_y0 + y;
      if (row < 0 || row >= l->band.h) continue;
      memcpy(l->band.pixels + (size_t)row * l->band.w, image + (size_t)y * l->glow.width, (size_t)l->glow.width * 4);
    }
    SDL_UpdateTexture(l->band.texture, nullptr, l->band.pixels, l->band.w * 4);
  }
  // The padding is taken off the left so that the logo itself, not the wider glow image, is
  // centred.
  SDL_FRect dst{box.x + (W - gw) / 2 - l->glow.padding, box.y + l->band_y0, (float)l->band.w, (float)l->band.h};
  present_overlay(&l->ctx->window->present, r, l->band.texture, l->band.w, l->band.h, l->band_lines, &dst, display);
}

void draw_text_layers(Loop* l, SDL_Renderer* r, const SDL_FRect& box, int W, int H, const DisplaySettings* display) {
  const double factors[2] = {0.031, 0.022};
  for (int mode = 0; mode < 2; mode++) {
    // Text is drawn small and enlarged by a whole factor k, which keeps its pixels square and
    // even. At 1920 by 1080 the factors are 4 and 3, giving layers of 480 by 270 and 640 by 360.
    int k = (int)(H * factors[mode] / 8 + 0.5);
    if (k < 1) k = 1;
    // Rounded up so that the layer covers the whole box; it may overhang the right and bottom by
    // up to k - 1 pixels.
    const int w = (W + k - 1) / k, h = (H + k - 1) / k;
    Layer* layer = &l->text[mode];
    if (layer_resize(layer, r, w, h) != 0) continue;
    launcher_draw_text(l->state, layer->pixels, w, h, mode);
    SDL_UpdateTexture(layer->texture, nullptr, layer->pixels, w * 4);
    SDL_SetTextureScaleMode(layer->texture, SDL_SCALEMODE_NEAREST);
    SDL_FRect dst{box.x, box.y, (float)(w * k), (float)(h * k)};
    present_overlay(&l->ctx->window->present, r, layer->texture, w, h, kLauncherSourceLines, &dst, display);
  }
}

// Keeps one render target per slot and recreates it when the size changes. The slot owns the
// texture. Callers must test for null and clear the target, since it may hold an earlier picture.
SDL_Texture* target_of(SDL_Renderer* r, SDL_Texture** t, int w, int h, SDL_ScaleMode mode) {
  if (*t) {
    float tw = 0, th = 0;
    SDL_GetTextureSize(*t, &tw, &th);
    if ((int)tw != w || (int)th != h) {
      SDL_DestroyTexture(*t);
      *t = nullptr;
    }
  }
  if (!*t) *t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (*t) {
    SDL_SetTextureBlendMode(*t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(*t, mode);
  }
  return *t;
}

void draw_menu(Loop* l, SDL_Renderer* r, const SDL_FRect& box, int W, int H, const DisplaySettings* display) {
  MenuState* menu = l->ctx->menu;
  if (!menu->open || !l->menu_pixels || !l->menu_texture) return;
  memset(l->menu_pixels, 0, (size_t)kMenuWidth * kMenuHeight * 4);
  // Alternates between 1 and 0 about every 133 ms, timed by the clock and not by ticks.
  const int phase = 1 - (int)((SDL_GetTicks() * 60 / 1000 / 8) % 2);
  menu_draw(menu, l->menu_pixels, kMenuWidth, kMenuHeight, kMenuWidth, phase);
  SDL_UpdateTexture(l->menu_texture, nullptr, l->menu_pixels, kMenuWidth * 4);
  const bool sharp = display->filter == 0;
  SDL_Texture* box_target = target_of(r, &l->menu_target, W, H, SDL_SCALEMODE_NEAREST);
  if (!box_target) return;
  SDL_Texture* old = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, box_target);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  // Scaling straight to an uneven size with nearest sampling would make some menu pixels wider
  // than others. The menu is first enlarged to the next whole multiple, then reduced smoothly: a
  // 1600 by 900 box goes through 1920 by 1080.
  if (sharp && (W % kMenuWidth != 0 || H % kMenuHeight != 0)) {
    const int pw = (W + 383) / 384 * 384, ph = (H + 215) / 216 * 216;
    SDL_Texture* pre = target_of(r, &l->menu_prescale, pw, ph, SDL_SCALEMODE_LINEAR);
    if (pre) {
      SDL_SetRenderTarget(r, pre);
      SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
      SDL_RenderClear(r);
      SDL_SetTextureScaleMode(l->menu_texture, SDL_SCALEMODE_NEAREST);
      // Copies colour and alpha unchanged; blending onto the cleared target would darken
      // half-transparent pixels.
      SDL_SetTextureBlendMode(l->menu_texture, SDL_BLENDMODE_NONE);
      SDL_RenderTexture(r, l->menu_texture, nullptr, nullptr);
      SDL_SetRenderTarget(r, box_target);
      SDL_SetTextureBlendMode(pre, SDL_BLENDMODE_NONE);
      SDL_RenderTexture(r, pre, nullptr, nullptr);
      SDL_SetTextureBlendMode(pre, SDL_BLENDMODE_BLEND);
    }
  } else {
    SDL_SetTextureScaleMode(l->menu_texture, sharp ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
    SDL_SetTextureBlendMode(l->menu_texture, SDL_BLENDMODE_NONE);
    SDL_RenderTexture(r, l->menu_texture, nullptr, nullptr);
  }
  // The old target must be back before the overlay is drawn, or the box texture would be drawn
  // into itself.
  SDL_SetRenderTarget(r, old);
  // The CRT effect over the menu as over a 216-line picture, blended at the box.
  present_overlay(&l->ctx->window->present, r, box_target, W, H, kMenuHeight, &box, display);
}

void save_screenshot(Loop* l, SDL_Renderer* r) {
  for (int i = 0; i < 4; i++) {
    if (l->shots_taken[i] || l->state->tick != kShotTicks[i]) continue;
    // Marked before reading, so a failed shot is not retried and later frames of the same tick do
    // not save again.
    l->shots_taken[i] = 1;
    SDL_Surface* shot = SDL_RenderReadPixels(r, nullptr);
    if (!shot) continue;
    char path[1400];
    std::snprintf(path, sizeof path, "%s/launcher_%ld.bmp", l->test_folder, (long)kShotTicks[i]);
    if (SDL_SaveBMP(shot, path)) std::printf("Launcher: screen saved to %s.\n", path);
    SDL_DestroySurface(shot);
  }
}

void draw_pass(Loop* l) {
  WindowState* w = l->ctx->window;
  SDL_Renderer* r = w->renderer;
  int ow = 0, oh = 0;
  SDL_GetCurrentRenderOutputSize(r, &ow, &oh);
  // Fits the largest 16:9 box and centres it. An output of 1920 by 1200 gives 1920 by 1080 at y =
  // 60; 2560 by 1080 is too wide, so the height rules and the box is 1920 wide at x = 320.
  int W = ow, H = ow * 9 / 16;
  if (H > oh) {
    H = oh;
    W = H * 16 / 9;
  }
  const SDL_FRect box{(float)((ow - W) / 2), (float)((oh - H) / 2), (float)W, (float)H};
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  const DisplaySettings* display = &w->display;
  if (W > 0 && H > 0) {
    // Drawn back to front: canvas, logo glow, text, then the menu over everything.
    launcher_draw_canvas(l->state, l->canvas);
    SDL_UpdateTexture(l->canvas_texture, nullptr, l->canvas, kCanvasWidth * 4);
    present_launcher(&w->present, r, l->canvas_texture, &box, display);
    draw_glow_band(l, r, box, W, H, display);
    draw_text_layers(l, r, box, W, H, display);
    draw_menu(l, r, box, W, H, display);
  }
  // Read before presenting, because the back buffer's contents are not defined afterwards.
  if (l->test_folder) save_screenshot(l, r);
  SDL_RenderPresent(r);
  // Without vsync nothing else paces the loop, so a short sleep keeps it from taking a whole
  // processor core.
  if (!w->vsync_active) SDL_Delay(4);
}

void load_pictures(Loop* l) {
  char folder[1024];
  if (l->ctx->picture_folder) {
    std::snprintf(folder, sizeof folder, "%s", l->ctx->picture_folder);
  } else {
    // SDL's base path already ends in a separator; without one the folder is taken relative to the
    // working directory.
    const char* base = SDL_GetBasePath();
    std::snprintf(folder, sizeof folder, "%slauncher/", base ? base : "");
  }
  for (int i = 0; i < 4; i++) {
    char path[1400];
    std::snprintf(path, sizeof path, "%s%s%s", folder,
                  folder[0] && folder[strlen(folder) - 1] != '/' ? "/" : "", kPictures[i]);
    uint32_t* pixels = nullptr;
    int pw = 0, ph = 0;
    // A picture that fails to load or shrink is reported and the launcher goes on without it. The
    // full-size pixels are freed either way.
    int ok = launcher_load_jpeg(path, &pixels, &pw, &ph) == 0 &&
             launcher_make_thumbnail(l->state, i, pixels, pw, ph) == 0;
    free(pixels);
    if (!ok) std::printf("Launcher: missing image %s.\n", kPictures[i]);
  }
}

// Serves both the failed start and the normal end, so it accepts a partly built loop. It needs the
// renderer alive, as the textures belong to it.
void release(Loop* l) {
  // job_running is already 0 once the effects are stored, so the thread is tested as well.
  if (l->job_running || l->job->thread) launcher_cancel_effects_job(l->job);
  l->job_running = 0;
  launcher_audio_reset(&l->audio, 0, 0);
  // The menu belongs to the context and outlives the loop, so it must not be left marked open.
  if (l->ctx->menu->open) l->ctx->menu->open = 0;
  if (l->canvas_texture) SDL_DestroyTexture(l->canvas_texture);
  if (l->menu_texture) SDL_DestroyTexture(l->menu_texture);
  if (l->menu_target) SDL_DestroyTexture(l->menu_target);
  if (l->menu_prescale) SDL_DestroyTexture(l->menu_prescale);
  free(l->canvas);
  free(l->menu_pixels);
  launcher_free_logo_glow(&l->glow);
  layer_free(&l->band);
  layer_free(&l->text[0]);
  layer_free(&l->text[1]);
  if (l->state) free(l->state->logo);
  free(l->state);
}

}  // namespace

// Counts the ticks to run now and moves the deadline on by whole ticks, so small delays do not
// build up. Test mode allows one per call, so every tick gets a drawn frame and no screenshot tick
// is skipped.
int launcher_due_ticks(uint64_t now_ns, uint64_t* next_tick_ns, int test_mode) {
  int due = 0;
  const int limit = test_mode ? 1 : 4;
  while (due < limit && now_ns >= *next_tick_ns) {
    *next_tick_ns += kTickNs;
    due++;
  }
  // After 500 ms without a call, four ticks run and 367 ms remain; that exceeds the stall limit,
  // so the rest is dropped instead of played back in a rush.
  if (now_ns > *next_tick_ns + kStallNs) *next_tick_ns = now_ns;
  return due;
}

// Returns 0 when the player quits and 1 when a game was chosen. Failing to set up also returns 1.
int launcher_run(SDL_AudioStream* stream, LauncherContext* ctx, const char* disc_path, const char* settings_folder,
                 const char* test_folder) {
  static Loop loop;
  // The struct is static, so it is cleared here to keep a second run from seeing the first one's
  // pointers.
  memset(&loop, 0, sizeof loop);
  Loop* l = &loop;
  l->ctx = ctx;
  l->test_folder = test_folder;
  l->job = &launcher_job;
  l->state = (LauncherState*)calloc(1, sizeof(LauncherState));
  if (!l->state) return 1;
  launcher_draw_backdrop(l->state);
  load_pictures(l);
  float music = 0, effects = 0;
  gains_from(*ctx->volumes, &music, &effects);
  launcher_audio_reset(&l->audio, music, effects);
  take_snapshot(l);
  SDL_Renderer* r = ctx->window->renderer;
  l->menu_pixels = (uint32_t*)calloc((size_t)kMenuWidth * kMenuHeight, 4);
  l->menu_texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kMenuWidth, kMenuHeight);

  // The folder is cut at 1100 bytes to leave room for the file name. No separator is added, so the
  // folder must bring its own.
  std::snprintf(l->cache_path, sizeof l->cache_path, "%.*s%s", 1100, settings_folder ? settings_folder : "",
                kSfxCacheFileName);
  // The cache avoids running the hidden job; only when it cannot be loaded are the effects
  // produced from the disc in the background.
  if (sfxcache_load(l->cache_path, &l->audio) == 0) {
    std::printf("Launcher: efeitos do Orvane lidos de %s.\n", l->cache_path);
  } else {
    l->job_running = launcher_start_effects_job(l->job, disc_path) == 0;
  }

  l->canvas = (uint32_t*)calloc((size_t)kCanvasWidth * kCanvasHeight, 4);
  l->canvas_texture = l->canvas ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                    kCanvasWidth, kCanvasHeight)
                                : nullptr;
  // Only the canvas is essential. Without the menu's pixels or texture, draw_menu simply draws
  // nothing.
  if (!l->canvas_texture) {
    release(l);
    return 1;
  }
  // Read after the slow setup, so loading time does not count as missed ticks.
  uint64_t next_tick = SDL_GetTicksNS();
  l->result = -1;
  l->last_glow_tick = -1;
  static int16_t block[2 * kAudioBlockFrames];
  while (l->result == -1) {
    poll_events(l);
    // The job's results are touched only after its atomic done flag is set, so the two threads
    // never use them at once.
    if (l->job_running && SDL_GetAtomicInt(&l->job->done)) {
      launcher_store_effects(l->job, &l->audio, l->cache_path, ctx->menu_font_pending, ctx->menu_font_path);
      l->job_running = 0;
    }
    const int due = launcher_due_ticks(SDL_GetTicksNS(), &next_tick, test_folder != nullptr);
    for (int i = 0; i < due && l->result == -1; i++) run_tick(l);
    handle_menu(l);
    // Loading starts the music's fade once; fade_started keeps later passes from requesting it
    // again.
    if (l->state->message == 1 && !l->fade_started) {
      l->audio.fade_out = 1;
      l->fade_started = 1;
    }
    if (stream) {
      while (SDL_GetAudioStreamQueued(stream) < kStreamLowBytes) {
        launcher_render_audio(&l->audio, block, kAudioBlockFrames);
        // A failed put does not grow the queue, so without the break this loop would never end.
        if (!SDL_PutAudioStreamData(stream, block, (int)sizeof block)) break;
      }
    }
    draw_pass(l);
  }
  // The title is looked up before release, which frees the state.
  if (l->result == 1) {
    std::printf("Launcher: %s chosen, starting the game.\n", kLauncherGameRows[l->state->selected].title);
  }
  const int result = l->result;
  release(l);
  return result == 0 ? 0 : 1;
}
