// The game thread on a real console: frames run and published, the step
// limit, the lockstep check and its report, the run options that end it.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/lockstep.h"
#include "frontend/game_thread.h"
#include "frontend/publish.h"
#include "game/game_program_id.h"
#include "game/hook_dispatch.h"
#include "game/instant_dialog.h"
#include "tests/support/console_fixture.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

std::string busy_path() { return std::string(QUILLRUN_PROGRAM_DIR) + "/busy.bin"; }

ConsolePtr busy_console() { return console_fixture_card_file(busy_path()); }

// What start-up hands the thread: the console, the hand-over objects, the
// published frame.
struct GameRig {
  ConsolePtr console;
  FrameHandshake handshake{};
  std::unique_ptr<PublishedFrame> frame{new PublishedFrame()};
  std::unique_ptr<GameThread> game{new GameThread()};

  bool start() {
    console = busy_console();
    if (!console) return false;
    handshake.pacing_semaphore = SDL_CreateSemaphore(0);
    handshake.frame_ready_semaphore = SDL_CreateSemaphore(0);
    handshake.frame_mutex = SDL_CreateMutex();
    game_thread_init(game.get());
    game->console = console.get();
    game->handshake = &handshake;
    game->frame = frame.get();
    return handshake.pacing_semaphore && handshake.frame_ready_semaphore && handshake.frame_mutex;
  }
  // The game thread, joined by the rig even when a failed assertion leaves
  // the test early, so the thread never outlives the records it uses.
  SDL_Thread* thread = nullptr;
  SDL_Thread* start_thread() {
    thread = SDL_CreateThread(game_thread_main, "game", game.get());
    return thread;
  }
  void wait_thread(int* status) {
    SDL_WaitThread(thread, status);
    thread = nullptr;
  }
  ~GameRig() {
    if (thread) {
      game_thread_request_quit(game.get());
      SDL_WaitThread(thread, nullptr);
    }
    if (handshake.pacing_semaphore) SDL_DestroySemaphore(handshake.pacing_semaphore);
    if (handshake.frame_ready_semaphore) SDL_DestroySemaphore(handshake.frame_ready_semaphore);
    if (handshake.frame_mutex) SDL_DestroyMutex(handshake.frame_mutex);
  }
};

// The window's side of the hand-over: a signal only when the previous one
// has been taken and run, then the frame it brought.
TEST(GameThreadThreaded, RunsOneFramePerSignalAndPublishesIt) {
  GameRig rig;
  ASSERT_TRUE(rig.start());
  rig.handshake.window_paces.store(1);
  ASSERT_NE(rig.start_thread(), nullptr);
  const int kFrames = 2000;
  int32_t last_counter = 0;
  for (int n = 1; n <= kFrames; ++n) {
    SDL_SignalSemaphore(rig.handshake.pacing_semaphore);
    ASSERT_TRUE(SDL_WaitSemaphoreTimeout(rig.handshake.frame_ready_semaphore, 5000)) << "frame " << n;
    SDL_LockMutex(rig.handshake.frame_mutex);
    int32_t counter = rig.frame->counter;
    int32_t published = rig.handshake.published;
    int32_t taken = rig.handshake.taken.load();
    int32_t width = rig.frame->width, height = rig.frame->height;
    uint32_t corner = rig.frame->pixels[0];
    SDL_UnlockMutex(rig.handshake.frame_mutex);
    // A new frame for every signal, never a signal taken that was not sent,
    // and a frame published with the count taken before it. A game that
    // waited 35 ms in vain (a loaded machine) runs a frame without a signal:
    // the game does not stall, and the signals sent meanwhile are taken by
    // the frames after, which may run before the window looks.
    ASSERT_GT(counter, last_counter);
    ASSERT_LE(taken, n);
    ASSERT_LE(published, taken);
    EXPECT_GT(width, 0);
    EXPECT_EQ(height, 242);
    EXPECT_EQ(corner >> 24, 0xFFu);  // an opaque ARGB pixel
    last_counter = counter;
    // done follows once the frame is over.
    while (rig.handshake.done.load() < published) SDL_Delay(0);
  }
  // Every signal is taken in the end.
  for (int i = 0; i < 200 && rig.handshake.taken.load() < kFrames; ++i) SDL_Delay(10);
  EXPECT_EQ(rig.handshake.taken.load(), kFrames);
  const int32_t frames = rig.game->frame_counter.load();
  EXPECT_GE(frames, kFrames);
  game_thread_request_quit(rig.game.get());
  int status = -1;
  rig.wait_thread(&status);
  EXPECT_EQ(status, 0);
  EXPECT_GE(rig.game->frame_counter.load(), frames);
  // It leaves with one last wake-up for a window that waits (frames it ran
  // unsignalled on a loaded machine may have left more).
  EXPECT_GE(SDL_GetSemaphoreValue(rig.handshake.frame_ready_semaphore), 1u);
}

// Compiled regions keep their guest frames on the native stack: the game
// thread has room for a frame larger than any default thread stack (8 MiB).
[[gnu::noinline]] int deep_frame(int seed) {
  volatile uint8_t frame[12 << 20];
  for (size_t i = 0; i < sizeof(frame); i += 4096) frame[i] = static_cast<uint8_t>(seed + i);
  frame[sizeof(frame) - 1] = static_cast<uint8_t>(seed);
  int sum = 0;
  for (size_t i = 0; i < sizeof(frame); i += 4096) sum += frame[i];
  return sum + frame[sizeof(frame) - 1];
}

TEST(GameThreadThreaded, TheGameThreadHoldsAFrameLargerThanADefaultStack) {
  int out = 0;
  SDL_Thread* thread = game_thread_create(
      [](void* context) {
        *static_cast<int*>(context) = deep_frame(3);
        return 42;
      },
      &out);
  ASSERT_NE(thread, nullptr) << SDL_GetError();
  int status = -1;
  SDL_WaitThread(thread, &status);
  EXPECT_EQ(status, 42);
  int expected = 0;
  for (size_t i = 0; i < (size_t{12} << 20); i += 4096) expected += static_cast<uint8_t>(3 + i);
  EXPECT_EQ(out, expected + 3);
}

TEST(GameThreadThreaded, FramesLimitEndsTheRunAfterThatFrame) {
  for (int limit : {0, 3}) {
    GameRig rig;
    ASSERT_TRUE(rig.start());
    rig.game->run.turbo = 1;
    rig.game->run.frames_limit = limit;
    ASSERT_NE(rig.start_thread(), nullptr);
    rig.wait_thread(nullptr);
    // --frames 0 still runs the first frame: the test follows the frame.
    EXPECT_EQ(rig.game->frame_counter.load(), limit == 0 ? 1 : limit);
    EXPECT_EQ(rig.game->game_quit.load(), 1);
    EXPECT_EQ(rig.frame->counter, rig.game->frame_counter.load());
  }
}

TEST(GameThreadThreaded, StepLimitStopsTheThreadAndItStillQuits) {
  GameRig rig;
  ASSERT_TRUE(rig.start());
  // A frame needs far more than 1,000 instructions: this one never ends.
  rig.game->run.frame_step_limit = 1000;
  rig.handshake.window_paces.store(1);
  testing::internal::CaptureStderr();
  ASSERT_NE(rig.start_thread(), nullptr);
  SDL_SignalSemaphore(rig.handshake.pacing_semaphore);
  ASSERT_TRUE(SDL_WaitSemaphoreTimeout(rig.handshake.frame_ready_semaphore, 5000));
  game_thread_request_quit(rig.game.get());
  rig.wait_thread(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  char want[64];
  std::snprintf(want, sizeof(want), "The frame did not finish (PC=%04X).\n", rig.console->cpu.pc);
  EXPECT_EQ(err, want);
  EXPECT_EQ(rig.game->game_quit.load(), 1);
  EXPECT_EQ(rig.game->game_error.load(), 0);
  EXPECT_EQ(rig.frame->counter, 0);  // nothing published
}

TEST(GameThreadThreaded, WindowThatStopsSignallingDoesNotStopTheGame) {
  GameRig rig;
  ASSERT_TRUE(rig.start());
  rig.handshake.window_paces.store(1);
  rig.game->run.frames_limit = 3;
  ASSERT_NE(rig.start_thread(), nullptr);
  // No signal at all: every wait times out after 35 ms and the frame runs
  // anyway (no sound stream to pace by).
  rig.wait_thread(nullptr);
  EXPECT_EQ(rig.game->frame_counter.load(), 3);
  EXPECT_EQ(rig.handshake.taken.load(), 0);
  char events[kPacingEventsSize];
  pacing_events_copy(&rig.game->sound.events, events);
  EXPECT_EQ(std::string(events).rfind(" window@0", 0), 0u) << events;
}

TEST(GameThread, PendingGainsReachTheConsoleAndCdCutIsSetEveryFrame) {
  GameRig rig;
  ASSERT_TRUE(rig.start());
  rig.game->pending_mix = MixSettings{1, 0.5f, 0.25f, 0.125f, 1.0f, 0, 0};
  rig.game->pending_mix_set = 1;
  ASSERT_EQ(game_thread_run_frame(rig.game.get()), 0);
  EXPECT_EQ(rig.console->mix.effects_gain, 0.25f);
  EXPECT_EQ(rig.console->mix.cdda_cut, 1u);
  EXPECT_EQ(rig.game->pending_mix_set, 0);
  rig.console->mix.cdda_cut = 0;
  ASSERT_EQ(game_thread_run_frame(rig.game.get()), 0);
  EXPECT_EQ(rig.console->mix.cdda_cut, 1u);
  // The live pad byte is what the console reads.
  rig.game->pad_buttons.store(0x50);
  ASSERT_EQ(game_thread_run_frame(rig.game.get()), 0);
  EXPECT_EQ(rig.console->joy_buttons, 0x50);
}

// Instant dialog's hook is the console's extra hook for a frame whose state
// is on, and only when the tables make it work.
TEST(GameThread, InstantDialogHookFollowsTheFrameState) {
  GameFixtureData fixture;
  std::string error;
  ASSERT_TRUE(game_fixture_data(&fixture, &error)) << error;
  GameRig rig;
  ASSERT_TRUE(rig.start());
  struct Row {
    const GameData* data;
    int32_t on;
    ConsoleHookFn hook;
  };
  const Row rows[] = {{&fixture.data, 1, hook_instant_dialog},
                      {&fixture.data, 0, nullptr},
                      {game_data_product(), 1, nullptr},
                      {&fixture.data, 1, hook_instant_dialog}};
  for (const Row& r : rows) {
    hook_install_data(r.data);
    rig.game->instant_dialog_flag.store(r.on);
    ASSERT_EQ(game_thread_run_frame(rig.game.get()), 0);
    EXPECT_EQ(rig.console->extra_hook, r.hook) << r.on;
  }
  hook_install_data(nullptr);
}

TEST(GameThread, MenuStaysBlockedDuringBootOnlyForDiscGames) {
  struct Row {
    int cd, lockstep, program, frame;
    int blocked;
  };
  const Row rows[] = {{1, 0, -1, 0, 1}, {1, 0, -1, 3999, 1}, {1, 0, -1, 4000, 0}, {1, 0, 4, 9000, 1},
                      {1, 0, 2, 10, 0}, {0, 0, -1, 10, 0},   {1, 1, -1, 10, 0}};
  for (const Row& r : rows) {
    GameRig rig;
    ASSERT_TRUE(rig.start());
    rig.game->run.has_cd_unit = r.cd;
    rig.game->run.lockstep = r.lockstep;
    GameProgramId.store(r.program);
    rig.game->frame_counter.store(r.frame - 1);  // the frame being run is counted first
    ASSERT_EQ(game_thread_run_frame(rig.game.get()), 0);
    EXPECT_EQ(rig.game->menu_blocked.load(), r.blocked) << r.cd << r.lockstep << " " << r.program << " " << r.frame;
  }
  GameProgramId.store(0);
}

// A lockstep pair on the same image agrees; a reference console that is
// changed behind its back is reported, written to the report file, and ends
// the run as an error.
TEST(GameThread, LockstepChecksEveryFrameAndReportsADivergence) {
  GameRig rig;
  ASSERT_TRUE(rig.start());
  ConsolePtr reference = busy_console();
  ASSERT_TRUE(reference);
  std::unique_ptr<LockstepState> lockstep(new LockstepState());
  lockstep_start(lockstep.get(), rig.console.get(), reference.get());
  rig.console->step_hook = lockstep_hook;
  rig.console->lockstep = lockstep.get();
  rig.game->reference = reference.get();
  rig.game->lockstep = lockstep.get();
  rig.game->run.lockstep = 1;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(game_thread_run_frame(rig.game.get()), 0);
  EXPECT_EQ(lockstep->frames, 3u);
  EXPECT_GT(lockstep->compared, 1000u);

  DiscTempFolder folder;
  char old_dir[4096];
  ASSERT_NE(getcwd(old_dir, sizeof(old_dir)), nullptr);
  ASSERT_EQ(chdir(folder.path.c_str()), 0);
  reference->work_ram[0x1F00] ^= 0xFF;  // a RAM byte the program never touches
  testing::internal::CaptureStdout();
  int result = game_thread_run_frame(rig.game.get());
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(chdir(old_dir), 0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(rig.game->game_error.load(), 1);
  EXPECT_NE(out.find("Report written to lockstep_divergence.txt\n"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(folder.file("lockstep_divergence.txt")));
  EXPECT_NE(out.find(lockstep->text), std::string::npos);
}

}  // namespace
