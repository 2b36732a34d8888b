// The game thread's side of the menu's music: the feed while the menu is open
// and the replay of a recorded pause.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>

#include "console/cd_unit.h"
#include "console/cdda.h"
#include "frontend/game_thread.h"
#include "frontend/menu_audio.h"
#include "frontend/sound_queue.h"

namespace {

// The queue is topped up to just above four frames.
constexpr int kFeedLowBytes = 11793;
// The --audio-wav capture's ten minutes, in stereo frames.
constexpr int32_t kCaptureLimitFrames = 26460000;

ShadowMachine menu_copy;
ShadowMachine replay_copy;
int16_t menu_frame[2 * kMenuSoundFrames];

int16_t clamp16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

ShadowMachine* menuaudio_menu_shadow() { return &menu_copy; }
ShadowMachine* menuaudio_replay_shadow() { return &replay_copy; }

void menuaudio_replay(Console* console, int n, int samples) {
  for (int i = 0; i < n; i++) menuaudio_advance_shadow(&replay_copy, console, nullptr, samples);
  menuaudio_merge_shadow(&replay_copy, console);
}

void menuaudio_feed(GameThread* game) {
  FrameHandshake* h = game->handshake;
  Console* console = game->console;
  Console* reference = game->reference;
  SDL_AudioStream* stream = h->sound_stream;
  if (stream == nullptr || console->cd_unit == nullptr) return;
  SDL_LockMutex(h->frame_mutex);
  if (game->pending_mix_set) {
    console->mix = game->pending_mix;
    if (reference != nullptr) reference->mix = game->pending_mix;
    game->pending_mix_set = 0;
  }
  if (game->pending_effects_gain_set) {
    game->menu_effects.effects_gain = game->pending_effects_gain;
    game->pending_effects_gain_set = 0;
  }
  SDL_UnlockMutex(h->frame_mutex);
  AudioCapture* capture = &game->sound.capture;
  if (capture->menu_opened == -1) capture->menu_opened = capture->count;
  // The top-up also ends once the menu has closed or the game is quitting: on a
  // machine where the copy plays slower than real time the queue never fills,
  // and the game thread must still see the menu close.
  while (SDL_GetAudioStreamQueued(stream) < kFeedLowBytes && game->menu_open.load() != 0 &&
         game->game_quit.load() == 0) {
    // The reference console's CD music moves on with the main console's.
    if (reference != nullptr && reference->cd_unit != nullptr) cdda_fill_frame(&reference->cd_unit->cdda);
    cdda_fill_frame(&console->cd_unit->cdda);
    menuaudio_advance_shadow(&menu_copy, console, menu_frame, kMenuSoundFrames);
    const MixSettings& mix = console->mix;
    for (int i = 0; i < 2 * kMenuSoundFrames; i++) {
      int32_t sum;
      if (mix.custom_volumes) {
        // Single precision, rounded to nearest with halves to even.
        sum = (int32_t)std::nearbyintf(cdda_frame_buffer[i] * mix.cd_music_gain + (float)menu_frame[i]);
      } else {
        sum = cdda_frame_buffer[i] + menu_frame[i];
      }
      menu_frame[i] = clamp16(sum);
    }
    menuaudio_mix_effect(&game->menu_effects, game->menu_clips, menu_frame);
    if (!SDL_PutAudioStreamData(stream, menu_frame, (int)sizeof menu_frame)) break;
    if (game->sound.capture_on && capture->count + kMenuSoundFrames <= kCaptureLimitFrames)
      sound_capture_append(capture, menu_frame, kMenuSoundFrames);
  }
}
