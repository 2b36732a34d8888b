// The fixture disc booted with the object and window trackers and a step
// hook, each frame published as the game thread does it (frame capture on,
// the hook installed).
#pragma once
#include <SDL3/SDL.h>

#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "frontend/publish.h"
#include "game/game_window_tracker.h"
#include "game/hook_dispatch.h"
#include "game/object_tracker.h"
#include "tests/support/disc_fixture.h"

// Owns what one emulated run needs and moves it on a frame at a time. The constructor wires the
// publish context, start() boots the disc and installs hook data, trackers and step hook, and
// frame_and_publish() runs one frame, then publishes it. The context holds raw pointers into this
// object's members, so copying is deleted. Frames may be run only after start() has returned true.
struct PublishingDiscRun {
  Console* console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  std::unique_ptr<ObjectTracker> tracker = std::make_unique<ObjectTracker>();
  FrameHandshake handshake{};
  std::unique_ptr<PublishedFrame> frame = std::make_unique<PublishedFrame>();
  std::unique_ptr<PublishStaging> staging = std::make_unique<PublishStaging>();
  PublishContext context{};

  PublishingDiscRun() {
    handshake.frame_ready_semaphore = SDL_CreateSemaphore(0);
    handshake.frame_mutex = SDL_CreateMutex();
    publish_staging_clear(staging.get());
    context = PublishContext{console, &handshake, frame.get(), nullptr, nullptr, 1, staging.get(), nullptr, 1};
  }
  ~PublishingDiscRun() {
    // Members are destroyed after this body, so the global pointer is cleared while the tracker
    // still exists and never dangles into the next test.
    object_tracker = nullptr;
    gamewin_stay_off();
    hook_install_data(nullptr);
    console_teardown(console);
    std::free(console);
    SDL_DestroySemaphore(handshake.frame_ready_semaphore);
    SDL_DestroyMutex(handshake.frame_mutex);
  }
  PublishingDiscRun(const PublishingDiscRun&) = delete;
  PublishingDiscRun& operator=(const PublishingDiscRun&) = delete;

  bool start(const DiscFixture& disc, const GameData* data, ConsoleHookFn step_hook = hook_dispatch) {
    if (console_setup(console, nullptr, disc.cue_path.c_str()) != 0) return false;
    console_reset(console);
    hook_install_data(data);
    object_tracker_reset(tracker.get());
    object_tracker = tracker.get();
    gamewin_start();
    console->step_hook = step_hook;
    return true;
  }
  void frame_and_publish() {
    console_run_frame(console);
    game_thread_publish(&context);
  }
  // The game's own frame counter (zero page $2000).
  int game_frame() const { return console->work_ram[0] | console->work_ram[1] << 8; }
};
