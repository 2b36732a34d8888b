// The window thread's loop.
#include "frontend/window_loop.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "frontend/display_mode.h"
#include "frontend/environment.h"
#include "frontend/frontend_state.h"
#include "frontend/image_output.h"
#include "frontend/input.h"
#include "frontend/pacing.h"
#include "frontend/present.h"
#include "frontend/session_window_stats.h"
#include "frontend/settings.h"
#include "frontend/settings_values.h"
#include "frontend/window_menu.h"
#include "game/game_program_id.h"
#include "picture/enh_update.h"
#include "picture/motion_image.h"

namespace {

constexpr int kTestPatternBlock = 32;
constexpr int kTestPatternBlockTop = 104;
// The block's left edge runs from 0 to 223, so with its 32 columns it reaches column 254; the
// pattern must be at least 255 pixels wide.
constexpr int kTestPatternTravel = 224;
constexpr uint32_t kTestPatternBars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                          0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
constexpr uint32_t kTestPatternGrey = 0xFF808080;
constexpr int kTestPatternClocks = 4;
// About 60.05 game frames a second. frame_timing measures against this when the plan has no whole
// number of refreshes per frame.
constexpr double kExpectedFrameMs = 16.65278934;
constexpr double kOffScheduleMs = 2.0;
constexpr uint64_t kNsPerMs = 1000000;

uint64_t now_ns() { return SDL_GetTicksNS(); }

// Relaxed order is enough: the number serves messages and thresholds, and no other data is read on
// the strength of it.
long frame_counter(FrontendState* state) {
  return static_cast<long>(state->game.frame_counter.load(std::memory_order_relaxed));
}

// The press goes through SDL's queue, so it takes the same way through handle_events as a real
// one. Both scancode and key are filled because the branch without a game tests the key and
// key_down the scancode. The repeat flag stays false, so the press counts as a fresh one.
void push_key(FrontendState* state, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.scancode = scancode;
  event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
  event.key.down = true;
  event.key.windowID = SDL_GetWindowID(state->window.window);
  SDL_PushEvent(&event);
}

// Hung on the image output by window_loop, with the WindowState as ctx. The display timing learns
// only from presents under vsync, while the pacing clock gets every present reported here. The
// flag is stored first so that the record call finds the one belonging to this present.
void record_present(void* ctx, uint64_t present_start, uint64_t present_end, double drawing_ns, int new_frame) {
  WindowState* w = static_cast<WindowState*>(ctx);
  if (w->vsync_active) platform_display_timing_note_present(&w->timing, present_end);
  w->pacing.new_frame = new_frame;
  pacing_record_present_time(&w->pacing, present_start, drawing_ns);
}

void set_motion_title(FrontendState* state, WindowLoop* loop) {
  const int gpu_usable = state->gpu_motion.usable;
  SDL_SetWindowTitle(state->window.window, !loop->motion_cpu && gpu_usable ? "Orvane Saga - smooth motion on the GPU"
                                                                           : "Orvane Saga - smooth motion on the CPU");
}

// The menu gets the key first, and true means it has used it up. What is left are the game's own
// keys: Escape only leaves a request in pass, which the menu steps later in one_pass can act on,
// while F6 and F12 act at once.
void key_down(FrontendState* state, WindowLoop* loop, const SDL_KeyboardEvent& key, PassEvents* pass) {
  if (window_menu_key_down(state, loop, key, pass)) return;
  GameThread* game = &state->game;
  const bool menu_open = game->menu_open.load() != 0;
  if (key.scancode == SDL_SCANCODE_ESCAPE && !menu_open) {
    // A repeat from a held key is ignored, so the press that closed the menu does not open it
    // again.
    if (!key.repeat && game->menu_blocked.load() == 0) pass->open_menu = 1;
    return;
  }
  if (key.scancode == SDL_SCANCODE_F6 && !menu_open && !key.repeat) {
    // before_the_frame reads this later in the same pass, so the switch already holds for the next
    // image.
    loop->motion_cpu = !loop->motion_cpu;
    set_motion_title(state, loop);
    return;
  }
  // F12 marks the frame on screen in a recorded session.
  if (key.scancode == SDL_SCANCODE_F12 && !menu_open && !key.repeat && state->recording) {
    // The game thread may be ahead of the picture, so the frame on screen is marked. Before the
    // first one shown is -1, and the game's counter takes its place.
    const long mark = loop->shown >= 0 ? static_cast<long>(loop->shown) : frame_counter(state);
    session_stats_add_mark(&state->recorder.window, mark);
    std::printf("F12: mark on frame %ld\n", mark);
    return;
  }
}

// Empties the queue before anything is done about display, focus or fullscreen; those events only
// set fields in pass. Several of one kind therefore lead to one action, and of several focus
// changes the last one counts.
void handle_events(FrontendState* state, WindowLoop* loop, PassEvents* pass) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_EVENT_QUIT:
        loop->running = 0;
        continue;
      case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
      case SDL_EVENT_DISPLAY_CURRENT_MODE_CHANGED:
        pass->display_change = 1;
        continue;
      case SDL_EVENT_WINDOW_FOCUS_GAINED:
        pass->focus_change = 1;
        continue;
      case SDL_EVENT_WINDOW_FOCUS_LOST:
        pass->focus_change = -1;
        continue;
      default:
        // This leaves only the switch: the event goes on to the key and gamepad tests below, while
        // the cases above go straight to the next event.
        break;
    }
    if (event.type == SDL_EVENT_KEY_DOWN && event.key.scancode == SDL_SCANCODE_RETURN &&
        (event.key.mod & SDL_KMOD_ALT) != 0) {
      // A repeat is swallowed without a toggle, so holding the keys does not flip the mode back
      // and forth and Enter does not reach the menu either.
      if (!event.key.repeat) pass->fullscreen_toggle = 1;
      continue;
    }
    if (input_on_gamepad_event(&event)) continue;
    // Without a game there is no menu to open, so Escape closes the window and every other event
    // that gets here is dropped.
    if (!state->game_loaded) {
      if (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE) loop->running = 0;
      continue;
    }
    if (event.type == SDL_EVENT_KEY_DOWN) {
      key_down(state, loop, event.key, pass);
    } else if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
      window_menu_button_down(state, event.gbutton, pass, loop);
    } else if (event.type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
      window_menu_axis(state, loop, event, pass);
    }
  }
}

void injected_keys(FrontendState* state, WindowLoop* loop) {
  // A negative frame means no mark is wanted. Setting it to -1 after the press makes the mark
  // happen once.
  if (loop->mark_test_frame >= 0 && loop->shown >= loop->mark_test_frame) {
    push_key(state, SDL_SCANCODE_F12);
    loop->mark_test_frame = -1;
  }
  const FrameList& presses = state->options.menu_press;
  const bool menu_open = state->game.menu_open.load() != 0;
  // Each --menu-press entry takes two passes: this one pushes Escape, and the next reports whether
  // the menu opened and closes it again.
  if (loop->menu_press_toggle == 0) {
    // At or past the frame, since the game may run several frames between two passes and an exact
    // match could be missed. The index moves on even if the menu turns out to be blocked.
    if (loop->menu_press_index < presses.count && !menu_open && state->game_loaded &&
        frame_counter(state) >= presses.frames[loop->menu_press_index]) {
      push_key(state, SDL_SCANCODE_ESCAPE);
      ++loop->menu_press_index;
      loop->menu_press_toggle = 1;
    }
  } else {
    // menu_open was read at the top of this pass, after the previous pass had handled the press,
    // so it shows how that press ended.
    std::printf("--menu-press: frame %ld, program %d: menu %s\n", frame_counter(state), game_program_id(),
                menu_open ? "opened" : "blocked");
    if (menu_open) push_key(state, SDL_SCANCODE_ESCAPE);
    loop->menu_press_toggle = 0;
  }
}

void focus_and_display(FrontendState* state, WindowLoop* loop, const PassEvents* pass) {
  GameThread* game = &state->game;
  const StartupOptions& o = state->options;
  SDL_AudioStream* stream = state->sound_stream;
  // Runs that are driven or measured, such as turbo, a frame limit, an input script or the menu
  // test, go on in the background; a pause there would hold them up until someone clicked the
  // window.
  if (pass->focus_change < 0 && state->pause_in_background && state->game_loaded && !loop->focus_pause && !o.turbo &&
      o.frames_limit < 0 && o.input_script == nullptr && o.menu_test_frame < 0) {
    // Remembers that this pause came from losing the focus, so gaining it undoes only such a
    // pause.
    loop->focus_pause = 1;
    game->game_paused.store(1);
    if (stream != nullptr) SDL_PauseAudioStreamDevice(stream);
  } else if (pass->focus_change > 0 && loop->focus_pause) {
    loop->focus_pause = 0;
    // With the menu open the game stays paused, though the sound device resumes.
    if (game->menu_open.load() == 0) {
      // Buttons down at this moment are kept from the game until they are released; game_pass does
      // the masking.
      loop->held_mask = input_read_pad();
      game->game_paused.store(0);
    }
    if (stream != nullptr) SDL_ResumeAudioStreamDevice(stream);
  }
  window_menu_apply_display(state, pass);
  if (pass->fullscreen_toggle) {
    DisplaySettings* d = &state->window.display;
    d->fullscreen = !d->fullscreen;
    display_apply_window_mode(&state->window, 0);
    window_menu_fullscreen_follows(state);
    loop->held_mask = input_read_pad();
    // With the menu open the new mode is not saved here, and without a settings path there is
    // nowhere to save it.
    if (state->settings_path[0] != '\0' && game->menu_open.load() == 0) {
      settings_save(state->settings_path, &state->volumes, state->intro_to_menu, state->pause_in_background,
                    settings_bindings(), d);
    }
  }
  if (pass->display_change) {
    // The modes are listed again before the plan is made, so the plan does not rest on the old
    // display's list.
    display_list_modes(&state->window);
    pacing_plan(&state->window, 0.0f);
  }
}

void stall_test(FrontendState* state, WindowLoop* loop) {
  // Waits until the loop has run for kStallTestAfterNs. Clearing stall_ms at the end makes the
  // stall happen once.
  if (loop->stall_ms <= 0 || now_ns() - loop->start_ns <= kStallTestAfterNs) return;
  std::printf("Window stalled for %d ms (--stall-window).\n", loop->stall_ms);
  // Flushed now, or the line could stay in the buffer until after the stall it announces.
  std::fflush(stdout);
  SDL_AudioStream* stream = state->options.stall_device ? state->sound_stream : nullptr;
  if (stream != nullptr) SDL_PauseAudioStreamDevice(stream);
  SDL_Delay(static_cast<uint32_t>(loop->stall_ms));
  if (stream != nullptr) SDL_ResumeAudioStreamDevice(stream);
  loop->stall_ms = 0;
}

void test_pattern_pass(FrontendState* state, WindowLoop* loop) {
  WindowState* w = &state->window;
  ImageOutput* out = image_output();
  // The pass number places the moving block, so one that jumps or stands still shows lost or
  // repeated images.
  window_test_pattern(loop->pattern, loop->passes);
  SDL_Rect rect{0, 0, kTestPatternWidth, kTestPatternHeight};
  SDL_UpdateTexture(w->frame_texture, &rect, loop->pattern, kTestPatternWidth * static_cast<int>(sizeof(uint32_t)));
  out->dump_menu = 0;
  out->dump_counter = 0;
  present_game_frame(&w->present, w->renderer, w->frame_texture, kTestPatternWidth, kTestPatternHeight, 1,
                     kTestPatternClocks, &w->display);
  output_capture_dump(out, w->renderer);
  output_present(out, w->renderer);
  // one_pass raises passes only after this returns, hence the + 1: with a limit of 10 the loop
  // ends on the pass where passes is 9, the tenth image.
  if (state->options.frames_limit >= 0 && loop->passes + 1 >= state->options.frames_limit) loop->running = 0;
  // The deadline advances from the previous deadline and not from now, so small errors in the
  // sleep do not add up.
  loop->no_game_deadline += kTestPatternPeriodNs;
  const uint64_t now = now_ns();
  if (now > loop->no_game_deadline + kTestPatternLateNs) {
    // Too far behind, for instance after a stall: the schedule restarts here, or the loop would
    // run without sleeping until it had caught up. A smaller delay is caught up by skipping the
    // sleep.
    loop->no_game_deadline = now;
  } else if (loop->no_game_deadline > now) {
    SDL_DelayNS(loop->no_game_deadline - now);
  }
}

// When the game ends by itself the window closes at once. Under a frame limit it stays until the
// last published frame has been shown, so that picture is not lost, but no longer than
// kQuitGraceNs.
void quit_check(FrontendState* state, WindowLoop* loop) {
  if (state->game.game_quit.load() == 0) return;
  if (state->options.frames_limit < 0) {
    loop->running = 0;
    return;
  }
  const uint64_t now = now_ns();
  // Zero means the quit has not been seen yet; the grace time runs from the first pass that sees
  // it.
  if (loop->quit_seen_ns == 0) loop->quit_seen_ns = now;
  // The lock is held just for the copy, as published belongs to the hand-over between the threads.
  SDL_LockMutex(state->handshake.frame_mutex);
  const int64_t counter = state->published.counter;
  SDL_UnlockMutex(state->handshake.frame_mutex);
  if (loop->shown == counter || now - loop->quit_seen_ns > kQuitGraceNs) loop->running = 0;
}

// Steps 13 to 18: the motion choice, the presentation parameters, the
// inline decision, the next present and the present flags.
void before_the_frame(FrontendState* state, WindowLoop* loop) {
  WindowState* w = &state->window;
  GameThread* game = &state->game;
  PrepState* prep = &state->prep;
  const int gpu_usable = state->gpu_motion.usable;
  const bool smooth_possible = w->motion_texture != nullptr && w->display.smooth_motion != 0;
  // The display modes used while the game runs go to the recorded session.
  if (state->recording && game->game_paused.load() == 0 && game->menu_open.load() == 0) {
    int32_t mode = kSessionModeCpuMotion;
    if (!smooth_possible) mode = kSessionModeNoMotion;
    else if (!loop->motion_cpu && gpu_usable) mode = kSessionModeGpuMotion;
    // Modes are added as bits, so a session in which the player switched shows each one it used.
    state->recorder.window.mode_bits.fetch_or(mode, std::memory_order_relaxed);
  }
  game->frame_capture_on.store(w->motion_texture != nullptr && state->frame_log != nullptr ? 1 : 0);
  // Handed over on each pass, so a change made in the options menu reaches the game without a
  // restart.
  game->instant_dialog_flag.store(w->display.instant_dialog);
  game->smooth_fades_flag.store(w->display.smooth_fades);
  const bool cpu_motion = smooth_possible && (loop->motion_cpu || !gpu_usable);
  // The preparation is also switched off when smooth motion runs on the CPU, because the
  // in-between images are then drawn by this thread.
  prep->prep_enabled.store(state->options.prep_inline || cpu_motion ? 0 : 1);

  PresentationParams params{};
  params.display = w->display;
  SDL_GetCurrentRenderOutputSize(w->renderer, &params.output_width, &params.output_height);
  params.frame_capture_on = game->frame_capture_on.load();
  params.gpu_path = gpu_usable && !loop->motion_cpu;
  params.gpu_motion_usable = gpu_usable;
  params.has_assembled_texture = w->assembled_texture != nullptr;
  params.has_hud_texture = w->hud_texture != nullptr;
  params.has_composition_texture = w->composition_texture != nullptr;
  // The block is built first and copied under the lock in one go, so a reader holding the lock
  // does not see a mix of old and new values.
  SDL_LockMutex(prep->slot_mutex);
  prep->params = params;
  SDL_UnlockMutex(prep->slot_mutex);

  loop->prep_inline = prep->prep_enabled.load() == 0 || prep->hold;

  // Compositor re-planning.
  ImageOutput* out = image_output();
  double period = 0.0;
  const uint64_t vblank = pacing_query_compositor(w, &period);
  const uint64_t now = now_ns();
  float measured = 0.0f;
  if (pacing_track_compositor(&w->compositor, now, period, w->measured_hz, &measured,
                              state->handshake.pace_log ? stdout : nullptr, frame_counter(state))) {
    pacing_plan(w, measured);
  }
  // Without vsync, smooth motion is part of what the plan depends on, so a value that differs from
  // the kept copy calls for a new plan.
  if (!w->vsync_active && w->display.smooth_motion != w->smooth_motion_copy) pacing_plan(w, 0.0f);

  // The next present.
  loop->pass_ns = now_ns();
  PacingClock* clock = &w->pacing;
  pacing_advance_pass(clock, loop->pass_ns, w->vsync_active ? vblank : 0, loop->shown);
  // Counts only passes that need a newer frame and still have time before the deadline. The second
  // test also keeps the unsigned subtraction below from wrapping to a huge number.
  if (state->options.frame_timing && pacing_needed_frame(clock->game_position) > loop->shown &&
      clock->last_deadline > loop->pass_ns) {
    const uint64_t ms = (clock->last_deadline - loop->pass_ns) / kNsPerMs;
    // The last bucket takes everything beyond the range; whole milliseconds are cut and not
    // rounded, so 5.7 ms counts under 5.
    ++out->deadline_histogram[ms >= kDeadlineBuckets ? kDeadlineBuckets - 1 : ms];
    const int32_t advanced = clock->advanced < 0 ? 0 : clock->advanced;
    ++out->advanced_histogram[advanced >= kAdvancedBuckets ? kAdvancedBuckets - 1 : advanced];
  }
  // The present flags.
  out->new_frame = 0;
  clock->new_frame = 0;
  out->timed_request = state->options.turbo ? 0 : 1;
  out->planned_present_ns = clock->planned_present;
  out->draw_start_ns = loop->pass_ns;
}

// GPU smooth motion's integer factors: the output rectangle's with the Sharp
// filter once the output size is known, else 4 and 4.
void gpu_factors(WindowState* w, int width, int height, int clocks_per_pixel, int32_t* a, int32_t* b) {
  *a = *b = 4;
  int win_w = 0, win_h = 0;
  // Every early return leaves 4 and 4 in place, so the caller gets usable factors even while the
  // window has no size.
  if (w->display.filter != 0 || !SDL_GetCurrentRenderOutputSize(w->renderer, &win_w, &win_h)) return;
  if (win_w <= 0 || win_h <= 0 || width <= 0 || height <= 0) return;
  OutputRect rect{};
  int fx = 1, fy = 1;
  output_rect(win_w, win_h, width, height, clocks_per_pixel, &w->display, &rect, &fx, &fy);
  *a = fx;
  *b = fy;
}

// The in-between image on the GPU path, drawn and presented; false when a
// step refused (or the view fades without a layout) and the CPU path must
// draw instead.
bool draw_gpu_motion(FrontendState* state, WindowLoop* loop, FrameSlot* slot) {
  WindowState* w = &state->window;
  GpuMotion* g = &state->gpu_motion;
  const FrameSnapshot* s = &slot->snapshot;
  // All three are needed: the texture for the assembled image, the one for the composition, and a
  // composition uploaded for this frame, which crop_scale above 0 stands for.
  const bool layout = w->assembled_texture != nullptr && w->composition_texture != nullptr && loop->crop_scale > 0;
  if (!layout && slot->view.fade != 0) return false;
  const uint64_t start = now_ns();
  motion_compute_params(&slot->tracker, s, loop->fraction, &g->params);
  int32_t a = 4, b = 4;
  const ViewLayout& v = loop->crop_layout;
  if (layout && v.out_width > 0 && v.out_height > 0) {
    gpu_factors(w, v.out_width, v.out_height, loop->frame_cpp, &a, &b);
  } else if (!layout) {
    gpu_factors(w, s->width, s->height, loop->frame_cpp, &a, &b);
  }
  // The playfield comes first, then the overlays on it, then the layout over both. Nothing has
  // been presented when a step refuses, so the CPU path can still draw this pass.
  if (!motion_gpu_assemble(g, s, a, b)) return false;
  enh_place_overlays(&slot->enhancements, s, &g->params, g->overlay_x, g->overlay_y);
  motion_gpu_draw_overlays(g, &slot->enhancements, a, b);
  ImageOutput* out = image_output();
  if (layout) {
    SDL_Texture* laid_out = motion_gpu_apply_layout(g, &v, w->composition_texture, loop->crop_scale, a, b);
    if (laid_out == nullptr) return false;
    // Counted after the last step that can refuse; otherwise an image handed to the CPU path would
    // be counted twice.
    ++state->motion_images;
    state->motion_image_ns += now_ns() - start;
    if (loop->new_frame) ++out->cropped_images;
    output_draw_image(out, w, laid_out, v.out_width, v.out_height, a, b, loop->frame_cpp, nullptr, 0, &v);
    return true;
  }
  ++state->motion_images;
  state->motion_image_ns += now_ns() - start;
  if (out->frame_timing) pacing_sample_gpu_time(w->renderer, 1);
  present_supersampled_frame(&w->present, w->renderer, g->assembled, s->width, s->height, a, b, loop->frame_cpp,
                             &w->display);
  // The dump has to read the picture before it is presented, since SDL does not promise that the
  // back buffer keeps it afterwards.
  output_capture_dump(out, w->renderer);
  output_present(out, w->renderer);
  return true;
}

// The in-between image of the shown frame at the pass's fraction, drawn and
// presented: on the GPU when its path is chosen and can assemble, else at 4x
// by the window's renderer, with a layout composed into the assembled-image
// texture and drawn with it, else faded and drawn whole. False when smooth
// motion is not drawn in this pass.
bool draw_smooth_motion(FrontendState* state, WindowLoop* loop) {
  WindowState* w = &state->window;
  PrepState* prep = &state->prep;
  ImageOutput* out = image_output();
  RenderContext* ctx = &state->window_render;
  if (w->motion_texture == nullptr || !w->display.smooth_motion || ctx->out == nullptr) return false;
  // Under the menu the picture is frozen, and a fast-forward leaves no steady pair of frames to
  // draw between.
  if (state->game.menu_open.load() != 0 || state->game.fast_forwarding.load() != 0) return false;
  if (loop->menu_drawn || loop->draw_slot < 0) return false;
  FrameSlot* slot = prep->slots[loop->draw_slot];
  const FrameSnapshot* s = &slot->snapshot;
  // The slot must still hold the snapshot of the very frame on screen, at the size the loop
  // remembers. Otherwise the in-between image would be made from another frame's data, and the
  // plain path draws instead.
  if (s->frame < 0 || s->frame != slot->frame || slot->frame != loop->shown || s->width != loop->frame_width ||
      s->height != loop->frame_height) {
    return false;
  }
  if (state->gpu_motion.usable && !loop->motion_cpu && draw_gpu_motion(state, loop, slot)) return true;
  const uint64_t start = now_ns();
  SDL_LockMutex(prep->prep_mutex);
  // The hero carries his art in between too, as in the prepared frame.
  ctx->equipment = slot->equipment_drawn ? &state->window_equipment : nullptr;
  uint32_t* image = motion_render_image(&slot->tracker, ctx, s, loop->fraction);
  ctx->equipment = nullptr;
  enh_blend_motion_image(&slot->enhancements, &slot->tracker, s, loop->fraction, image);
  SDL_UnlockMutex(prep->prep_mutex);
  ViewLayout layout{};
  // A scale above 0 means a layout was composed into loop->assembled; 0 means there is none, and
  // the image itself is used whole.
  const int scale = output_motion_image(image, s->width, s->height, &slot->view, w->display.crop,
                                        w->display.hud_background, w->assembled_texture != nullptr, loop->assembled,
                                        &layout);
  if (scale > 0 && output_copy_rows(w->assembled_texture, loop->assembled, layout.out_width * scale,
                                    layout.out_height * scale) == 0) {
    ++state->motion_images;
    state->motion_image_ns += now_ns() - start;
    // The texture now holds this image: a plain pass after it draws it too.
    loop->composition_scale = scale;
    loop->layout = layout;
    if (loop->new_frame) ++out->cropped_images;
    output_draw_image(out, w, w->assembled_texture, layout.out_width, layout.out_height, scale, 0, loop->frame_cpp,
                      nullptr, 0, &layout);
    return true;
  }
  if (scale > 0) return false;  // not uploaded: the plain path draws the slot
  // The upload covers the enlarged frame: at 4x, 256 by 224 becomes 1,024 by 896 pixels.
  const SDL_Rect rect{0, 0, s->width * kMotionScale, s->height * kMotionScale};
  SDL_UpdateTexture(w->motion_texture, &rect, image, rect.w * static_cast<int>(sizeof(uint32_t)));
  ++state->motion_images;
  state->motion_image_ns += now_ns() - start;
  if (out->frame_timing) pacing_sample_gpu_time(w->renderer, 1);
  present_game_frame(&w->present, w->renderer, w->motion_texture, s->width, s->height, kMotionScale, loop->frame_cpp,
                     &w->display);
  output_capture_dump(out, w->renderer);
  output_present(out, w->renderer);
  return true;
}

void draw_and_present(FrontendState* state, WindowLoop* loop) {
  WindowState* w = &state->window;
  ImageOutput* out = image_output();
  PrepState* prep = &state->prep;
  out->dump_menu = state->game.menu_open.load() != 0;
  // A dump is named after the frame it shows: with the prep thread a newer
  // frame may already be published while an older one is drawn. Under the
  // menu that is the frozen frame the menu was drawn over.
  out->dump_counter = static_cast<int32_t>(loop->menu_drawn ? loop->menu_frame : loop->shown);
  out->new_frame = loop->new_frame;
  w->pacing.new_frame = loop->new_frame;
  // Textures are filled only when the frame changes. Later passes on the same frame draw what they
  // hold, with the sizes and layouts kept in loop.
  if (loop->new_frame && loop->draw_slot >= 0) {
    const FrameSlot* slot = prep->slots[loop->draw_slot];
    // Under the menu the textures already hold the picture it was drawn over.
    if (!loop->menu_drawn) {
      SDL_Rect rect{0, 0, slot->width, slot->height};
      SDL_UpdateTexture(w->frame_texture, &rect, slot->display_image,
                        slot->width * static_cast<int>(sizeof(uint32_t)));
      // With a layout the assembled image is drawn; the HUD strip is never
      // used (layouts draw the HUD into the image).
      loop->composition_scale = 0;
      if (slot->composition_scale > 0 && w->assembled_texture != nullptr) {
        const int s = slot->composition_scale;
        if (output_copy_rows(w->assembled_texture, slot->assembled_image, slot->layout.out_width * s,
                             slot->layout.out_height * s) == 0) {
          loop->composition_scale = s;
          loop->layout = slot->layout;
        }
      }
    }
    // The crop composition goes over GPU smooth motion's moving playfield;
    // the layers are uploaded once for the frame.
    loop->crop_scale = 0;
    if (!loop->menu_drawn && slot->crop_scale > 0 && w->composition_texture != nullptr) {
      const int s = slot->crop_scale;
      if (output_copy_rows(w->composition_texture, slot->crop_image, slot->crop_layout.out_width * s,
                           slot->crop_layout.out_height * s) == 0) {
        loop->crop_scale = s;
        loop->crop_layout = slot->crop_layout;
      }
    }
    if (slot->gpu_layers_built) motion_gpu_upload(&state->gpu_motion, &slot->gpu_layers);
    loop->frame_width = slot->width;
    loop->frame_height = slot->height;
    loop->frame_cpp = slot->clocks_per_pixel;
    // Measured from the start of the pass, so the time spent in frame_choice_pass is in it as well
    // as the uploads.
    timing_stat_add(&out->upload, now_ns() - loop->pass_ns);
  }
  // No frame has arrived yet: the window is cleared to black but still presented, so the present
  // hook and the pacing go on running.
  if (loop->frame_width <= 0 || loop->frame_height <= 0) {
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    output_present(out, w->renderer);
    return;
  }
  // Smooth motion, on the GPU or the CPU, with the enemy HP bars and reward
  // popups.
  if (draw_smooth_motion(state, loop)) return;
  // The plain path: the assembled image with its layout (and the menu on its
  // overlay when it was drawn over a layout), else the frame texture as it
  // is. Each picture composed under the menu counts; otherwise each new frame.
  if (loop->composition_scale > 0) {
    // The menu is handed on only when it was drawn for this picture; a null texture goes with 0
    // lines.
    SDL_Texture* menu = loop->menu_drawn ? w->menu_texture : nullptr;
    if (loop->menu_drawn || loop->new_frame) ++out->cropped_images;
    if (loop->menu_drawn) ++out->cropped_with_menu;
    output_draw_image(out, w, w->assembled_texture, loop->layout.out_width, loop->layout.out_height,
                      loop->composition_scale, 0, loop->frame_cpp, menu, menu != nullptr ? loop->menu_lines : 0,
                      &loop->layout);
    return;
  }
  output_draw_image(out, w, w->frame_texture, loop->frame_width, loop->frame_height, 1, 0, loop->frame_cpp, nullptr,
                    0, nullptr);
}

// Runs after the present and measures how long the previous frame stayed on screen, which is known
// only when the next new one replaces it.
void frame_timing(FrontendState* state, WindowLoop* loop) {
  if (!state->options.frame_timing) return;
  FrameTiming* t = &loop->timing;
  PacingHistogram* h = &image_output()->on_screen;
  // A fast-forward shows no frames: the time since the last one says nothing.
  if (state->game.fast_forwarding.load() != 0) t->last_new_ns = 0;
  ++t->presents;
  ++t->presents_since;
  if (!loop->new_frame) return;
  const uint64_t now = now_ns();
  // The first frames are left out because start-up disturbs their timing, and so is the first one
  // after a fast-forward.
  if (t->new_frames >= kTimingSkipFrames && t->last_new_ns != 0) {
    const double ms = static_cast<double>(now - t->last_new_ns) / 1e6;
    // This present is already counted, and the count was zeroed when the previous frame appeared.
    // A frame shown by one present and repeated by one more therefore gives 2.
    const int32_t r = t->presents_since;
    const long rounded = std::lround(ms);
    ++h->ms[rounded >= kPacingMsBuckets - 1 ? kPacingMsBuckets - 1 : rounded];
    ++h->refreshes[r >= kPacingRefreshBuckets - 1 ? kPacingRefreshBuckets - 1 : r];
    ++h->frames;
    h->sum_ms += ms;
    const int32_t n = state->window.frames_per_refresh;
    // With a whole number of refreshes per frame the count must match exactly. Otherwise the time
    // decides: 14.7 to 18.6 ms is on schedule, 19 ms is off.
    const bool off = n > 0 ? r != n : std::fabs(ms - kExpectedFrameMs) > kOffScheduleMs;
    if (off) {
      ++h->off;
      // Only the printing is limited; the histogram's count of late or early frames goes on.
      if (h->off <= kTimingPrintMax || loop->timing_all) {
        std::printf("  [game frame %ld] stayed %d refresh(es), %.1f ms\n", frame_counter(state), r, ms);
      }
    }
  }
  ++t->new_frames;
  t->last_new_ns = now;
  t->presents_since = 0;
}

void game_pass(FrontendState* state, WindowLoop* loop) {
  // This may end the loop, but the pass still runs to its end and presents once more.
  quit_check(state, loop);
  const uint8_t pad = input_read_pad();
  // The mask can only lose bits. With mask and pad both 5 the game sees 0; when bit 0 is released
  // the mask becomes 4, and pressing it again gives pad 5, of which the game gets 1.
  loop->held_mask &= pad;
  state->game.pad_buttons.store(pad & ~loop->held_mask);
  before_the_frame(state, loop);
  // Must come after before_the_frame, which sets the clock and the inline decision, and before the
  // drawing, which needs the chosen slot.
  frame_choice_pass(state, loop);
  // The title is changed once, because the error stays set and each later pass would change it
  // again.
  if (state->game.game_error.load() != 0 && !loop->title_divergence) {
    SDL_SetWindowTitle(state->window.window, "hollowmere - DIVERGENCE (see the terminal)");
    loop->title_divergence = 1;
  }
  draw_and_present(state, loop);
  // The request covers this pass's drawing alone, so a present made elsewhere is not counted as a
  // timed image.
  image_output()->timed_request = 0;
  frame_timing(state, loop);
  if (state->recording) {
    const WindowState* w = &state->window;
    session_stats_update(&state->recorder.window, &w->pacing, w->replan_count, w->pacing_switches);
  }
}

void one_pass(FrontendState* state, WindowLoop* loop) {
  // Pump.
  const uint64_t before = now_ns();
  // Pumped apart from the polling below so that its own time can be measured. A slow one is noted
  // among the sound events with its milliseconds: 23.8 ms becomes "events23".
  SDL_PumpEvents();
  const uint64_t pumped = now_ns() - before;
  if (pumped > kPumpNoteNs) {
    char note[32];
    std::snprintf(note, sizeof(note), "events%u", static_cast<unsigned>(pumped / kNsPerMs));
    pacing_events_add(&state->game.sound.events, note, frame_counter(state));
  }
  // Before the polling, so a key pushed here is handled in this same pass.
  injected_keys(state, loop);
  // A new, empty set for each pass: a request that is not acted on now does not linger into the
  // next one.
  PassEvents pass{};
  loop->gamepad_event = 0;
  handle_events(state, loop, &pass);
  // --menu-test; the options menu's keep countdown, opening and results;
  // then focus and display.
  window_menu_test(state, loop, &pass);
  window_menu_steps(state, loop, &pass);
  focus_and_display(state, loop, &pass);
  stall_test(state, loop);
  if (!state->game_loaded) {
    test_pattern_pass(state, loop);
  } else {
    game_pass(state, loop);
  }
  ++loop->passes;
}

}  // namespace

void window_test_pattern(uint32_t* pixels, int64_t pass) {
  // The width must be a multiple of 8, or the last columns would index past the eight colours: at
  // 260 a bar is 32 wide and column 256 gives 8.
  const int bar = kTestPatternWidth / 8;
  for (int y = 0; y < kTestPatternHeight; ++y) {
    for (int x = 0; x < kTestPatternWidth; ++x) pixels[y * kTestPatternWidth + x] = kTestPatternBars[x / bar];
  }
  // The block moves one pixel a pass and wraps: pass 230 puts its left edge at column 6.
  const int left = static_cast<int>(pass % kTestPatternTravel);
  for (int y = kTestPatternBlockTop; y < kTestPatternBlockTop + kTestPatternBlock; ++y) {
    for (int x = left; x < left + kTestPatternBlock; ++x) pixels[y * kTestPatternWidth + x] = kTestPatternGrey;
  }
}

void window_loop(FrontendState* state) {
  // Kept on the heap and not on the thread's stack, and freed when this function returns. The
  // parentheses value-initialise it; the lines below set what must start at something else.
  std::unique_ptr<WindowLoop> owned(new WindowLoop());
  WindowLoop* loop = owned.get();
  const uint64_t start = now_ns();
  loop->running = 1;
  // No frame yet. It cannot be 0, which is a valid frame number and would make the first frame
  // look as if it had already been shown.
  loop->shown = -1;
  loop->start_ns = loop->last_signal_ns = loop->no_game_deadline = start;
  loop->mark_test_frame = state->options.mark_test_frame;
  loop->stall_ms = state->options.stall_ms;
  loop->motion_cpu = state->options.motion_cpu;
  loop->timing_all = env_is_set("VUD_TIMING_ALL") ? 1 : 0;
  loop->draw_slot = -1;
  output_init(image_output(), state->options.screen_dump_folder, state->options.screen_dump_first,
              state->options.screen_dump_count);
  ImageOutput* out = image_output();
  // Set before the first pass so that no present goes unrecorded. The context points into *state
  // and stays set after the loop, so state must outlive any later present through this output.
  out->present_hook = record_present;
  out->present_ctx = &state->window;
  out->frame_timing = state->options.frame_timing;
  while (loop->running) one_pass(state, loop);
  // Without a game the shutdown's "Window closed after" counts the passes.
  if (state->game_thread == nullptr) state->game.frame_counter.store(static_cast<int32_t>(loop->passes));
}
