// Frame choice and hand-over: the window side of the frame protocol.
#include "frontend/frame_choice.h"

#include <SDL3/SDL.h>

#include <cstdio>

#include "frontend/frontend_state.h"
#include "frontend/window_loop.h"
#include "frontend/window_menu.h"

namespace {

int64_t newest_ready_frame(FrontendState* state, const WindowLoop* loop) {
  if (loop->prep_inline) {
    SDL_LockMutex(state->handshake.frame_mutex);
    const int64_t counter = state->published.counter;
    SDL_UnlockMutex(state->handshake.frame_mutex);
    return counter;
  }
  PrepState* prep = &state->prep;
  SDL_LockMutex(prep->slot_mutex);
  const int64_t frame = prep->last_written >= 0 ? prep->slots[prep->last_written]->frame : -1;
  SDL_UnlockMutex(prep->slot_mutex);
  return frame;
}

// The wait for the present: never past the planned present less the margin, in steps
// of the remaining whole milliseconds plus one.
void wait_for_frame(FrontendState* state, WindowLoop* loop, int64_t needed) {
  GameThread* game = &state->game;
  if (!loop->running || game->menu_open.load() != 0 || game->game_paused.load() != 0) return;
  while (newest_ready_frame(state, loop) < needed && game->game_quit.load() == 0) {
    const uint64_t now = SDL_GetTicksNS();
    const PacingClock& clock = state->window.pacing;
    const double left = static_cast<double>(clock.planned_present) - clock.margin - static_cast<double>(now);
    if (left <= 0) return;
    SDL_WaitSemaphoreTimeout(state->handshake.frame_ready_semaphore, 1 + static_cast<int32_t>(left / 1e6));
  }
}

// The signal, or with the pace log a line when the console has gone
// without one for too long.
void signal_decision(FrontendState* state, WindowLoop* loop) {
  FrameHandshake* h = &state->handshake;
  const int32_t taken = h->taken.load();
  const int32_t done = h->done.load();
  const uint64_t now = SDL_GetTicksNS();
  if (frame_signal_due(loop->signals, taken, done, h->published, loop->shown, state->published.counter,
                       SDL_GetSemaphoreValue(h->pacing_semaphore))) {
    ++loop->signals;
    SDL_SignalSemaphore(h->pacing_semaphore);
    loop->last_signal_ns = now;
    return;
  }
  if (h->pace_log && loop->running && now - loop->last_signal_ns > kNoSignalLogNs) {
    std::printf("[frame %ld] clock: console without a signal for %.0f ms (signals %d, taken %d, done %d, published "
                "%d, frame %ld, in the window %ld, tau %.2f)\n",
                static_cast<long>(state->game.frame_counter.load(std::memory_order_relaxed)),
                static_cast<double>(now - loop->last_signal_ns) / 1e6, loop->signals, taken, done, h->published,
                static_cast<long>(state->published.counter), static_cast<long>(loop->shown),
                state->window.pacing.game_position);
    loop->last_signal_ns = now;
  }
}

}  // namespace

bool frame_signal_due(int32_t signals, int32_t taken, int32_t done, int32_t published, int64_t shown,
                      int64_t counter, uint32_t semaphore_value) {
  // Before the first publication there is nothing for the window to catch up
  // with: the first frame is asked for at once rather than after the game
  // thread's own time-out.
  const bool caught_up = shown == counter || (counter == 0 && shown < 0);
  return signals == taken && caught_up && semaphore_value == 0 && (done == taken || published == taken);
}

void frame_choice_pass(FrontendState* state, WindowLoop* loop) {
  FrameHandshake* h = &state->handshake;
  PrepState* prep = &state->prep;
  GameThread* game = &state->game;
  loop->new_frame = 0;
  PacingClock* clock = &state->window.pacing;
  wait_for_frame(state, loop, pacing_needed_frame(clock->game_position));

  // The right to prepare, then the published frame.
  const bool take_prep = loop->prep_inline || game->menu_open.load() != 0;
  if (take_prep) SDL_LockMutex(prep->prep_mutex);
  SDL_LockMutex(h->frame_mutex);
  int64_t available = state->published.counter;
  int ready_slot = -1;
  int64_t ready_frame = -1;
  SDL_LockMutex(prep->slot_mutex);
  if (prep->newest_ready >= 0) {
    ready_slot = prep->newest_ready;
    ready_frame = prep->slots[ready_slot]->frame;
  }
  if (prep->prep_enabled.load() != 0 && !prep->hold) {
    available = prep->last_written >= 0 ? prep->slots[prep->last_written]->frame : -1;
  }
  SDL_UnlockMutex(prep->slot_mutex);

  // The clock adjustment.
  const int32_t not_ready = clock->not_ready;
  const int32_t jumps = clock->jumps;
  const PacingFrameChoice choice = pacing_choose_frame(clock, loop->shown, available, loop->running);
  loop->fraction = choice.fraction;
  if (h->pace_log && (clock->not_ready != not_ready || clock->jumps != jumps)) {
    pacing_log_clock_event(stdout, static_cast<long>(game->frame_counter.load(std::memory_order_relaxed)), &choice,
                           available);
  }
  // The options menu over the frozen picture.
  loop->menu_drawn = 0;
  if (game->menu_open.load() != 0 && loop->frame_width > 0 && loop->frame_height > 0) {
    window_menu_over_picture(state, loop);
  }

  // Take the frame.
  int taken_slot = -1;
  int prepare = 0;
  if (choice.candidate != loop->shown && choice.candidate == available && choice.candidate >= 0) {
    if (ready_slot >= 0 && ready_frame == choice.candidate && !prep->hold) {
      taken_slot = ready_slot;
    } else if (loop->prep_inline) {
      taken_slot = prep_take_frame(prep, 1);
      prepare = taken_slot >= 0;
    }
    if (taken_slot >= 0) {
      loop->shown = choice.candidate;
      loop->new_frame = 1;
      // On screen at once, under frame_mutex: the prep thread only begins a
      // slot under it, and never one that is on screen or last written, so
      // the slot being drawn is never written.
      SDL_LockMutex(prep->slot_mutex);
      prep->on_screen = taken_slot;
      if (prep->newest_ready == taken_slot) prep->newest_ready = -1;
      SDL_UnlockMutex(prep->slot_mutex);
      loop->draw_slot = taken_slot;
    }
  }
  signal_decision(state, loop);
  SDL_UnlockMutex(h->frame_mutex);

  // Inline preparation.
  if (prepare) {
    PresentationParams params;
    SDL_LockMutex(prep->slot_mutex);
    params = prep->params;
    SDL_UnlockMutex(prep->slot_mutex);
    prep_fill_slot(prep, taken_slot, &params);
    prep_finish_slot(prep, taken_slot);
    ++prep->prepared_inline;
    prep->hold = 0;
  }
  if (take_prep) SDL_UnlockMutex(prep->prep_mutex);
}
