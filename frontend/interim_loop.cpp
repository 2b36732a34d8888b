/*
 * Ends a run: it joins the game thread, prints the closing statistics, and releases the SDL
 * objects and the console. Joining comes first because everything after it reads or frees state
 * the game thread works with. Reports that need the console are made before its teardown. On the
 * way it may write two files, the captured sound and the coverage report.
 */
#include "frontend/interim_loop.h"

#include <SDL3/SDL.h>

#include <bit>
#include <cstdio>
#include <ctime>

#include "console/console_setup.h"
#include "console/coverage.h"
#include "frontend/console_state.h"
#include "frontend/frontend_state.h"

namespace {

// Does nothing without a coverage record. Otherwise the record is released at the end whether or
// not the file could be written.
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
  // snprintf returns the length the full path would need, so a value of kFrontendPathSize or more
  // means it was cut short; such a path is not used.
  if (length > 0 && length < kFrontendPathSize) {
    SDL_CreateDirectory(state->options.coverage_folder);
    if (coverage_write(coverage, path, state->console.rom_crc32) == 0) {
      size_t executed = 0;
      // Each set bit is one executed instruction, so bytes 0x03 and 0x80 together add 3.
      for (uint64_t i = 0; i < kCoverageExecutedBytes; ++i) executed += std::popcount(coverage->executed[i]);
      std::printf("Coverage saved to %s: %zu distinct instructions, %zu distinct jumps/calls.\n", path, executed,
                  static_cast<size_t>(coverage->edge_count));
    } else {
      std::printf("Could not write the coverage to %s\n", path);
    }
  } else {
    std::printf("Could not write the coverage to %s/session_%s.txt\n", state->options.coverage_folder, stamp);
  }
  // Both console pointers are cleared before the record is destroyed, so the later
  // console_teardown does not meet a dangling one.
  state->console.coverage = nullptr;
  state->console.origin_map = nullptr;
  coverage_destroy(coverage);
}

}  // namespace

// Handles are tested for null before release, so parts of the startup that never happened are
// skipped.
int interim_shutdown(FrontendState* state) {
  GameThread* game = &state->game;
  FrameHandshake* h = &state->handshake;
  // Remembered here because the thread pointer is cleared below, while the game time line still
  // depends on it.
  bool had_thread = state->game_thread != nullptr;
  if (had_thread) {
    game_thread_request_quit(game);
    // Returns only when the thread has ended. The semaphores and the mutex must outlive it, since
    // SDL forbids destroying one that a thread is waiting on.
    SDL_WaitThread(state->game_thread, nullptr);
    state->game_thread = nullptr;
  }
  if (h->pacing_semaphore != nullptr) SDL_DestroySemaphore(h->pacing_semaphore);
  if (h->frame_ready_semaphore != nullptr) SDL_DestroySemaphore(h->frame_ready_semaphore);
  if (h->frame_mutex != nullptr) SDL_DestroyMutex(h->frame_mutex);
  h->pacing_semaphore = h->frame_ready_semaphore = nullptr;
  h->frame_mutex = nullptr;

  const SoundStats& stats = game->sound.stats;
  if (state->sound_stream != nullptr && state->game_loaded) {
    std::printf("Sound: the queue ran dry %d time(s) and overflowed %d time(s); the console waited for the queue %d "
                "time(s).\n",
                stats.queue_empty, stats.queue_full, stats.waited);
  }
  std::printf("Window closed after %ld frames.\n", static_cast<long>(game->frame_counter.load()));
  if (had_thread) {
    std::printf("Game time: %.1f s (from the 1st frame to the end).\n",
                static_cast<double>(SDL_GetTicksNS() - state->game_start_ns) / 1e9);
  }
  const AudioCapture& capture = game->sound.capture;
  // An empty capture writes no file, even when a path was given.
  if (state->options.audio_wav_path != nullptr && capture.count > 0) {
    if (sound_capture_write_wav(&capture, state->options.audio_wav_path) == 0) {
      std::printf("--audio-wav: %ld samples; menu open at samples %ld to %ld.\n", static_cast<long>(capture.count),
                  static_cast<long>(capture.menu_opened), static_cast<long>(capture.menu_closed));
    } else {
      std::printf("--audio-wav: could not write %s\n", state->options.audio_wav_path);
    }
  }
  // The checksum is printed only for runs with a frame limit, and has to be taken while the
  // console still exists.
  if (state->game_loaded && state->options.frames_limit >= 0) {
    std::printf("Console state: %08X\n", console_state_crc(&state->console));
  }
  if (state->code_installed) {
    std::printf("Recompiled code: %llu function entries; instructions that fell back to the interpreter: %llu.\n",
                static_cast<unsigned long long>(state->console.compiled_entries),
                static_cast<unsigned long long>(state->console.interpreter_fallbacks));
  }
  if (state->lockstep_on) {
    // After a game error the success line is left out, but the reference console is torn down
    // either way.
    if (game->game_error.load() == 0) {
      std::printf("Lockstep OK: %llu frames and %llu instructions identical to the interpreter.\n",
                  static_cast<unsigned long long>(state->lockstep.frames),
                  static_cast<unsigned long long>(state->lockstep.compared));
    }
    console_teardown(&state->reference);
  }
  // Pushes the report out of the buffer before the release steps, so it is not lost if one of them
  // ends the process.
  std::fflush(stdout);

  if (state->sound_stream != nullptr) SDL_DestroyAudioStream(state->sound_stream);
  state->sound_stream = nullptr;
  WindowState* w = &state->window;
  // Textures go before their renderer, because destroying a renderer also frees its textures and
  // would leave these pointers dangling. The renderer in turn goes before its window.
  for (SDL_Texture** t : {&w->frame_texture, &w->motion_texture, &w->assembled_texture, &w->menu_texture,
                          &w->hud_texture}) {
    if (*t != nullptr) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
  if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
  if (w->window != nullptr) SDL_DestroyWindow(w->window);
  w->renderer = nullptr;
  w->window = nullptr;
  SDL_Quit();
  state->sdl_started = 0;
  // Must precede console_teardown, as it reads the ROM checksum and detaches the coverage record
  // from the console.
  if (state->game_loaded) write_coverage(state);
  // The backup RAM and the recorded session are written by the shutdown's
  // write-back, which is not in this tree yet.
  sound_capture_free(&game->sound.capture);
  console_teardown(&state->console);
  return 0;
}
