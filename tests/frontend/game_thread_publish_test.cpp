// The frame hand-over: the newest frame under frame_mutex, whole, with the
// consumers woken once.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/vdc_frame_log.h"
#include "frontend/publish.h"
#include "game/fade_track.h"
#include "game/fade_tracker.h"
#include "game/visual_equipment_data.h"
#include "tests/support/equip_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

struct PublishRig {
  Console* console = static_cast<Console*>(std::calloc(1, sizeof(Console)));
  FrameHandshake handshake{};
  std::unique_ptr<PublishedFrame> frame{new PublishedFrame()};
  PublishContext context{};

  PublishRig() {
    handshake.frame_ready_semaphore = SDL_CreateSemaphore(0);
    handshake.frame_mutex = SDL_CreateMutex();
    context = PublishContext{console, &handshake, frame.get(), nullptr, nullptr, 0, nullptr, nullptr, 0};
  }
  ~PublishRig() {
    SDL_DestroySemaphore(handshake.frame_ready_semaphore);
    SDL_DestroyMutex(handshake.frame_mutex);
    std::free(console);
  }
  // A picture whose every pixel says which frame it is.
  void paint(uint32_t n, int width, int height) {
    console->vce.width = width;
    console->vce.height = height;
    console->vce.clocks_per_pixel = 4;
    for (int i = 0; i < width * height; ++i) {
      console->vce.argb_frame[i] = n;
      // A finished frame: the encoder keeps its indices apart from the
      // picture it goes on to build.
      console->vce.index_frame[i] = static_cast<uint16_t>(n);
      console->vce.previous_index_frame[i] = static_cast<uint16_t>(n);
    }
  }
};

TEST(GameThreadPublish, CopiesThePictureAndCounts) {
  PublishRig rig;
  rig.paint(7, 256, 242);
  rig.handshake.taken.store(5);
  game_thread_publish(&rig.context);
  EXPECT_EQ(rig.frame->counter, 1);
  EXPECT_EQ(rig.handshake.published, 5);
  EXPECT_EQ(rig.frame->width, 256);
  EXPECT_EQ(rig.frame->height, 242);
  EXPECT_EQ(rig.frame->clocks_per_pixel, 4);
  EXPECT_EQ(rig.frame->pixels[256 * 242 - 1], 7u);
  EXPECT_EQ(rig.frame->index_image[256 * 242 - 1], 7);
  EXPECT_EQ(SDL_GetSemaphoreValue(rig.handshake.frame_ready_semaphore), 1u);
  // Not taken yet: a second publish does not count the semaphore up.
  rig.paint(8, 320, 242);
  game_thread_publish(&rig.context);
  EXPECT_EQ(rig.frame->counter, 2);
  EXPECT_EQ(rig.frame->pixels[0], 8u);
  EXPECT_EQ(SDL_GetSemaphoreValue(rig.handshake.frame_ready_semaphore), 1u);
}

TEST(GameThreadPublish, CarriesTheHudCapture) {
  PublishRig rig;
  game_fixture_hud(rig.console);
  rig.paint(7, 256, 242);
  game_thread_publish(&rig.context);
  EXPECT_EQ(rig.frame->hud.valid, 1);
  EXPECT_EQ(rig.frame->hud.map[0], kHudFixtureFirstWord);
  EXPECT_EQ(rig.frame->hud.value, 0x123456);
  EXPECT_EQ(rig.frame->hud_counter_gap, 0) << "no item 260";
  // Item 260 showing 1200 at cell row 0, columns 0-4 (map column 2 on, row 4).
  const uint16_t item[5] = {0x3000 | 260, 0x3000 | 450, 0x3000 | 451, 0x3000 | 449, 0x3000 | 449};
  for (int c = 0; c < 5; ++c) rig.console->vdc.vram[2 + c + 64 * 4] = item[c];
  const struct {
    uint32_t value;
    int32_t gap;
  } gaps[] = {{5000, 3800}, {1200, 0}, {900, 0}};
  for (const auto& g : gaps) {
    rig.console->work_ram[0x0C4A] = static_cast<uint8_t>(g.value);
    rig.console->work_ram[0x0C4B] = static_cast<uint8_t>(g.value >> 8);
    rig.console->work_ram[0x0C4C] = static_cast<uint8_t>(g.value >> 16);
    game_thread_publish(&rig.context);
    EXPECT_EQ(rig.frame->hud_counter_gap, g.gap) << g.value;
  }
  // A HUD scroll off the cell grid publishes an invalid capture.
  game_fixture_hud(rig.console, 20, 7);
  game_thread_publish(&rig.context);
  EXPECT_EQ(rig.frame->hud.valid, 0);
  EXPECT_EQ(rig.frame->hud.map[0], 0);
  EXPECT_EQ(rig.frame->hud_counter_gap, 0);
}

TEST(GameThreadPublish, CapturesTheSnapshotOnlyWhileCaptureIsOn) {
  PublishRig rig;
  VdcFrameLog* log = vdc_frame_log_create();
  ASSERT_NE(log, nullptr);
  log->last_line = 0;
  log->lines[0] = {1, 0xC0, 0, 256, 0, 0, 0, 0};
  log->vram_copy[5] = 0x1234;
  rig.context.frame_log = log;
  rig.context.frame_capture_on = 1;
  PublishStaging staging;
  publish_staging_clear(&staging);
  staging.windows.count = 1;
  rig.context.staging = &staging;
  rig.paint(7, 256, 242);
  game_thread_publish(&rig.context);
  const FrameSnapshot& s = rig.frame->snapshot;
  EXPECT_EQ(s.frame, rig.frame->counter);
  EXPECT_EQ(s.vram[5], 0x1234);
  EXPECT_EQ(s.image[0], 7u);
  EXPECT_EQ(log->last_line, -1) << "the log is taken";
  EXPECT_EQ(s.windows.count, 1) << "the staged windows";
  EXPECT_EQ(s.objects.mode, 0);
  EXPECT_EQ(s.window_split.kind, 0);
  EXPECT_EQ(s.window_split.start_line, -1);
  EXPECT_EQ(s.window_split.end_line, -1);
  EXPECT_EQ(s.hero_equipment.art_set, 0);
  // Capture off: the picture is published, the snapshot keeps the last one.
  rig.context.frame_capture_on = 0;
  rig.paint(8, 256, 242);
  game_thread_publish(&rig.context);
  EXPECT_EQ(rig.frame->pixels[0], 8u);
  EXPECT_EQ(s.frame, rig.frame->counter - 1);
  EXPECT_EQ(s.image[0], 7u);
  vdc_frame_log_destroy(log);
}

TEST(GameThreadPublish, RecordsTheHerosEquipmentAndPaletteStates) {
  PublishRig rig;
  VdcFrameLog* log = vdc_frame_log_create();
  ASSERT_NE(log, nullptr);
  log->last_line = 0;
  log->lines[0] = {1, 0xC0, 0, 256, 0, 0, 0, 0};
  rig.context.frame_log = log;
  rig.context.frame_capture_on = 1;
  auto unit = std::make_unique<CdUnit>();
  rig.console->cd_unit = unit.get();
  std::memcpy(unit->cd_ram + 0x4322, kEquipFixtureReference2, 3);
  rig.console->work_ram[0x0C71] = 5;
  rig.console->work_ram[0x0C72] = kNoEquipment;
  rig.console->work_ram[0x0C73] = 0;
  auto fx = std::make_unique<EquipFixture>();
  equip_fixture_make(fx.get());
  // Palette 13 as the art's reference, palette 14 one flat colour.
  for (int i = 1; i < 16; ++i) {
    rig.console->vce.palette[256 + 13 * 16 + i] = fx->art.palettes[0][i];
    rig.console->vce.palette[256 + 14 * 16 + i] = 0x1FF;
  }
  rig.paint(7, 256, 242);
  // The product's table: nothing matches, not even the zero flag byte.
  game_thread_publish(&rig.context);
  const FrameSnapshot& s = rig.frame->snapshot;
  EXPECT_EQ(s.hero_equipment.art_set, 0);
  EXPECT_EQ(s.hero_equipment.weapon, 5);
  EXPECT_EQ(s.hero_fades[0].kind, kHeroFadeNone);
  equip_data_set(&fx->data);
  game_thread_publish(&rig.context);
  equip_data_set(nullptr);
  EXPECT_EQ(s.hero_equipment.art_set, 2);
  EXPECT_EQ(s.hero_equipment.shield, 0);
  EXPECT_EQ(s.hero_fades[0].kind, kHeroFadeReference);
  EXPECT_EQ(s.hero_fades[1].kind, kHeroFadeFlat);
  EXPECT_EQ(s.hero_fades[1].flat_colour, 0x1FF);
  rig.console->cd_unit = nullptr;
  vdc_frame_log_destroy(log);
}

TEST(GameThreadPublish, TheIndexImageIsTheFinishedFrames) {
  PublishRig rig;
  rig.paint(3, 256, 242);
  // The step that ended the frame ran on into the next one: the first rows of
  // the next frame are in the encoder's working index picture already.
  for (int i = 0; i < 256 * 20; ++i) rig.console->vce.index_frame[i] = 0x1FF;
  game_thread_publish(&rig.context);
  for (int i : {0, 256 * 20 - 1, 256 * 20, 256 * 242 - 1}) EXPECT_EQ(rig.frame->index_image[i], 3) << "pixel " << i;
}

TEST(GameThreadPublish, AFrameWithoutAPicturePublishesNothing) {
  PublishRig rig;
  for (auto [w, h] : {std::pair{0, 242}, std::pair{256, 0}, std::pair{-1, 5}}) {
    rig.paint(1, 0, 0);
    rig.console->vce.width = w;
    rig.console->vce.height = h;
    rig.handshake.taken.store(3);
    game_thread_publish(&rig.context);
    EXPECT_EQ(rig.frame->counter, 0);
    EXPECT_EQ(rig.handshake.published, 0);
    EXPECT_EQ(SDL_GetSemaphoreValue(rig.handshake.frame_ready_semaphore), 0u);
  }
}

TEST(GameThreadPublish, ProgramKind) {
  const std::pair<int, int> rows[] = {{-1, 0}, {0, 0}, {1, 2}, {4, 0}, {8, 1}, {48, 1}, {49, 0}};
  for (auto [id, kind] : rows) EXPECT_EQ(publish_program_kind(id), kind) << id;
}

// One thread publishes numbered frames as fast as it can, another takes them
// as a window would: every frame it sees is whole, the numbers only grow,
// and the last frame published is the last one seen.
TEST(GameThreadPublishThreaded, HandOverNeverTearsNorLosesTheNewestFrame) {
  PublishRig rig;
  const uint32_t kFrames = 3000;
  const int width = 256, height = 242;
  std::thread game([&] {
    for (uint32_t n = 1; n <= kFrames; ++n) {
      rig.paint(n, width, height);
      rig.handshake.taken.store(static_cast<int32_t>(n));
      game_thread_publish(&rig.context);
    }
  });
  int32_t seen = 0;
  int wakeups = 0;
  while (seen < static_cast<int32_t>(kFrames)) {
    if (!SDL_WaitSemaphoreTimeout(rig.handshake.frame_ready_semaphore, 5000)) break;
    ++wakeups;
    SDL_LockMutex(rig.handshake.frame_mutex);
    const int32_t counter = rig.frame->counter;
    bool whole = true;
    for (int i = 0; i < width * height; ++i) {
      if (rig.frame->pixels[i] != static_cast<uint32_t>(counter)) {
        whole = false;
        break;
      }
    }
    const int32_t published = rig.handshake.published;
    SDL_UnlockMutex(rig.handshake.frame_mutex);
    ASSERT_TRUE(whole) << "frame " << counter << " torn";
    ASSERT_GE(counter, seen);
    ASSERT_EQ(published, counter);
    seen = counter;
    ASSERT_LE(SDL_GetSemaphoreValue(rig.handshake.frame_ready_semaphore), 1u);
  }
  game.join();
  EXPECT_EQ(seen, static_cast<int32_t>(kFrames));
  EXPECT_GT(wakeups, 0);
}

// White at column k of a fade table of v x k / 7 rounded.
uint16_t white_at(int k) {
  const int v = (7 * k + 3) / 7;
  return static_cast<uint16_t>(v | v << 3 | v << 6);
}

// The hero's first reference colour (sprite palette 13, colour 1) known as
// white at fade level k, and shown so.
void hero_white_at(Console* console, int k) {
  FadeTracker* t = fade_tracker();
  t->table_captured = 1;
  for (int i = 0; i < kFadeTableBytes; ++i) t->table[i] = static_cast<uint8_t>(((i / 8) * (i % 8) + 3) / 7);
  t->slots[465] = FadeEntry{0x1FF, static_cast<uint8_t>(k), 0, 1, t->stamp};
  console->vce.palette[465] = white_at(k);
}

TEST(GameThreadPublish, TheFadeSnapshotGoesWithEveryFrameAndSmoothsTheCapturedPalette) {
  std::memset(fade_tracker(), 0, sizeof(FadeTracker));
  for (int smooth : {1, 0}) {
    SCOPED_TRACE(smooth);
    PublishRig rig;
    VdcFrameLog* log = vdc_frame_log_create();
    ASSERT_NE(log, nullptr);
    std::unique_ptr<PublishStaging> staging(new PublishStaging());
    publish_staging_clear(staging.get());
    rig.context.staging = staging.get();
    rig.context.frame_log = log;
    rig.context.frame_capture_on = 1;
    rig.context.smooth_fades = smooth;
    rig.paint(7, 256, 242);
    hero_white_at(rig.console, 4);
    game_thread_publish(&rig.context);
    EXPECT_EQ(rig.frame->fade.palette[465], white_at(4));
    EXPECT_EQ(rig.frame->fade.entries[465].level, 4);
    // One level down: in a fade, so the captured palette ramps towards it
    // (a quarter of the way in the first frame) with smooth fades on.
    hero_white_at(rig.console, 3);
    game_thread_publish(&rig.context);
    const FrameSnapshot& s = rig.frame->snapshot;
    ASSERT_EQ(rig.frame->fade.in_fade[465], 1);
    const int v4 = (7 * 4 + 3) / 7, v3 = (7 * 3 + 3) / 7;
    const uint32_t level = static_cast<uint32_t>((64 * v4 - 16) * 255 / 448);
    if (smooth) {
      EXPECT_EQ(s.argb_palette[465], 0xFF000000u | level << 16 | level << 8 | level);
      EXPECT_EQ(s.level_blue[v3], level);
      EXPECT_EQ(s.level_red[v3], level);
      EXPECT_EQ(s.level_green[v3], level);
    } else {
      EXPECT_EQ(s.argb_palette[465], vce_colour_cache[white_at(3)]);
      EXPECT_EQ(s.level_blue[v3], v3 * 255 / 7);
    }
    // Colours outside the hero's reference palette leave the levels alone.
    EXPECT_EQ(s.level_blue[7], 255);
    // Capture off: the fade snapshot is still published.
    rig.context.frame_capture_on = 0;
    hero_white_at(rig.console, 2);
    game_thread_publish(&rig.context);
    EXPECT_EQ(rig.frame->fade.entries[465].level, 2);
    vdc_frame_log_destroy(log);
    std::memset(fade_tracker(), 0, sizeof(FadeTracker));
  }
}

}  // namespace
