// Publication's torn-pixel step on a whole console: render_vram writes tile
// $200 (BAT rows 4, 12 and 24, columns 0-7) from a raster interrupt at line
// 60 and copies it back by DMA at line 150, so BAT row 12 (lines 96-103)
// shows a tile that the frame's finished VRAM no longer holds: the frame's
// background is torn there, and the frame is torn inside the game's windows
// only when a window covers it.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <memory>

#include "console/console_step.h"
#include "frontend/publish.h"
#include "picture/snapshot.h"
#include "tests/picture/corpus_run.h"

namespace {

TEST(PublishTorn, ARasterTileWriteTearsTheFrameInsideAWindowOverIt) {
  CorpusRun run;
  std::string error;
  ASSERT_TRUE(corpus_open(&run, "render_vram", &error)) << error;
  for (int f = 0; f < 28; ++f) ASSERT_EQ(console_run_frame(run.console), 1);

  FrameHandshake handshake{};
  handshake.frame_ready_semaphore = SDL_CreateSemaphore(0);
  handshake.frame_mutex = SDL_CreateMutex();
  std::unique_ptr<PublishedFrame> frame(new PublishedFrame());
  std::unique_ptr<PublishStaging> staging(new PublishStaging());
  publish_staging_clear(staging.get());
  PublishStats stats{};
  PublishContext context{run.console, &handshake, frame.get(), nullptr, run.log, 1, staging.get(), &stats, 1};

  GameWindowRecord over{};
  over.width = 8;
  over.height = 1;
  over.cell_y = 12;
  over.state = kWindowOpen;
  GameWindowRecord elsewhere = over;
  elsewhere.cell_x = 20;
  elsewhere.cell_y = 2;
  struct Case {
    const char* what;
    int windows;
    GameWindowRecord window;
    int hook;
    int torn;
  };
  const Case cases[] = {
      {"no window", 0, over, 1, 0},
      {"a window over the written tile", 1, over, 1, 1},
      {"a window elsewhere", 1, elsewhere, 1, 0},
      {"a window over it without the hook", 1, over, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(console_run_frame(run.console), 1);
    int32_t in_windows = 0;
    EXPECT_GT(snapshot_count_torn_pixels(run.log->vram_copy, run.log->writes, run.log->write_count, run.log->lines,
                                         nullptr, -1, &in_windows),
              0)
        << "the frame's background is torn";
    staging->windows = GameWindowSnapshot{};
    staging->windows.count = k.windows;
    staging->windows.windows[0] = k.window;
    context.hook_installed = k.hook;
    const int32_t before = stats.torn_frames;
    game_thread_publish(&context);
    EXPECT_EQ(frame->snapshot.frame, frame->counter);
    EXPECT_EQ(frame->snapshot.torn, k.torn);
    EXPECT_EQ(stats.torn_frames - before, k.torn);
  }
  SDL_DestroySemaphore(handshake.frame_ready_semaphore);
  SDL_DestroyMutex(handshake.frame_mutex);
  corpus_close(&run);
}

}  // namespace
