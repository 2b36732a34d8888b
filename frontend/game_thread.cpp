// The "game" thread's loop: pacing, one console frame per pass, sound and
// publication.
#include "frontend/game_thread.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "console/console.h"
#include "console/console_step.h"
#include "console/frame_audio.h"
#include "console/lockstep.h"
#include "console/vdc_frame_log.h"
#include "frontend/session_log.h"
#include "frontend/session_recorder.h"
#include "frontend/input.h"
#include "frontend/menufont.h"
#include "game/game_program.h"
#include "game/game_program_id.h"
#include "game/instant_dialog.h"
#include "game/intro_stage.h"

namespace {

// Runs the emulated console in step with real time, one frame per loop pass. The loop merges the
// menu's audio, waits until a frame is due, runs it and keeps its timing for the next pass. The
// wait has three clocks: the window's semaphore, the fill of the sound queue while the window
// stalls, and a private timer. Within a frame the input is settled first, then the console steps,
// and sound and picture go out last unless the intro is being fast-forwarded. Atomics and
// frame_mutex carry what the window thread shares, and frame_counter dates every script entry,
// recording and log line.
constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kCatchUpLimitNs = 100 * kNsPerMs;
constexpr uint64_t kSlowFrameNs = 50 * kNsPerMs;
constexpr uint64_t kPaceLogFrameNs = 10 * kNsPerMs;
constexpr int32_t kStallEventEvery = 600;
constexpr int32_t kLockstepLineEvery = 600;
constexpr int32_t kMenuFontEvery = 30;
// The intro skip gives up after this many frames, about 67 seconds of console time at 16.65 ms
// each.
constexpr int32_t kIntroSkipFrames = 4000;

// Console time derived from the frame count, not wall time, so turbo runs and pauses do not shift
// the stamps.
double log_seconds(int32_t frame_counter) { return frame_counter / kLogFramesPerSecond; }

// No stream counts as an empty queue.
int32_t queued_bytes(SDL_AudioStream* stream) { return stream != nullptr ? SDL_GetAudioStreamQueued(stream) : 0; }

void add_event(GameThread* game, const char* name) {
  pacing_events_add(&game->sound.events, name, game->frame_counter.load(std::memory_order_relaxed));
}

// Takes one pending window signal without blocking. A signal means the window thread is alive
// again, so device mode ends, and the signal is counted in taken just as the blocking wait counts
// it.
bool take_signal_now(GameThread* game) {
  if (!SDL_TryWaitSemaphore(game->handshake->pacing_semaphore)) return false;
  game->device_mode = 0;
  game->handshake->taken.fetch_add(1);
  return true;
}

// Advances the deadline by exactly one period instead of measuring from now, so oversleeping does
// not add up. A thread 50 ms late skips the sleep and runs frames back to back until it has caught
// up; beyond 100 ms the backlog is dropped.
void own_timer_wait(GameThread* game) {
  game->own_deadline_ns += kFramePeriodNs;
  uint64_t now = SDL_GetTicksNS();
  // The comparison must come first: the times are unsigned, and the subtraction below is
  // meaningful only once now has reached the deadline.
  if (game->own_deadline_ns > now) {
    SDL_DelayPrecise(game->own_deadline_ns - now);
  } else if (now - game->own_deadline_ns > kCatchUpLimitNs) {
    // After a long stop, start again from now rather than in a burst.
    game->own_deadline_ns = now;
  }
}

// Waits until a frame is due. False when this pass runs no frame.
bool wait_for_frame(GameThread* game) {
  FrameHandshake* h = game->handshake;
  SDL_AudioStream* stream = h->sound_stream;
  // Neither mode waits. Moving the deadline along with them lets normal pacing resume from the
  // present, with no backlog to make up.
  if (game->intro.fast_forward || game->run.turbo) {
    game->own_deadline_ns = SDL_GetTicksNS();
    return true;
  }
  const bool window_paces = h->window_paces.load() != 0;
  // Device mode stands in for a stalled window, so it has no meaning once the window does not set
  // the pace.
  if (game->device_mode && !window_paces) game->device_mode = 0;
  if (window_paces && !game->device_mode) {
    if (SDL_WaitSemaphoreTimeout(h->pacing_semaphore, kPacingWaitMs)) {
      // The signal came but too much sound is still queued: the game is ahead of the device. It
      // holds this frame until the queue drains, for 33 ms at most, so a device that stops
      // consuming cannot block it; a quit also ends the wait.
      if (stream != nullptr && queued_bytes(stream) > kQueueWaitBytes) {
        ++game->sound.stats.waited;
        uint64_t first = SDL_GetTicksNS();
        while (queued_bytes(stream) > kQueueWaitBytes && game->game_quit.load() == 0 &&
               SDL_GetTicksNS() - first < kQueueWaitMaxMs * kNsPerMs) {
          SDL_Delay(1);
        }
      }
      h->taken.fetch_add(1);
      return true;
    }
    // The window thread stalls: the sound device paces the game meanwhile.
    game->device_mode = 1;
    ++game->stall_count;
    ++game->sound.stats.window_stalls;
    const int32_t frame = game->frame_counter.load(std::memory_order_relaxed);
    // Logs the first stall, and later ones only when they begin on a frame divisible by 600, which
    // keeps repeated stalls from flooding the event list.
    if (game->stall_count == 1 || frame % kStallEventEvery == 0) add_event(game, "window");
    game->own_deadline_ns = SDL_GetTicksNS();
    if (game->run.audio_log) {
      std::printf("[%.1f s] window stalled: pacing by the sound device\n", log_seconds(frame));
    }
    // With enough sound already queued this pass runs no frame. The main loop then comes back, and
    // the device-mode branch below does the waiting.
    return !(stream != nullptr && queued_bytes(stream) > kQueueTargetBytes);
  }
  if (window_paces && game->device_mode) {
    // Without a sound device there is no queue to follow, so the timer paces. A signal found here
    // switches back to window pacing from the next pass on.
    if (stream == nullptr) {
      take_signal_now(game);
      own_timer_wait(game);
      return true;
    }
    // The latest start for this frame, counted from the previous one: normally about three frame
    // periods, 49.95 ms. If the queue was still too full at the last timeout, one period is used
    // instead, so a stuck device slows the game only once and not on every frame.
    const uint64_t deadline = game->previous_start_ns + (game->queue_high ? kFramePeriodNs : kDeviceWaitLongNs);
    for (;;) {
      if (game->game_quit.load() != 0 || queued_bytes(stream) <= kQueueTargetBytes) break;
      // A returning window takes over at once, even with the queue still above its target.
      if (take_signal_now(game)) return true;
      uint64_t now = SDL_GetTicksNS();
      if (now >= deadline) {
        // Logged only on the change to a high queue, not on each timeout that follows.
        if (!game->queue_high) add_event(game, "device");
        game->queue_high = queued_bytes(stream) > kQueueTargetBytes;
        break;
      }
      uint64_t left = deadline - now;
      // Sleeps in slices of 1 ms at most, so a quit, a signal or a drained queue is noticed
      // promptly.
      SDL_DelayNS(left < kNsPerMs ? left : kNsPerMs);
    }
    // The device is consuming again, so the next wait may use the long deadline.
    if (queued_bytes(stream) <= kQueueTargetBytes) game->queue_high = 0;
    take_signal_now(game);
    return true;
  }
  own_timer_wait(game);
  return true;
}

// Without an input script: a fresh press of I or RUN (or the next
// --skip-at frame) starts the fast-forward; the pressed bits stay held back
// from the game until released, so the same press does not also act in it.
void intro_skip_buttons(GameThread* game, uint8_t pad) {
  IntroSkipState* intro = &game->intro;
  const int32_t frame = game->frame_counter.load(std::memory_order_relaxed);
  const uint8_t skip_bits = kPadI | kPadRun;
  // Only a press that was not there on the previous frame counts; a button held down triggers
  // once.
  bool skip = (pad & skip_bits & ~intro->previous_buttons) != 0;
  // Uses up at most one --skip-at entry per frame, even if several are due.
  if (intro->skip_index < intro->skip_at.count && frame >= intro->skip_at.frames[intro->skip_index]) {
    ++intro->skip_index;
    skip = true;
  }
  intro->previous_buttons = pad;
  if (intro->straight_to_menu) {
    if (skip && !intro->fast_forward) {
      intro->fast_forward = 1;
      game->fast_forwarding.store(1);
      std::printf("Fast forward: from frame %ld", static_cast<long>(frame));
    }
    intro->held_mask |= pad & skip_bits;
  }
  intro->held_mask &= pad;
  Console* c = game->console;
  uint8_t forced = 0;
  // Presses RUN for the player once the last frame left stage 3 or later, the intro program is
  // running and its memory shows it ready. The press lasts as long as these conditions hold.
  if (intro->straight_to_menu && intro->intro_to_menu && intro->last_intro_stage >= 3 &&
      game_program_id() == kGameProgramIntro &&
      game_ram_tests_hold(c->work_ram, kGameIntroRunReady, std::size(kGameIntroRunReady))) {
    forced = kPadRun;
  }
  // forced_run only remembers the last state, so that changes alone are printed.
  if (forced != intro->forced_run) {
    std::printf("Straight to menu: RUN %s on frame %ld\n", forced ? "pressed" : "released", static_cast<long>(frame));
    intro->forced_run = forced;
  }
  // The forced RUN is added after the mask, so a held-back RUN cannot cancel it.
  c->joy_buttons = static_cast<uint8_t>((pad & ~intro->held_mask) | forced);
}

// Returns true when this frame is fast-forwarded (no sound, no publication).
bool intro_skip_after_frame(GameThread* game) {
  // Two styles of skip share this code. With intro_to_menu the fast-forward runs through every
  // screen up to stage 4; without it each stage change stops it, a new press starts it again, and
  // stage 3 ends the skip.
  IntroSkipState* intro = &game->intro;
  if (intro->straight_to_menu) {
    const int32_t frame = game->frame_counter.load(std::memory_order_relaxed);
    const bool stage_changed = IntroStage != intro->last_intro_stage;
    intro->last_intro_stage = IntroStage;
    ++intro->frames_counted;
    const int32_t final_stage = intro->intro_to_menu ? 4 : 3;
    bool ended = false;
    if (IntroStage >= final_stage || intro->frames_counted >= kIntroSkipFrames) {
      // Once this is cleared, later frames leave the skip state alone and the function just
      // returns false.
      intro->straight_to_menu = 0;
      ended = true;
    }
    bool stopped = false;
    if (intro->intro_to_menu) {
      if (ended && intro->fast_forward) {
        intro->fast_forward = 0;
        stopped = true;
        std::printf("Straight to menu: stopped on frame %ld, %.2f s after the 1st frame.\n", static_cast<long>(frame),
                    static_cast<double>(SDL_GetTicksNS() - game->first_frame_ns) / 1e9);
      }
    } else if (intro->fast_forward && (stage_changed || ended)) {
      intro->fast_forward = 0;
      stopped = true;
      std::printf(" to frame %ld (next screen).\n", static_cast<long>(frame));
    }
    game->fast_forwarding.store(intro->fast_forward);
    // The fast-forward left nothing worth hearing in the queue.
    if (stopped && game->handshake->sound_stream != nullptr) sound_queue_restart(game->handshake->sound_stream);
  }
  // Read after the updates above: the frame that ends the fast-forward is itself heard and
  // published.
  return intro->fast_forward != 0;
}

// The script's changes that are due: the last one walked is the pad.
void script_buttons(GameThread* game) {
  SessionLog* script = game->input_script;
  const int32_t frame = game->frame_counter.load(std::memory_order_relaxed);
  // Several changes due on one frame collapse into the last. With none due, joy_buttons keeps its
  // value from earlier frames.
  while (script->cursor < script->count && script->frames[script->cursor] <= frame) {
    game->console->joy_buttons = script->buttons[script->cursor];
    ++script->cursor;
  }
}

// Stores changes only. It runs after the pad byte is final, so hidden buttons and the forced RUN
// are recorded as the game saw them and a replay needs no intro skip.
void record_buttons(GameThread* game) {
  SessionRecorder* recorder = game->recorder;
  const uint8_t buttons = game->console->joy_buttons;
  if (buttons == session_last_buttons(&recorder->log)) return;
  const int32_t frame = game->frame_counter.load(std::memory_order_relaxed);
  if (session_add_change(&recorder->log, frame, buttons) != 0) session_note_no_memory(recorder, frame);
}

// The instant-dialog state: from the script's due "dialog" events, else the
// live setting; a change is recorded as a "dialog" event.
void update_dialog_state(GameThread* game) {
  const int32_t frame = game->frame_counter.load(std::memory_order_relaxed);
  if (game->input_script != nullptr) {
    SessionLog* script = game->input_script;
    // Stops at the first event of a later frame, so events must be in frame order. The scan
    // restarts from the beginning each frame; the consumed mark keeps an old event from being
    // applied again.
    for (int32_t i = 0; i < script->event_count && script->events[i].frame <= frame; ++i) {
      SessionEvent* event = &script->events[i];
      if (event->consumed || std::strcmp(event->name, "dialog") != 0) continue;
      event->consumed = 1;
      if (event->value_count >= 1) game->dialog_state = event->values[0];
    }
  } else {
    game->dialog_state = game->instant_dialog_flag.load(std::memory_order_relaxed);
  }
  if (game->recorder != nullptr && game->dialog_state != game->dialog_recorded) {
    const int32_t on = game->dialog_state != 0 ? 1 : 0;
    if (session_add_event(&game->recorder->log, "dialog", frame, &on, 1) != 0) {
      session_note_no_memory(game->recorder, frame);
    }
    // Updated even when the event could not be stored, so a lack of memory is noted once per
    // change, not on every frame.
    game->dialog_recorded = game->dialog_state;
  }
}

// The game's own font from video memory, kept once it matches the supported
// game's; until then a later frame tries again.
void copy_menu_font(GameThread* game) {
  uint8_t block[kMenuFontBytes];
  menufont_block_from_vram(game->console->vdc.vram, block);
  if (!menufont_accept(block)) return;
  // Cleared before the save, so a file that cannot be written is not tried again.
  game->menu_font_pending = 0;
  if (game->menu_font_path != nullptr && menufont_save(game->menu_font_path) == 0) {
    std::printf("Menu font copied from the game to %s.\n", game->menu_font_path);
  }
}

// Brings the steps run by the menu's audio copy back into the main console. The reference console
// repeats them, or the next lockstep check would compare two different states. The recorded pair
// {n, samples} is what replay_menu_events reads back.
void merge_menu_copy(GameThread* game) {
  ShadowMachine* shadow = menuaudio_menu_shadow();
  const int32_t samples = static_cast<int32_t>(shadow->samples_per_step);
  const int n = menuaudio_merge_shadow(shadow, game->console);
  if (n <= 0) return;
  if (game->run.lockstep && game->reference != nullptr) menuaudio_replay(game->reference, n, samples);
  if (game->recorder != nullptr) {
    const int32_t values[2] = {n, samples};
    const int32_t frame = game->frame_counter.load(std::memory_order_relaxed);
    if (session_add_event(&game->recorder->log, "menu", frame, values, 2) != 0) {
      session_note_no_memory(game->recorder, frame);
    }
  }
}

// The script's due "menu" events: the recorded pause repeated on the console
// (and on the reference console under lockstep).
void replay_menu_events(GameThread* game) {
  SessionLog* script = game->input_script;
  const int32_t frame = game->frame_counter.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < script->event_count && script->events[i].frame <= frame; ++i) {
    SessionEvent* event = &script->events[i];
    if (event->consumed || std::strcmp(event->name, "menu") != 0) continue;
    event->consumed = 1;
    // A replay needs both the step count and the samples per step; an event without them is used
    // up and ignored.
    if (event->value_count < 2) continue;
    menuaudio_replay(game->console, event->values[0], event->values[1]);
    if (game->run.lockstep && game->reference != nullptr) {
      menuaudio_replay(game->reference, event->values[0], event->values[1]);
    }
  }
}

void write_lockstep_report(const LockstepState* lockstep) {
  std::printf("\n%s\n", lockstep->text);
  if (lockstep->text[0] == '\0') return;
  FILE* file = std::fopen(kLockstepReportFile, "w");
  if (file == nullptr) return;
  bool written = std::fputs(lockstep->text, file) >= 0;
  // Buffered text may reach the disk only on closing, so a failed close counts as a failed write.
  if (std::fclose(file) != 0) written = false;
  if (written) std::printf("Report written to %s\n", kLockstepReportFile);
}

}  // namespace

// Destroys and rebuilds the object in place, because its atomics rule out plain assignment. The
// record must therefore already be a constructed GameThread. The empty parentheses zero every
// field, and -1 then marks those where 0 would be a real frame or index.
void game_thread_init(GameThread* game) {
  game->~GameThread();
  new (game) GameThread();
  game->run.frame_step_limit = kGameFrameSteps;
  game->run.frames_limit = -1;
  game->menu_test_frame.store(-1);
  game->sound.capture.menu_opened = -1;
  game->sound.capture.menu_closed = -1;
  game->menu_effects.current = -1;
  publish_staging_clear(&game->staging);
}

void game_thread_request_quit(GameThread* game) {
  // The flag is set before the signal, so the woken thread finds it and leaves without running
  // another frame.
  game->game_quit.store(1);
  if (game->handshake != nullptr && game->handshake->pacing_semaphore != nullptr) {
    SDL_SignalSemaphore(game->handshake->pacing_semaphore);
  }
}

int game_thread_run_frame(GameThread* game) {
  Console* console = game->console;
  Console* reference = game->reference;
  FrameHandshake* h = game->handshake;
  if (!game->first_frame_seen) {
    game->first_frame_seen = 1;
    game->first_frame_ns = SDL_GetTicksNS();
  }
  // Gains the options menu changed.
  SDL_LockMutex(h->frame_mutex);
  if (game->pending_mix_set) {
    console->mix = game->pending_mix;
    if (reference != nullptr) reference->mix = game->pending_mix;
    game->pending_mix_set = 0;
  }
  SDL_UnlockMutex(h->frame_mutex);
  // Set after the pending gains, since copying the whole mix would overwrite it. Both consoles get
  // the same value so that lockstep compares like with like.
  console->mix.cdda_cut = 1;
  if (reference != nullptr) reference->mix.cdda_cut = 1;

  // The joypad byte from the script or the live pad, the recorder's
  // changes, the instant-dialog state, the script's menu pauses.
  if (game->input_script != nullptr) {
    script_buttons(game);
  } else {
    intro_skip_buttons(game, static_cast<uint8_t>(game->pad_buttons.load(std::memory_order_relaxed)));
  }
  // From here on the order matters: the final buttons are recorded, then the dialog state is
  // settled, because the hook choice depends on it, and menu pauses are replayed before the first
  // step.
  if (game->recorder != nullptr) record_buttons(game);
  update_dialog_state(game);
  // Instant dialog's hook while the frame's state is on (and its table is there).
  console->extra_hook = game->dialog_state != 0 && hook_instant_dialog_available() ? hook_instant_dialog : nullptr;
  if (game->input_script != nullptr) replay_menu_events(game);

  // The frame.
  vdc_frame_log_begin_frame(&console->vdc);
  console->frame_done = 0;
  // Bounds a frame that never completes; without it the thread would hang here and miss a quit.
  const int64_t limit = game->run.frame_step_limit;
  for (int64_t i = 0; i < limit && console->frame_done == 0; ++i) console_step(console);
  if (console->frame_done == 0) {
    std::fprintf(stderr, "The frame did not finish (PC=%04X).\n", console->cpu.pc);
    return -1;
  }
  console->frame_done = 0;
  console_frame_audio(console);
  // The count after this frame. Input above used the count before it, so the first frame reads its
  // input as frame 0 and is checked and logged as frame 1.
  const int32_t frame = game->frame_counter.fetch_add(1) + 1;
  if (game->recorder != nullptr && frame % kSessionWriteEvery == 0 && session_write(game->recorder, frame, 0) != 0) {
    std::printf("Could not write the session to %s\n", game->recorder->path);
  }

  // Lockstep.
  if (game->run.lockstep && game->lockstep != nullptr) {
    if (lockstep_frame_check(game->lockstep) != 0) {
      write_lockstep_report(game->lockstep);
      // Marks the stop as a divergence; game_thread_main then leaves game_quit untouched.
      game->game_error.store(1);
      return -1;
    }
    if (frame % kLockstepLineEvery == 0) {
      std::printf("Lockstep: %llu frames, %llu instructions checked, all equal.\n",
                  static_cast<unsigned long long>(game->lockstep->frames),
                  static_cast<unsigned long long>(game->lockstep->compared));
    }
  }

  // The options menu stays shut during the boot program and program 4.
  const int32_t id = game_program_id();
  // With no program identified the menu is blocked for the first 4000 frames only, so an unknown
  // program cannot keep it shut for good.
  const bool blocked = !game->run.lockstep && game->run.has_cd_unit &&
                       (id == kGameProgramIntro || (id == kGameProgramNone && frame < kMenuBlockedFrames));
  game->menu_blocked.store(blocked ? 1 : 0);

  // Leaves before sound and publication. The console's audio and the lockstep check have already
  // run, so skipped frames keep their full effect on the machine.
  if (intro_skip_after_frame(game)) return 0;
  if (h->sound_stream != nullptr && console->psg_sample_count > 0) {
    sound_queue_frame(&game->sound, h->sound_stream, console->psg_samples, console->psg_sample_count, frame,
                      h->speed_ratio_ppm.load(std::memory_order_relaxed));
  }
  PublishContext publish{console, h, game->frame, game->prep_semaphore, game->frame_log,
                         game->frame_capture_on.load(), &game->staging, &game->publish_stats,
                         game->run.hook_installed, game->smooth_fades_flag.load()};
  game_thread_publish(&publish);
  return 0;
}

// Goes through SDL's property interface because the stack size has to be set explicitly. The
// properties are needed only for the creation call and are destroyed whether or not it succeeded.
SDL_Thread* game_thread_create(int (*fn)(void* context), void* context) {
  SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetPointerProperty(props, SDL_PROP_THREAD_CREATE_ENTRY_FUNCTION_POINTER, reinterpret_cast<void*>(fn));
  SDL_SetStringProperty(props, SDL_PROP_THREAD_CREATE_NAME_STRING, "game");
  SDL_SetPointerProperty(props, SDL_PROP_THREAD_CREATE_USERDATA_POINTER, context);
  SDL_SetNumberProperty(props, SDL_PROP_THREAD_CREATE_STACKSIZE_NUMBER, kGameThreadStackBytes);
  SDL_Thread* thread = SDL_CreateThreadWithProperties(props);
  SDL_DestroyProperties(props);
  return thread;
}

int game_thread_main(void* context) {
  GameThread* game = static_cast<GameThread*>(context);
  FrameHandshake* h = game->handshake;
  if (!game->run.turbo) SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_HIGH);
  game->own_deadline_ns = game->previous_start_ns = SDL_GetTicksNS();
  game->device_mode = 0;
  game->queue_high = 0;
  while (game->game_quit.load() == 0) {
    // Paused: with the options menu open its music copy keeps the sound going.
    if (game->game_paused.load() != 0) {
      if (game->menu_open.load() != 0) menuaudio_feed(game);
      SDL_Delay(2);
      // Restarting both clocks keeps the pause from counting as a slow frame or as lost time to
      // catch up.
      game->own_deadline_ns = game->previous_start_ns = SDL_GetTicksNS();
      continue;
    }
    // The menu's music copy merged back; the steps it ran are repeated on the
    // reference console and kept in the recorded session.
    merge_menu_copy(game);
    if (!wait_for_frame(game)) continue;
    // A quit also ends the wait with true, so it is checked again before a frame runs.
    if (game->game_quit.load() != 0) break;
    const uint64_t start = SDL_GetTicksNS();
    const long frame = game->frame_counter.load(std::memory_order_relaxed);
    if (h->pace_log && game->previous_duration_ns > kPaceLogFrameNs) {
      std::printf("[frame %ld] console: frame took %.1f ms\n", frame,
                  static_cast<double>(game->previous_duration_ns) / 1e6);
    }
    // Measured from start to start, waiting included, unlike previous_duration_ns, which covers
    // the work alone. The 50 ms limit is about three frame periods.
    const uint64_t gap = start - game->previous_start_ns;
    if (gap > kSlowFrameNs) {
      if (game->game_paused.load() == 0) add_event(game, "slow");
      if (game->run.audio_log) {
        std::printf("[%.1f s] frame took %.0f ms\n", log_seconds(static_cast<int32_t>(frame)),
                    static_cast<double>(gap) / 1e6);
      }
    }
    game->previous_start_ns = start;
    if (game_thread_run_frame(game) != 0) {
      // An unfinished frame becomes a normal quit; a lockstep divergence is already marked in
      // game_error.
      if (game->game_error.load() == 0) game->game_quit.store(1);
      break;
    }
    // Reports every signal taken so far as answered, now that the frame is complete.
    h->done.store(h->taken.load());
    game->previous_duration_ns = SDL_GetTicksNS() - start;
    const int32_t counter = game->frame_counter.load(std::memory_order_relaxed);
    // Checked after the frame, so a limit of 0 still runs one.
    if (game->run.frames_limit >= 0 && counter >= game->run.frames_limit) {
      game->game_quit.store(1);
      break;
    }
    const int32_t menu_test = game->menu_test_frame.load();
    if (menu_test >= 0 && counter >= menu_test) {
      // Disarmed before pausing, so the test pauses the game once and not again after it resumes.
      game->menu_test_frame.store(-1);
      game->game_paused.store(1);
    }
    if (game->menu_font_pending && counter % kMenuFontEvery == 0) copy_menu_font(game);
  }
  // "Fast forward: from frame N" waits for the next screen to end its line;
  // a run that ends first ends it here.
  if (game->intro.straight_to_menu && game->intro.fast_forward && !game->intro.intro_to_menu) {
    std::printf(" (the run ended before the next screen).\n");
  }
  SDL_SignalSemaphore(h->frame_ready_semaphore);
  return 0;
}
