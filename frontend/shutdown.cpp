/*
 * Takes a finished run apart in the order its parts depend on each other, with FrontendState as
 * the record the steps share. shutdown_run joins the threads first, so the counters it prints
 * afterwards are final and the picture buffers have no user left. The reports come before
 * release_sdl because they still read window, pacing and GPU fields. Coverage, save and session
 * are written after that, but before console_teardown, since they are taken from the console's
 * memory. Most helpers null or reset what they release, so a later step sees that it is gone.
 */
#include "frontend/shutdown.h"

#include <SDL3/SDL.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "console/cd_unit.h"
#include "console/console_setup.h"
#include "console/coverage.h"
#include "console/vdc_frame_log.h"
#include "frontend/console_state.h"
#include "frontend/frontend_state.h"
#include "frontend/image_output.h"
#include "frontend/input.h"
#include "frontend/pacing.h"
#include "frontend/present.h"
#include "frontend/save_ram.h"
#include "frontend/sound_queue.h"
#include "frontend/timing_report.h"

namespace {

// Joins the game thread, then the prep thread, and only then destroys what they wait on. Must run
// on neither of those threads, as a thread cannot join itself.
void stop_threads(FrontendState* state) {
  FrameHandshake* h = &state->handshake;
  // Remembered here because the pointer is null again by the time the prep thread's turn comes;
  // shutdown_run keeps its own copy for the same reason.
  const bool had_game_thread = state->game_thread != nullptr;
  // The game thread first: it may still be publishing into what the prep
  // thread reads. The flag and one pacing signal wake it if it is waiting.
  if (state->game_thread != nullptr) {
    game_thread_request_quit(&state->game);
    // The profile, while the game thread may still finish its last frame;
    // only the window thread was sampled. An empty value writes to standard error.
    const char* profile = std::getenv("VUD_PROFILE");
    if (profile != nullptr && state->sampler != nullptr) {
      // The report needs the collected samples, so it is written before profiler_free.
      profiler_write_report(&state->profiler, profile);
      profiler_free(&state->profiler);
      platform_sampler_destroy(state->sampler);
      state->sampler = nullptr;
    }
    // SDL_WaitThread also frees the thread object, hence the null right after it. The thread's
    // exit value is dropped; its outcome is read from game_error instead.
    SDL_WaitThread(state->game_thread, nullptr);
    state->game_thread = nullptr;
  }
  // The "prep" thread (it exists only when the game thread was started),
  // and with it the --prep-hashes file.
  if (had_game_thread) prep_stop_thread(&state->prep);
  prep_free(&state->prep);
  // Both threads have ended here. Destroying a semaphore or mutex that a thread still waits on or
  // holds is undefined, so these lines must stay below the two joins.
  if (h->pacing_semaphore != nullptr) SDL_DestroySemaphore(h->pacing_semaphore);
  if (h->frame_ready_semaphore != nullptr) SDL_DestroySemaphore(h->frame_ready_semaphore);
  if (h->frame_mutex != nullptr) SDL_DestroyMutex(h->frame_mutex);
  h->pacing_semaphore = h->frame_ready_semaphore = nullptr;
  h->frame_mutex = nullptr;
}

// had_thread comes from the caller because stop_threads has already nulled game_thread.
void print_end_lines(FrontendState* state, bool had_thread) {
  GameThread* game = &state->game;
  const SoundStats& stats = game->sound.stats;
  if (state->sound_stream != nullptr && state->game_loaded) {
    std::printf("Sound: the queue ran dry %d time(s) and overflowed %d time(s); the console waited for the queue %d "
                "time(s).\n",
                stats.queue_empty, stats.queue_full, stats.waited);
  }
  // Read after the join: the game thread's last frame is counted. Without a
  // game the window loop leaves its pass count here.
  std::printf("Window closed after %ld frames.\n", static_cast<long>(game->frame_counter.load()));
  // Nanoseconds divided by 1e9 give seconds: 90,500,000,000 ns prints as 90.5 s. The clock is read
  // here, so the time spent joining the threads is included.
  if (had_thread) {
    std::printf("Game time: %.1f s (from the 1st frame to the end).\n",
                static_cast<double>(SDL_GetTicksNS() - state->game_start_ns) / 1e9);
  }
  const AudioCapture& capture = game->sound.capture;
  // An empty capture writes no file and prints nothing. The printed count is in stereo frames, the
  // unit sound_capture_append counts in.
  if (state->options.audio_wav_path != nullptr && capture.count > 0) {
    if (sound_capture_write_wav(&capture, state->options.audio_wav_path) == 0) {
      std::printf("--audio-wav: %ld samples; menu open at samples %ld to %ld.\n", static_cast<long>(capture.count),
                  static_cast<long>(capture.menu_opened), static_cast<long>(capture.menu_closed));
    } else {
      std::printf("--audio-wav: could not write %s\n", state->options.audio_wav_path);
    }
  }
}

// Reads the console's memory and counters, so it has to come before console_teardown in
// shutdown_run.
void print_counters(FrontendState* state, int game_error) {
  // A limit of 0 also prints the checksum; only a negative one leaves it out.
  if (state->game_loaded && state->options.frames_limit >= 0) {
    std::printf("Console state: %08X\n", console_state_crc(&state->console));
  }
  if (state->code_installed) {
    std::printf("Recompiled code: %llu function entries; instructions that fell back to the interpreter: %llu.\n",
                static_cast<unsigned long long>(state->console.compiled_entries),
                static_cast<unsigned long long>(state->console.interpreter_fallbacks));
  }
  if (state->lockstep_on) {
    if (game_error == 0) {
      std::printf("Lockstep OK: %llu frames and %llu instructions identical to the interpreter.\n",
                  static_cast<unsigned long long>(state->lockstep.frames),
                  static_cast<unsigned long long>(state->lockstep.compared));
    }
    // The reference console is freed here whether or not the comparison succeeded; a nonzero
    // game_error only suppresses the OK line.
    console_teardown(&state->reference);
  }
}

// Releases children before parents: textures, then the renderer, then the window, and SDL itself
// last. SDL_DestroyRenderer frees the textures that belong to it, so destroying them afterwards
// would touch freed memory.
void release_sdl(FrontendState* state) {
  if (state->sound_stream != nullptr) SDL_DestroyAudioStream(state->sound_stream);
  state->sound_stream = nullptr;
  // The handshake holds a second copy of the stream pointer, which must not outlive the stream.
  state->handshake.sound_stream = nullptr;
  WindowState* w = &state->window;
  // The loop runs over the addresses of the fields, so that the null lands in WindowState and not
  // in a copy.
  for (SDL_Texture** t :
       {&w->frame_texture, &w->motion_texture, &w->assembled_texture, &w->menu_texture, &w->hud_texture,
        &w->composition_texture}) {
    if (*t != nullptr) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
  motion_gpu_destroy(&state->gpu_motion);
  present_destroy(&w->present);
  // No timing queries on this platform.
  if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
  if (w->window != nullptr) SDL_DestroyWindow(w->window);
  w->renderer = nullptr;
  w->window = nullptr;
  input_close_gamepads();
  SDL_Quit();
  state->sdl_started = 0;
}

void write_backup_ram(FrontendState* state) {
  CdUnit* unit = state->console.cd_unit;
  // A replay must not change the player's save, and a card game has none.
  if (unit == nullptr || state->options.input_script != nullptr) return;
  save_ram_write_back(unit->save_ram, kSaveRamBytes, state->save_path, state->save_rejected);
}

// Called after write_backup_ram, so the lock file stays open while the save is being written.
void release_save_lock(FrontendState* state) {
  if (state->save_lock != nullptr) std::fclose(state->save_lock);
  state->save_lock = nullptr;
}

// Does nothing when no coverage was collected. Otherwise the record is destroyed at the end even
// if the file could not be written.
void write_coverage(FrontendState* state) {
  CoverageState* coverage = state->console.coverage;
  if (coverage == nullptr) return;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local);
  char path[kFrontendPathSize];
  int length = std::snprintf(path, sizeof(path), "%s/session_%s.txt", state->options.coverage_folder, stamp);
  // snprintf returns the length the whole path needs, without the terminator. A result equal to
  // kFrontendPathSize therefore already means a cut path, and no file is opened under a shortened
  // name.
  if (length > 0 && length < kFrontendPathSize) {
    // The result is not looked at; coverage_write alone decides which message is printed.
    SDL_CreateDirectory(state->options.coverage_folder);
    if (coverage_write(coverage, path, state->console.rom_crc32) == 0) {
      size_t executed = 0;
      // Each set bit stands for one executed instruction, so the total is a sum of bit counts: a
      // byte of binary 00010110 adds 3.
      for (uint64_t i = 0; i < kCoverageExecutedBytes; ++i) executed += std::popcount(coverage->executed[i]);
      std::printf("Coverage saved to %s: %zu distinct instructions, %zu distinct jumps/calls.\n", path, executed,
                  static_cast<size_t>(coverage->edge_count));
    } else {
      std::printf("Could not write the coverage to %s\n", path);
    }
  } else {
    std::printf("Could not write the coverage to %s/session_%s.txt\n", state->options.coverage_folder, stamp);
  }
  // Both pointers are cleared before coverage_destroy, so the later console_teardown finds neither
  // of them.
  state->console.coverage = nullptr;
  state->console.origin_map = nullptr;
  coverage_destroy(coverage);
}

void write_session(FrontendState* state) {
  if (!state->recording) return;
  SessionRecorder* recorder = &state->recorder;
  // The counter no longer moves after the join, so the session gets the final frame count.
  const long frames = static_cast<long>(state->game.frame_counter.load());
  if (session_write(recorder, frames, 1) == 0) {
    std::printf("Session recorded to %s (%ld frames, %d button changes).\n", recorder->path, frames,
                recorder->log.count);
  } else {
    std::printf("Could not write the session to %s\n", recorder->path);
  }
  // Both messages print recorder->path, so the recorder is freed only after them. Clearing
  // recording makes a second call return at once.
  session_recorder_free(recorder);
  state->recording = 0;
}

}  // namespace

void shutdown_free_picture(FrontendState* state) {
  if (state->frame_log != nullptr) {
    // The console and the game thread's record each point at the log; both let go before it is
    // destroyed.
    state->console.vdc.frame_log = nullptr;
    state->game.frame_log = nullptr;
    vdc_frame_log_destroy(state->frame_log);
    state->frame_log = nullptr;
  }
  // free accepts null, so a context that never drew needs no check. The size goes to 0 with the
  // buffer, so no stale dimensions describe a missing image.
  for (RenderContext* ctx : {&state->window_render, &state->prep_render}) {
    std::free(ctx->out);
    ctx->out = nullptr;
    ctx->out_width = ctx->out_height = 0;
  }
  state->prep.render = nullptr;
}

int shutdown_run(FrontendState* state) {
  bool had_thread = state->game_thread != nullptr;
  // Screen dumps kept in memory (--screen-dump).
  output_save_dumps(image_output());
  stop_threads(state);
  shutdown_free_picture(state);
  // The frame hand-over's reports.
  if (had_thread) {
    // These counters are read after stop_threads has called prep_free, which therefore has to
    // leave them in place.
    std::printf("New-frame preparation: %ld on its own thread, %ld on the window's.\n",
                static_cast<long>(state->prep.prepared_by_thread), static_cast<long>(state->prep.prepared_inline));
    if (state->options.frame_timing) timing_report_print(stdout, image_output(), &state->prep);
    // The test also guards the division below. With 250 images and 1,000,000,000 ns in total, the
    // line shows 1000 ms / 250 = 4.00 ms each.
    if (state->motion_images > 0) {
      std::printf("Smooth motion: %ld images, %.2f ms each; %ld of %ld frames redrawn identical.\n",
                  static_cast<long>(state->motion_images),
                  static_cast<double>(state->motion_image_ns) / 1e6 / static_cast<double>(state->motion_images),
                  static_cast<long>(state->prep.redraw_identical), static_cast<long>(state->prep.redraw_compared));
      const GpuMotion& g = state->gpu_motion;
      std::printf("GPU: %s; %ld images assembled on it (%ld frames not assembled).\n",
                  g.usable ? "assembles the image" : "without its own blending (CPU)",
                  static_cast<long>(g.assembled_images), static_cast<long>(g.refused));
    }
    if (state->window.display.crop != 0) {
      const ImageOutput* out = image_output();
      std::printf(
          "Border crop: %ld of %ld frames with the border; %ld cropped images (%ld with the menu on top); late "
          "scroll switch fixed in %ld.\n",
          static_cast<long>(state->prep.view.bordered_frames), static_cast<long>(state->prep.view.frames),
          static_cast<long>(out->cropped_images), static_cast<long>(out->cropped_with_menu),
          static_cast<long>(state->prep.late_scroll_fixed));
    }
    timing_report_windows(stdout, state->prep.shrunk_missing, state->game.publish_stats.torn_frames,
                          state->prep.torn_fixed);
    if (state->options.walk_rhythm_last > 0) motion_print_walk_rhythm(stdout, &state->prep.walk_rhythm);
  }
  // Loaded after the join, so an error raised in the last frame is seen. Without a game thread it
  // counts as 0.
  int game_error = had_thread ? state->game.game_error.load() : 0;
  // A display that reports no rate is planned at the rate the plan's period says.
  const WindowState& w = state->window;
  // A measured rate wins. With none and a period of 16,666,667 ns, 1e9 / period gives about 60 Hz.
  // If the period is not positive either, the unmeasured value is passed on, which avoids a
  // division by zero.
  const float hz = w.measured_hz > 0.0f || !(w.pacing.display_period > 0.0)
                       ? w.measured_hz
                       : static_cast<float>(1e9 / w.pacing.display_period);
  pacing_print_report(stdout, &image_output()->on_screen, &w.pacing, hz, w.frames_per_refresh > 0);
  print_end_lines(state, had_thread);
  print_counters(state, game_error);
  // Puts the reports out before the window and audio drivers are taken down.
  std::fflush(stdout);
  release_sdl(state);
  // The files, only for a run that had a game; SDL_CreateDirectory still
  // works after SDL_Quit.
  if (state->game_loaded) {
    write_coverage(state);
    write_backup_ram(state);
    write_session(state);
    release_save_lock(state);
  }
  std::fflush(stdout);
  // The samples were needed until print_end_lines had written the WAV file.
  sound_capture_free(&state->game.sound.capture);
  session_log_free(&state->input_script);
  launcher_audio_reset(&state->menu_audio, 0.0f, 0.0f);
  // Comes last: the checksum, the coverage, the save RAM and the session's button log have all
  // been dealt with by now.
  console_teardown(&state->console);
  return 0;
}
