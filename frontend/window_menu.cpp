/*
 * Feeds key, button, stick and scripted input to the options menu and carries out what it answers.
 * The event functions and window_menu_test collect MenuResult bits in PassEvents, so
 * window_menu_steps has to run after them in a pass: it copies changed values into FrontendState,
 * saves them, and closes or quits. Display values take effect separately, in
 * window_menu_apply_display. While the menu is up, window_menu_over_picture uploads the frozen
 * frame and the menu as textures and records their scale, layout and size in WindowLoop.
 */
#include "frontend/window_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/display_mode.h"
#include "frontend/frontend_state.h"
#include "frontend/image_output.h"
#include "frontend/input.h"
#include "frontend/menu.h"
#include "frontend/menu_draw.h"
#include "frontend/prep_view.h"
#include "frontend/settings.h"
#include "frontend/settings_values.h"
#include "frontend/window_loop.h"
#include "picture/layout.h"

namespace {

constexpr int kMenuTestEvery = 15;
constexpr int kMenuTestCommandCount = 17;
// Fed in order by window_menu_test. At one entry per 15 passes with the menu open, the whole list
// takes 17 * 15 = 255 such passes.
constexpr MenuCommand kMenuTestCommands[kMenuTestCommandCount] = {1, 1, 1, 4, 2, 2, 3, 5, 1, 1, 1, 4, 1, 0, 4, 1, 4};

long frame_counter(const FrontendState* state) {
  // Relaxed order is enough because the number is only compared and printed; no other data is read
  // on the strength of it.
  return static_cast<long>(state->game.frame_counter.load(std::memory_order_relaxed));
}

// A command with the sound it asks for: select, or a move.
MenuResult command(MenuState* menu, MenuCommand c) {
  // Stored before menu_input runs, so a request that menu_input makes itself is not overwritten
  // here.
  menu->sound_request = c == kMenuSelect ? 1 : 0;
  return menu_input(menu, c);
}

// Compares the values in force with the copy taken at opening. The structs are compared as bytes,
// so a field added to one of them is covered without a change here.
bool differs_from_opening(const FrontendState* state, const MenuOpenedCopy& copy) {
  return std::memcmp(&copy.volumes, &state->volumes, sizeof(VolumeSettings)) != 0 ||
         copy.intro_to_menu != state->intro_to_menu || copy.pause_in_background != state->pause_in_background ||
         std::memcmp(&copy.bindings, settings_bindings(), sizeof(InputBindings)) != 0 ||
         std::memcmp(&copy.display, &state->window.display, sizeof(DisplaySettings)) != 0;
}

void open_menu(FrontendState* state, WindowLoop* loop, PassEvents* pass) {
  MenuState* menu = &state->menu;
  // The menu starts from the values in force. Edits come back through the result bits in
  // window_menu_steps.
  menu_init(menu, &state->volumes, state->intro_to_menu, state->pause_in_background, settings_bindings(),
            &state->window.display, &state->window.modes);
  menu->last_input_controller = loop->gamepad_event;
  // menu_open is set before game_paused and closed() clears them in the reverse order, so the
  // pause made here never stands without menu_open.
  state->game.menu_open.store(1);
  state->game.game_paused.store(1);
  pass->menu_opened = 1;
}

// The volumes reach the game thread's mix before its next frame.
void volumes_changed(FrontendState* state) {
  state->volumes = state->menu.volumes;
  // The menu's own music and effects gains follow the volumes (unclamped).
  const VolumeSettings& v = state->volumes;
  // Percentages multiply as fractions: music 50 with master 80 gives 0.5 * 0.8 = 0.4. The float
  // divisor keeps the fraction.
  state->menu_audio.music_gain = v.cd_music / 100.0f * (v.master / 100.0f);
  state->menu_audio.effects_gain = v.effects / 100.0f * (v.master / 100.0f);
  // A mix is posted only when there is a cd_unit and the mf_mix option is off. The effects gain
  // below is posted in either case.
  const bool mix_changes = state->console.cd_unit != nullptr && !state->options.mf_mix;
  MixSettings mix{};
  if (mix_changes) {
    settings_mix_from_volumes(&state->volumes, &mix);
    // Set after settings_mix_from_volumes, so that call cannot overwrite it.
    mix.cdda_cut = 1;
  }
  // A value and its _set flag change under one lock, so a reader holding frame_mutex never finds
  // the flag without its value. The mix is computed beforehand to keep the lock short.
  SDL_LockMutex(state->handshake.frame_mutex);
  if (mix_changes) {
    state->game.pending_mix = mix;
    state->game.pending_mix_set = 1;
  }
  state->game.pending_effects_gain = state->menu_audio.effects_gain;
  state->game.pending_effects_gain_set = 1;
  SDL_UnlockMutex(state->handshake.frame_mutex);
}

void closed(FrontendState* state, WindowLoop* loop) {
  // A button held as the menu closes stays out of the game until released.
  loop->held_mask = input_read_pad();
  // No published counter equals -1, so the next frame counts as new even if its number was on
  // screen before the menu.
  loop->shown = -1;
  SDL_LockMutex(state->prep.prep_mutex);
  // Set before game_paused is cleared, so the prep thread is already held when the game runs on.
  state->prep.hold = 1;
  SDL_UnlockMutex(state->prep.prep_mutex);
  state->game.game_paused.store(0);
  state->game.menu_open.store(0);
}

}  // namespace

// While the menu is open every key is consumed, even one without a command, so it cannot also
// trigger the loop's own shortcuts.
bool window_menu_key_down(FrontendState* state, WindowLoop* /*loop*/, const SDL_KeyboardEvent& key,
                          PassEvents* pass) {
  MenuState* menu = &state->menu;
  if (!menu->open) return false;
  pass->key_event = 1;
  // Capture comes before command lookup, so Escape and keys already bound reach menu_bind_key too.
  // Repeats are dropped, so a key still held from choosing the row does not bind itself.
  if (menu->waiting && menu->page == kMenuKeyboard) {
    if (!key.repeat) pass->menu_result |= menu_bind_key(menu, key.scancode);
    return true;
  }
  // A key cannot answer a wait for a gamepad button, so only Escape acts here, as a way back.
  // Other keys are swallowed.
  if (menu->waiting && menu->page == kMenuController) {
    if (key.scancode == SDL_SCANCODE_ESCAPE && !key.repeat) {
      menu->sound_request = 0;
      pass->menu_result |= menu_input(menu, kMenuBack);
    }
    return true;
  }
  const MenuCommand c = input_key_to_menu_command(settings_bindings(), key.scancode);
  // Repeats are let through here, so holding a direction key keeps moving. Bits are ORed because
  // several events may arrive in one pass.
  if (c != kMenuNone) pass->menu_result |= command(menu, c);
  return true;
}

void window_menu_button_down(FrontendState* state, const SDL_GamepadButtonEvent& button, PassEvents* pass,
                             WindowLoop* loop) {
  MenuState* menu = &state->menu;
  loop->gamepad_event = 1;
  const MenuCommand c = input_button_to_menu_command(settings_bindings(), button.button);
  if (!menu->open) {
    // Only asks for the menu; window_menu_steps opens it later in the pass. A nonzero menu_blocked
    // drops the press, it is not remembered.
    if (button.button == SDL_GAMEPAD_BUTTON_START && state->game.menu_blocked.load() == 0) pass->open_menu = 1;
    return;
  }
  // The mirror of the key handling: on the controller page any button is captured, start included,
  // while on the keyboard page only start acts and cancels the wait.
  if (menu->waiting && menu->page == kMenuController) {
    pass->menu_result |= menu_bind_button(menu, button.button);
    return;
  }
  if (menu->waiting && menu->page == kMenuKeyboard) {
    if (button.button == SDL_GAMEPAD_BUTTON_START) {
      menu->sound_request = 0;
      pass->menu_result |= menu_input(menu, kMenuBack);
    }
    return;
  }
  if (c != kMenuNone) pass->menu_result |= command(menu, c);
}

void window_menu_axis(FrontendState* state, WindowLoop* loop, const SDL_Event& event, PassEvents* pass) {
  const MenuCommand c = input_stick_to_menu_command(&event);
  // Motion that gives no command does not count as gamepad input, so it leaves the footer hints as
  // they are.
  if (c == kMenuNone) return;
  loop->gamepad_event = 1;
  MenuState* menu = &state->menu;
  // A stick cannot be bound: during a capture its commands are ignored.
  if (menu->open && !menu->waiting) pass->menu_result |= command(menu, c);
}

void window_menu_test(FrontendState* state, WindowLoop* loop, PassEvents* pass) {
  const int32_t frame = state->options.menu_test_frame;
  if (frame < 0 || !state->game_loaded) return;
  if (loop->menu_test_state == 0) {
    // Tested as a threshold, since the game may advance more than one frame between two passes.
    if (frame_counter(state) < frame) return;
    pass->open_menu = 1;
    loop->menu_test_state = 1;
    std::printf("--menu-test: menu opened on frame %ld.\n", frame_counter(state));
    return;
  }
  MenuState* menu = &state->menu;
  // State n means entry n - 1 is next: state 1 feeds the first entry, and state 18, after the last
  // one, ends the test. Closing the menu stops it as well.
  if (!menu->open || loop->menu_test_state > kMenuTestCommandCount) return;
  if (++loop->menu_test_counter % kMenuTestEvery != 0) return;
  const MenuResult result = command(menu, kMenuTestCommands[loop->menu_test_state - 1]);
  ++loop->menu_test_state;
  pass->menu_result |= result;
  if (result & kMenuClosed) std::printf("--menu-test: menu closed; music %d%%.\n", menu->volumes.cd_music);
}

void window_menu_steps(FrontendState* state, WindowLoop* loop, PassEvents* pass) {
  MenuState* menu = &state->menu;
  // The keep countdown.
  if (menu->open && menu->keep_open) pass->menu_result |= menu_tick_keep_countdown(menu, SDL_GetTicks());
  // The open check keeps a second request from running menu_init again and discarding edits in
  // progress.
  if (pass->open_menu && !menu->open) open_menu(state, loop, pass);
  // The menu's sound request goes to the game thread's effect player as
  // the clip's index + 1.
  if (menu->open) {
    if (menu->sound_request >= 0) SDL_SetAtomicInt(&state->game.menu_effects.request, menu->sound_request + 1);
    // -1 means no request; resetting it makes a sound go out once instead of in every pass.
    menu->sound_request = -1;
  }

  const MenuResult result = pass->menu_result;
  if (result & kMenuVolumesChanged) volumes_changed(state);
  // The footer hints follow the last input that reached the menu.
  if (loop->gamepad_event) {
    menu->last_input_controller = 1;
  } else if (pass->key_event) {
    menu->last_input_controller = 0;
  }
  // Copied back before the save below, which reads the bindings and gameplay values in force, not
  // the menu's.
  if (result & kMenuBindingsChanged) *settings_bindings() = menu->bindings;
  if (result & kMenuGameplayChanged) {
    state->intro_to_menu = menu->intro_to_menu;
    state->pause_in_background = menu->pause_in_background;
  }
  // The file is written before closed() lets the game resume, so the game stays paused during the
  // write. An empty path turns saving off.
  if ((result & (kMenuClosed | kMenuQuit)) && state->settings_path[0] != '\0' &&
      differs_from_opening(state, loop->menu_opened_copy)) {
    if (settings_save(state->settings_path, &state->volumes, state->intro_to_menu, state->pause_in_background,
                      settings_bindings(), &state->window.display) == 0) {
      std::printf("Options saved to %s.\n", state->settings_path);
    }
  }
  // Taken after the comparison above, which must still see the previous opening's copy, and after
  // this pass's changes were copied back.
  if (pass->menu_opened) {
    MenuOpenedCopy* copy = &loop->menu_opened_copy;
    copy->volumes = state->volumes;
    copy->intro_to_menu = state->intro_to_menu;
    copy->pause_in_background = state->pause_in_background;
    copy->bindings = *settings_bindings();
    copy->display = state->window.display;
  }
  if (result & kMenuClosed) closed(state, loop);
  if (result & kMenuQuit) loop->running = 0;
}

void window_menu_apply_display(FrontendState* state, const PassEvents* pass) {
  if (!(pass->menu_result & kMenuDisplayChanged)) return;
  DisplaySettings* in_force = &state->window.display;
  const DisplaySettings next = state->menu.applied;
  // Both comparisons must come before the assignment: in_force points at the live settings, so
  // afterwards nothing would differ. Values such as crop and aspect need no further step, as
  // window_menu_over_picture reads them on each call.
  const bool mode_changed = menu_video_differs(&next, in_force) != 0;
  const bool scale_changed = next.window_scale != in_force->window_scale;
  *in_force = next;
  if (mode_changed) display_apply_window_mode(&state->window, scale_changed ? 1 : 0);
}

int window_menu_compose(const MenuState* menu, int draw_menu, int cursor_phase, const uint32_t* pixels, int width,
                        int height, const ViewState* view, int crop, int hud_background, int assemble,
                        uint32_t* assembled, ViewLayout* layout, uint32_t* canvas, int* canvas_width,
                        int* canvas_lines) {
  const int scale = assemble ? output_build_layout(view, crop, hud_background, width, height, layout) : 0;
  if (scale > 0) {
    // The menu goes on its own overlay, over the laid-out picture.
    output_compose_layout(pixels, width, 1, layout, assembled, scale);
    // A layout 120 lines high gets a 160-line canvas, one 224 high gets 224.
    const int lines = layout->out_height > kMenuMinLines ? layout->out_height : kMenuMinLines;
    // Zero is transparent, so the picture shows through wherever the menu draws nothing, and
    // everywhere when draw_menu is 0.
    std::memset(canvas, 0, sizeof(uint32_t) * static_cast<size_t>(layout->out_width) * static_cast<size_t>(lines));
    if (draw_menu) menu_draw(menu, canvas, layout->out_width, lines, layout->out_width, cursor_phase);
    *canvas_width = layout->out_width;
    *canvas_lines = lines;
    return scale;
  }
  // Without a layout the menu is drawn into the picture, darkened by the
  // view's fade as the plain picture is.
  for (int y = 0; y < height; ++y) std::memcpy(canvas + y * width, pixels + y * width, sizeof(uint32_t) * width);
  // Copy, fade, then menu: drawn any earlier, the menu would be darkened along with the picture.
  layout_fade(canvas, width, width, height, 1, kPlayfieldX, kPlayfieldY, view->fade,
              view->fade_table_valid ? view->fade_table : nullptr);
  if (draw_menu) menu_draw(menu, canvas, width, height, width, cursor_phase);
  *canvas_width = width;
  *canvas_lines = height;
  return 0;
}

void window_menu_over_picture(FrontendState* state, WindowLoop* loop) {
  PrepState* prep = &state->prep;
  ViewState* view = &loop->menu_view;
  const uint32_t* source = state->published.pixels;
  int width = state->published.width;
  int height = state->published.height;
  int cpp = state->published.clocks_per_pixel > 0 ? state->published.clocks_per_pixel : 4;
  int64_t frame = state->published.counter;
  // slot_mutex covers only the reading of the index; the slot is read after it is released,
  // relying on the prep_mutex the caller holds.
  SDL_LockMutex(prep->slot_mutex);
  const int on_screen = prep->on_screen;
  SDL_UnlockMutex(prep->slot_mutex);
  if (on_screen >= 0 && prep->slots[on_screen]->frame >= 0) {
    // The slot's picture before its border fade: the composition fades it.
    const FrameSlot* slot = prep->slots[on_screen];
    source = slot->processed_image;
    width = slot->width;
    height = slot->height;
    cpp = slot->clocks_per_pixel;
    frame = slot->frame;
    *view = slot->view;
  } else {
    *view = ViewState{};
  }
  // The canvas and textures have fixed sizes, so this check comes before any pixel is written. On
  // return menu_drawn and the other loop fields keep their values.
  if (width <= 0 || height <= 0 || width > kFrameTextureWidth || height > kFrameTextureHeight) return;
  WindowState* w = &state->window;
  MenuState* menu = &state->menu;
  int window_w = 0, window_h = 0;
  SDL_GetWindowSizeInPixels(w->window, &window_w, &window_h);
  std::snprintf(menu->info_line, sizeof menu->info_line, "%s %dx%d %d Hz", w->display.fullscreen ? "Screen" : "Window",
                window_w, window_h, static_cast<int>(std::lround(w->measured_hz)));
  int output_w = 0, output_h = 0;
  SDL_GetCurrentRenderOutputSize(w->renderer, &output_w, &output_h);
  // The aspects go into the loop's own copy of the view, so the slot's record stays unchanged.
  prep_view_aspects_for(cpp, w->display.aspect, output_w, output_h, &view->pixel_aspect, &view->display_aspect);
  // The cursor flips every 8/60 s: at 0 to 133 ms the phase is 1, at 134 to 266 ms it is 0, then 1
  // again.
  const int phase = 1 - static_cast<int>((SDL_GetTicks() * 60 / 8000) & 1);
  const int draw = !state->menu_hidden;
  const int assemble = w->menu_texture != nullptr && w->assembled_texture != nullptr;
  ViewLayout layout{};
  int canvas_w = 0, lines = 0;
  uint32_t* canvas = loop->menu_canvas;
  int scale = window_menu_compose(menu, draw, phase, source, width, height, view, w->display.crop,
                                  w->display.hud_background, assemble, loop->assembled, &layout, canvas, &canvas_w,
                                  &lines);
  // If the upload fails, composing again with assemble 0 overwrites the canvas with picture and
  // menu together, and the scale of 0 sends it to the frame texture.
  if (scale > 0 && output_copy_rows(w->assembled_texture, loop->assembled, layout.out_width * scale,
                                    layout.out_height * scale) != 0) {
    scale = window_menu_compose(menu, draw, phase, source, width, height, view, w->display.crop,
                                w->display.hud_background, 0, loop->assembled, &layout, canvas, &canvas_w, &lines);
  }
  // Canvas rows are packed at canvas_w, not at the texture's width, so the pitch follows it: 256
  // pixels are 1024 bytes.
  const SDL_Rect rect{0, 0, canvas_w, lines};
  SDL_UpdateTexture(scale > 0 ? w->menu_texture : w->frame_texture, &rect, canvas,
                    canvas_w * static_cast<int>(sizeof(uint32_t)));
  loop->composition_scale = scale;
  if (scale > 0) loop->layout = layout;
  loop->menu_lines = lines;
  // The size of the picture under the menu, which can differ from the canvas size when there is a
  // layout.
  loop->frame_width = width;
  loop->frame_height = height;
  loop->frame_cpp = cpp;
  loop->menu_drawn = 1;
  loop->menu_frame = frame;
  loop->shown = -1;
  prep->hold = 1;
}

void window_menu_fullscreen_follows(FrontendState* state) {
  // Both copies must follow: window_menu_apply_display copies applied as a whole, so an old value
  // there would switch fullscreen back at the next display change.
  state->menu.applied.fullscreen = state->window.display.fullscreen;
  state->menu.pending.fullscreen = state->window.display.fullscreen;
}
