// The options menu's sound feed on the game thread: it tops the queue up to
// just above four frames, and stops once the menu has closed even when the
// queue drains as fast as it is filled.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <memory>

#include "frontend/game_thread.h"
#include "frontend/menu_audio.h"
#include "frontend/publish.h"
#include "tests/support/console_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

constexpr int kFrameBytes = 737 * 4;

struct FeedRig {
  DiscFixture disc;
  ConsolePtr console;
  FrameHandshake handshake{};
  std::unique_ptr<GameThread> game{new GameThread()};
  SDL_AudioStream* stream = nullptr;

  bool start() {
    if (!game_fixture_disc(&disc)) return false;
    console = console_fixture_disc(disc.cue_path);
    if (!console || console->cd_unit == nullptr) return false;
    const SDL_AudioSpec spec{SDL_AUDIO_S16, 2, 44100};
    stream = SDL_CreateAudioStream(&spec, &spec);
    handshake.frame_mutex = SDL_CreateMutex();
    handshake.sound_stream = stream;
    game_thread_init(game.get());
    game->console = console.get();
    game->handshake = &handshake;
    return stream != nullptr && handshake.frame_mutex != nullptr;
  }
  ~FeedRig() {
    // The menu copy is static: it must not outlive this console.
    if (console) menuaudio_merge_shadow(menuaudio_menu_shadow(), console.get());
    if (stream) SDL_DestroyAudioStream(stream);
    if (handshake.frame_mutex) SDL_DestroyMutex(handshake.frame_mutex);
  }
};

// Empties the stream after every frame the feed puts, like a device that
// plays faster than the copy can produce; after `closes_after` frames the
// window "closes the menu".
struct Drain {
  GameThread* game;
  int frames = 0;
  int closes_after;
};

void SDLCALL drain_put(void* userdata, SDL_AudioStream* stream, int, int) {
  Drain* d = static_cast<Drain*>(userdata);
  SDL_ClearAudioStream(stream);
  if (++d->frames == d->closes_after) d->game->menu_open.store(0);
}

TEST(MenuAudioFeed, TopsUpWhileTheMenuIsOpenAndStopsOnceItCloses) {
  FeedRig rig;
  ASSERT_TRUE(rig.start());
  // Closed menu: nothing is fed.
  rig.game->menu_open.store(0);
  menuaudio_feed(rig.game.get());
  EXPECT_EQ(SDL_GetAudioStreamQueued(rig.stream), 0);
  // Open: whole frames until the queue holds more than four frames.
  rig.game->menu_open.store(1);
  menuaudio_feed(rig.game.get());
  EXPECT_EQ(SDL_GetAudioStreamQueued(rig.stream), 5 * kFrameBytes);
  // Already above the mark: nothing more.
  menuaudio_feed(rig.game.get());
  EXPECT_EQ(SDL_GetAudioStreamQueued(rig.stream), 5 * kFrameBytes);

  // A queue that never fills: the feed returns once the menu closes.
  SDL_ClearAudioStream(rig.stream);
  Drain drain{rig.game.get(), 0, 3};
  SDL_SetAudioStreamPutCallback(rig.stream, drain_put, &drain);
  menuaudio_feed(rig.game.get());
  EXPECT_EQ(drain.frames, 3);
  SDL_SetAudioStreamPutCallback(rig.stream, nullptr, nullptr);
  // A quit request ends it too.
  rig.game->menu_open.store(1);
  rig.game->game_quit.store(1);
  menuaudio_feed(rig.game.get());
  EXPECT_EQ(SDL_GetAudioStreamQueued(rig.stream), 0);
  // Every frame fed was one step of the copy.
  EXPECT_EQ(menuaudio_merge_shadow(menuaudio_menu_shadow(), rig.console.get()), 5 + 3);
}

}  // namespace
