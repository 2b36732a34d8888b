#include "frontend/interim_loop.h"

#include <SDL3/SDL.h>

#include "frontend/frontend_state.h"

namespace {

constexpr uint32_t kPassMs = 16;

void show_newest_frame(FrontendState* state) {
  FrameHandshake* h = &state->handshake;
  const PublishedFrame* f = &state->published;
  SDL_LockMutex(h->frame_mutex);
  if (f->counter > 0 && f->width > 0 && f->height > 0) {
    SDL_Rect rect{0, 0, f->width, f->height};
    SDL_UpdateTexture(state->window.frame_texture, &rect, f->pixels, f->width * 4);
  }
  SDL_UnlockMutex(h->frame_mutex);
}

}  // namespace

void interim_window_loop(FrontendState* state) {
  GameThread* game = &state->game;
  long passes = 0;
  bool quit = false;
  // Nothing signals pacing here: the game thread runs on its own timer.
  state->handshake.window_paces.store(0);
  while (!quit) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_EVENT_QUIT) quit = true;
    }
    if (state->game_thread != nullptr) {
      if (game->game_quit.load() != 0) break;
      SDL_WaitSemaphoreTimeout(state->handshake.frame_ready_semaphore, kPassMs);
      show_newest_frame(state);
    } else {
      ++passes;
      if (state->options.frames_limit >= 0 && passes >= state->options.frames_limit) quit = true;
      SDL_Delay(kPassMs);
    }
    SDL_RenderClear(state->window.renderer);
    SDL_RenderTexture(state->window.renderer, state->window.frame_texture, nullptr, nullptr);
    SDL_RenderPresent(state->window.renderer);
  }
  if (state->game_thread == nullptr) state->game.frame_counter.store(static_cast<int32_t>(passes));
}
