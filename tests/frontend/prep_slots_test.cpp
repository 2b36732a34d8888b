// Frame slots and the "prep" thread: which slot a frame goes into, the size
// check against the slots, the rewards taken with a frame, the hash, and the
// thread preparing exactly what the window thread would prepare inline.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/image_output.h"
#include "frontend/prep.h"
#include "frontend/present.h"
#include "console/vce.h"
#include "console/vdc.h"
#include "frontend/publish.h"
#include "picture/render.h"
#include "tests/picture/fix_frame.h"
#include "tests/picture/hand_frame.h"
#include "tests/frontend/prep_rig.h"
#include "tests/picture/hud_fixture.h"
#include "tests/frontend/startup_test_run.h"
#include "tests/frontend/window_demo_disc.h"

namespace {

TEST(PrepSlots, TheFreeSlotIsNeitherOnScreenNorLastWritten) {
  PrepRig rig;
  ASSERT_TRUE(rig.start(1));
  PrepState* p = rig.prep.get();
  rig.publish(4, 2, 1);
  struct Row {
    int on_screen, last_written, slot;
  };
  const Row rows[] = {{-1, -1, 0}, {0, -1, 1}, {0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 1, 0}};
  for (const Row& r : rows) {
    p->on_screen = r.on_screen;
    p->last_written = r.last_written;
    EXPECT_EQ(prep_take_frame(p, 1), r.slot) << r.on_screen << " " << r.last_written;
  }
}

TEST(PrepSlots, TakeCopiesTheFrameOnlyWhenNewerUnlessForced) {
  PrepRig rig;
  ASSERT_TRUE(rig.start(1));
  PrepState* p = rig.prep.get();
  EXPECT_EQ(prep_take_frame(p, 1), -1);  // nothing published yet
  rig.publish(3, 2, 7);
  rig.published->clocks_per_pixel = 0;
  rig.published->reward_count = 3;
  rig.published->hud.valid = 1;
  rig.published->hud.map[239] = 0x31FB;
  rig.published->hud.pixels[47][319] = 9;
  const int slot = prep_take_frame(p, 0);
  ASSERT_GE(slot, 0);
  // The HUD capture goes with the frame.
  EXPECT_EQ(p->input.hud.valid, 1);
  EXPECT_EQ(p->input.hud.map[239], 0x31FB);
  EXPECT_EQ(p->input.hud.pixels[47][319], 9);
  EXPECT_EQ(p->input.frame, 1);
  EXPECT_EQ(p->input.width, 3);
  EXPECT_EQ(p->input.clocks_per_pixel, 4);  // 0 reads as 4
  EXPECT_EQ(std::memcmp(p->input.pixels, rig.published->pixels, 6 * sizeof(uint32_t)), 0);
  // The rewards go with the frame and are taken from the published list.
  EXPECT_EQ(p->slots[slot]->snapshot.reward_count, 3);
  EXPECT_EQ(rig.published->reward_count, 0);
  EXPECT_EQ(p->slots[slot]->snapshot.frame, -1);
  prep_fill_slot(p, slot, &p->params);
  prep_finish_slot(p, slot);
  EXPECT_EQ(p->newest_frame, 1);
  EXPECT_EQ(p->newest_ready, slot);
  EXPECT_EQ(p->last_written, slot);
  EXPECT_EQ(prep_take_frame(p, 0), -1);  // not newer
  EXPECT_GE(prep_take_frame(p, 1), 0);   // forced
}

// A published frame with its snapshot: a sprite that is not a window sprite
// over the cells of an open game window, as the console drew it (the sprite
// shows). The windows' redraw puts the background back in the snapshot's
// image and the working image; the redraw check then passes with the mask.
TEST(PrepSlots, TheWindowsRedrawTakesTheMaskedPicture) {
  for (int windows = 0; windows < 2; ++windows) {
    SCOPED_TRACE(windows);
    PrepRig rig;
    ASSERT_TRUE(rig.start(1));
    PrepState* p = rig.prep.get();
    HeapPtr<RenderContext> ctx = zeroed<RenderContext>();
    std::vector<uint32_t> buffer(2048 * 968);
    render_context_init(ctx.get(), buffer.data(), 2048, 968);
    p->render = ctx.get();
    PublishedFrame* f = rig.published.get();
    FrameSnapshot* s = &f->snapshot;
    plain_frame(s);
    hand_sprite(s, 0, 24, 24, 0x0080);  // pixels 24..39; the window covers 0..31
    render_as_captured(ctx.get(), s, s->image);  // the console's picture: mask off
    ASSERT_EQ(s->image[26 * 256 + 26], kHandWhite);
    if (windows) {
      s->windows.count = 1;
      s->windows.windows[0] = {0, 0, 4, 4, 1, 0, 0, kWindowOpen, 0, 4, 0, 0, 0};
    }
    s->frame = 1;
    const int slot = rig.prepare_snapshot_frame(kFrameLines, 1);
    ASSERT_GE(slot, 0);
    const FrameSlot* out = p->slots[slot];
    const uint32_t inside = windows ? kHandRed : kHandWhite;
    EXPECT_EQ(out->frame_fix, windows);
    EXPECT_EQ(out->snapshot.image[26 * 256 + 26], inside);
    EXPECT_EQ(out->processed_image[26 * 256 + 26], inside);
    EXPECT_EQ(out->display_image[26 * 256 + 26], inside);
    EXPECT_EQ(out->display_image[36 * 256 + 36], kHandWhite) << "the sprite outside the window";
    EXPECT_EQ(out->snapshot.redraw_identical, 1);
    EXPECT_EQ(p->redraw_compared, 1);
  }
}

// A published frame torn inside an opening window (its cells written at
// line 100) whose split came late (lines 27-40 one cell off): the two fixes
// repair the slot's snapshot, the working image takes the repaired picture
// and both count for the shutdown. Without frame capture nothing is fixed.
TEST(PrepSlots, TheCaptureFixesRepairTheSlotsFrameAndAreCounted) {
  for (int capture = 0; capture < 2; ++capture) {
    SCOPED_TRACE(capture);
    PrepRig rig;
    ASSERT_TRUE(rig.start(1));
    PrepState* p = rig.prep.get();
    FixContext fix;
    p->render = fix.ctx.get();
    PublishedFrame* f = rig.published.get();
    FrameSnapshot* s = &f->snapshot;
    plain_frame(s);
    s->height = 200;
    for (int i = 0; i < 32 * 32; ++i) s->vram[i] = (i & 1) ? kTileBlue : kTileRed;
    for (int l = 155; l < kFrameLines; ++l) s->lines[l].control = 0x80;
    s->torn = 1;
    s->windows.count = 1;
    s->windows.windows[0] = {4, 11, 8, 4, 1, 4, 11, kWindowOpening, 11, 15, 0, 0, 0};
    s->window_split = kWindowSplitEmpty;
    s->window_split.kind = 1;
    s->window_split.start_byte = 27;  // playfield line i shows row i
    s->window_split.end_word_b = 154;  // and so does the status bar
    s->window_split.end_byte = 0xC0;
    HeapPtr<FrameSnapshot> clean = fix_copy(s);
    for (int r = 11; r < 15; ++r) {
      for (int c = 4; c < 12; ++c) {
        fix_log_write(s, static_cast<uint16_t>(r * 32 + c), kTileGreen, 100);
        clean->vram[r * 32 + c] = kTileGreen;
      }
    }
    for (int l = 27; l <= 40; ++l) s->lines[l].bg_x = 8;
    fix_capture(fix.ctx.get(), s);
    fix_capture(fix.ctx.get(), clean.get());
    const int slot = rig.prepare_snapshot_frame(200, capture);
    ASSERT_GE(slot, 0);
    const FrameSlot* out = p->slots[slot];
    EXPECT_EQ(p->torn_fixed, capture);
    EXPECT_EQ(p->late_scroll_fixed, capture);
    EXPECT_EQ(p->fix_time.count, capture);
    const uint32_t* want = capture ? clean->image : f->pixels;
    EXPECT_EQ(std::memcmp(out->processed_image, want, sizeof(uint32_t) * 256 * 200), 0);
    EXPECT_EQ(std::memcmp(out->display_image, want, sizeof(uint32_t) * 256 * 200), 0);
    if (capture) {
      EXPECT_EQ(out->snapshot.redraw_identical, 1) << "the repaired snapshot draws its own picture";
    }
  }
}

// A published frame that still shows the previous camera: the camera match
// moves the slot's snapshot to the newer camera and sprites, the working
// image takes the moved picture and the tracker counts the match.
TEST(PrepSlots, TheCameraMatchMovesTheSlotsFrameToTheNewerCamera) {
  PrepRig rig;
  ASSERT_TRUE(rig.start(1));
  PrepState* p = rig.prep.get();
  motion_tracker_reset(&p->tracker);
  FixContext fix;
  p->render = fix.ctx.get();
  PublishedFrame* f = rig.published.get();
  FrameSnapshot* s = &f->snapshot;
  fix_camera_frame(s);
  fix_capture(fix.ctx.get(), s);
  // The same frame drawn at the newer camera with the newer sprites.
  HeapPtr<FrameSnapshot> moved = fix_copy(s);
  for (int i = kPlayfieldFirstLine; i < kStatusBarFirstLine; ++i) {
    moved->lines[i].bg_x = 103;
    moved->lines[i].bg_y = static_cast<uint16_t>((252 + i - kPlayfieldFirstLine) & 255);
  }
  std::memcpy(moved->sat, s->objects.snapshot.sat, sizeof moved->sat);
  moved->write_count = 0;
  fix_log_write(moved.get(), kFixVramWrite, 0xFFFF, 60);
  fix_capture(fix.ctx.get(), moved.get());
  const int slot = rig.prepare_snapshot_frame(kFrameLines, 1);
  ASSERT_GE(slot, 0);
  const FrameSlot* out = p->slots[slot];
  EXPECT_EQ(p->tracker.capture_matches, 1);
  EXPECT_EQ(out->snapshot.objects.camera_x, 103);
  EXPECT_EQ(std::memcmp(out->processed_image, moved->image, sizeof(uint32_t) * 256 * kFrameLines), 0);
  EXPECT_EQ(out->snapshot.redraw_identical, 1) << "checked again after the match";
}

TEST(PrepSlots, AFrameLargerThanTheSlotsIsRefused) {
  PrepRig rig;
  ASSERT_TRUE(rig.start(1));
  PrepState* p = rig.prep.get();
  rig.publish(2, 2, 3);
  const uint32_t before = p->input.pixels[0];
  for (const auto& size : {std::pair<int, int>{kFrameMaxWidth + 1, 10}, {10, kFrameMaxHeight + 1}}) {
    rig.published->width = size.first;
    rig.published->height = size.second;
    EXPECT_EQ(prep_take_frame(p, 1), -1) << size.first << "x" << size.second;
  }
  EXPECT_EQ(p->input.pixels[0], before);
  rig.published->width = kFrameMaxWidth;
  rig.published->height = kFrameMaxHeight;
  EXPECT_GE(prep_take_frame(p, 1), 0);
}

TEST(PrepSlots, HashIsFnvOverWordsThenBytes) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(prep_hash_bytes(0xFFFFFFFFu, bytes, 5), 0xA0CB410Du);
  std::unique_ptr<FrameSlot> slot(new FrameSlot());
  slot->width = 2;
  slot->height = 1;
  slot->display_image[0] = slot->processed_image[0] = 0xFF102030u;
  slot->display_image[1] = slot->processed_image[1] = 0xFF405060u;
  EXPECT_EQ(prep_hash_slot(slot.get()), 0x427150D0u);
}

TEST(PrepSlots, SmoothFadesReplaceOnlyPixelsShowingAMovingColour) {
  std::unique_ptr<FadeChannelState[][kFadeChannels]> states(new FadeChannelState[kFadeColours][kFadeChannels]());
  std::unique_ptr<FadeSnapshot> fade(new FadeSnapshot());
  fade->palette[1] = 0x1FF;
  fade->palette[256] = 0x1FF;  // the border's colour
  constexpr int kWidth = 4, kHeight = 2;
  const uint16_t indices[kWidth * kHeight] = {1, 1, kBorderPixel, 0, 1, kBlackPixel, 2, 1};
  uint32_t image[kWidth * kHeight];
  EXPECT_EQ(prep_smooth_fades(states.get(), fade.get(), indices, kWidth, kHeight, true, image), 0);
  // White one level down in a fade: colour 1 ramps.
  fade->palette[1] = fade->palette[256] = 0x1B6;
  fade->in_fade[1] = fade->in_fade[256] = 1;
  const uint32_t direct = vce_colour_cache[0x1B6];
  for (uint32_t& p : image) p = direct;
  image[4] = 0xFF123456;  // index 1 showing another colour (changed during the frame)
  const uint32_t before[kWidth * kHeight] = {image[0], image[1], image[2], image[3],
                                             image[4], image[5], image[6], image[7]};
  EXPECT_EQ(prep_smooth_fades(states.get(), fade.get(), indices, kWidth, kHeight, true, image), 2);
  const uint32_t ramped = 0xFFF5F5F5u;
  const uint32_t expected[kWidth * kHeight] = {ramped, ramped, before[2], before[3],
                                               before[4], before[5], before[6], ramped};
  for (int i = 0; i < kWidth * kHeight; ++i) EXPECT_EQ(image[i], expected[i]) << i;
  // Disabled: nothing moves, nothing changes.
  for (uint32_t& p : image) p = direct;
  EXPECT_EQ(prep_smooth_fades(states.get(), fade.get(), indices, kWidth, kHeight, false, image), 0);
  for (uint32_t p : image) EXPECT_EQ(p, direct);
}

TEST(PrepSlotsThreaded, TheThreadPreparesWhatInlinePreparationWould) {
  DiscTempFolder folder;
  const std::string threaded_file = folder.file("threaded.txt");
  const std::string inline_file = folder.file("inline.txt");
  {
    PrepRig threaded;
    ASSERT_TRUE(threaded.start(0, threaded_file.c_str()));
    ASSERT_NE(threaded.prep->thread, nullptr);
    PrepRig here;
    ASSERT_TRUE(here.start(1, inline_file.c_str()));
    for (uint32_t frame = 1; frame <= 5; ++frame) {
      const int w = 200 + static_cast<int>(frame) * 31, h = 180 + static_cast<int>(frame) * 11;
      threaded.publish(w, h, frame);
      // Each frame is prepared before the next is published.
      for (int tries = 0; tries < 200; ++tries) {
        SDL_WaitSemaphoreTimeout(threaded.handshake.frame_ready_semaphore, 20);
        SDL_LockMutex(threaded.prep->slot_mutex);
        const bool ready = threaded.prep->newest_frame == static_cast<int32_t>(frame);
        SDL_UnlockMutex(threaded.prep->slot_mutex);
        if (ready) break;
      }
      here.publish(w, h, frame);
      SDL_LockMutex(here.prep->prep_mutex);
      SDL_LockMutex(here.handshake.frame_mutex);
      const int slot = prep_take_frame(here.prep.get(), 1);
      SDL_UnlockMutex(here.handshake.frame_mutex);
      ASSERT_GE(slot, 0);
      prep_fill_slot(here.prep.get(), slot, &here.prep->params);
      prep_finish_slot(here.prep.get(), slot);
      SDL_UnlockMutex(here.prep->prep_mutex);
    }
    SDL_LockMutex(threaded.prep->slot_mutex);
    const int slot = threaded.prep->newest_ready;
    SDL_UnlockMutex(threaded.prep->slot_mutex);
    ASSERT_GE(slot, 0);
    const FrameSlot* s = threaded.prep->slots[slot];
    EXPECT_EQ(s->frame, 5);
    EXPECT_EQ(std::memcmp(s->display_image, threaded.published->pixels, sizeof(uint32_t) * s->width * s->height), 0);
    EXPECT_EQ(threaded.prep->prepared_by_thread, 5);
  }
  const std::string a = window_read_file(threaded_file), b = window_read_file(inline_file);
  EXPECT_EQ(window_count(a, "\n"), 5) << a;
  EXPECT_EQ(a, b);
}

// Smooth motion on the CPU prepares every frame on the window thread: the
// threaded run needs it off to prepare on its own thread.
std::string settings_without_smooth_motion(const DiscFixture& disc) {
  const std::string path = disc.folder.file("no_motion.ini");
  std::ofstream(path) << "; Quillrun settings\nsmooth_motion=0\n";
  return path;
}

TEST(PrepSlotsThreaded, DemoDiscHashesAgreeThreadedAndInline) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  const std::string save = disc.folder.file("demo.brm");
  const std::string threaded_file = disc.folder.file("threaded.txt");
  const std::string inline_file = disc.folder.file("inline.txt");
  const std::string settings = settings_without_smooth_motion(disc);
  std::unique_ptr<FrontendState> state(new FrontendState());
  StartupRun threaded = startup_run_state(state.get(), {"--frames", "60", "--config", settings, "--prep-hashes",
                                                        threaded_file, "--save", save, disc.cue_path});
  ASSERT_EQ(threaded.code, 0) << threaded.err << threaded.out;
  EXPECT_GT(state->prep.prepared_by_thread, 30) << threaded.out;
  StartupRun here = startup_run_words({"--frames", "60", "--config", settings, "--prep-inline", "--prep-hashes",
                                       inline_file, "--save", save, disc.cue_path});
  ASSERT_EQ(here.code, 0) << here.err;
  const std::map<long, std::string> a = window_hash_lines(window_read_file(threaded_file));
  const std::map<long, std::string> b = window_hash_lines(window_read_file(inline_file));
  // The window may skip a frame now and then; the frames both prepared must agree.
  int common = 0;
  for (const auto& [frame, hash] : a) {
    auto other = b.find(frame);
    if (other == b.end()) continue;
    ++common;
    EXPECT_EQ(hash, other->second) << "frame " << frame;
  }
  EXPECT_GE(common, 30) << window_read_file(threaded_file) << "\n--\n" << window_read_file(inline_file);
  // A frame appears once per file, in preparation order.
  const std::string text = window_read_file(threaded_file);
  EXPECT_EQ(window_count(text, "\n"), static_cast<int>(a.size()));
}

// The whole program prepares every frame with its snapshot and compares the
// redraw: on the demo disc every one is identical. Smooth motion is drawn on
// the CPU and reported with the walk rhythm (no object state on this disc:
// nothing walks).
TEST(PrepSlotsThreaded, DemoDiscEveryPreparedFrameRedrawsIdentical) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  std::unique_ptr<FrontendState> state(new FrontendState());
  StartupRun run = startup_run_state(state.get(), {"--frames", "300", "--walk-rhythm", "10", "50", "--save",
                                                   disc.folder.file("demo.brm"), disc.cue_path});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  const PrepState& p = state->prep;
  // A loaded machine's window skips frames (a sanitizer build with smooth
  // motion was seen preparing 199 of the 300, and 119 on a machine busy with
  // other builds); many must still be compared.
  EXPECT_GE(p.redraw_compared, 60) << run.out;
  EXPECT_EQ(p.redraw_compared, p.prepared_by_thread + p.prepared_inline);
  EXPECT_EQ(p.redraw_identical, p.redraw_compared);
  EXPECT_GE(state->motion_images, p.redraw_compared);
  const std::string smooth = "Smooth motion: " + std::to_string(state->motion_images) + " images, ";
  const std::string identical = "; " + std::to_string(p.redraw_identical) + " of " +
                                std::to_string(p.redraw_compared) + " frames redrawn identical.\n";
  const size_t at = run.out.find(smooth);
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(identical, at), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("GPU: without its own blending (CPU); 0 images assembled on it (0 frames not assembled).\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Tarn rhythm (frames 10-49): 0 walking, 0 at the rhythm of 0.0, 0 stops midway (1st: -1)\n"),
            std::string::npos)
      << run.out;
}

// Two runs of the demo disc with smooth motion prepare the same slots: a
// frame prepared in both, with the frame before it, hashes the same (its
// snapshot image and its motion parameters at five fractions).
TEST(PrepSlotsThreaded, DemoDiscSmoothMotionHashesAgreeBetweenRuns) {
  DiscFixture disc;
  ASSERT_TRUE(window_demo_disc(&disc));
  const std::string save = disc.folder.file("demo.brm");
  std::map<long, std::string> runs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string file = disc.folder.file("hashes" + std::to_string(i) + ".txt");
    // Long enough that a loaded machine, whose window skips frames, still
    // prepares many pairs of frames in both runs.
    StartupRun run = startup_run_words({"--frames", "300", "--prep-hashes", file, "--save", save, disc.cue_path});
    ASSERT_EQ(run.code, 0) << run.err << run.out;
    runs[i] = window_hash_lines(window_read_file(file));
  }
  int compared = 0;
  for (const auto& [frame, hash] : runs[0]) {
    if (runs[0].count(frame - 1) == 0 || runs[1].count(frame - 1) == 0 || runs[1].count(frame) == 0) continue;
    ++compared;
    EXPECT_EQ(hash, runs[1][frame]) << "frame " << frame;
  }
  // Under ThreadSanitizer the window shows only a few frames of the run, so
  // pairs prepared in both runs are rare; one is enough to compare.
  EXPECT_GE(compared, 1) << "frames prepared in both runs with the frame before them";
}

// The published HUD capture and counter gap reach the slot's layout, and the
// cropped image's HUD band shows the re-laid-out status bar.
TEST(PrepSlots, ACroppedSlotCarriesTheHudAndItsCounter) {
  PrepRig rig;
  ASSERT_TRUE(rig.start(1));
  PrepState* p = rig.prep.get();
  HudFixture hud;
  hud_fixture_status_bar(&hud);
  const uint32_t* picture = hud.draw();
  std::vector<uint32_t> bands[2];
  for (int valid : {1, 0}) {
    SCOPED_TRACE(valid);
    rig.publish(336, 242, 5);
    PublishedFrame* f = rig.published.get();
    std::memcpy(f->pixels, picture, 336 * 242 * sizeof(uint32_t));
    f->program_kind = 1;
    f->hud = *hud.hud;
    f->hud.valid = static_cast<uint8_t>(valid);
    f->hud_counter_gap = 3800;
    const int slot = rig.take_and_fill(cropped_output_params(3));  // Compact: 288 x 128 and 26 HUD rows, at 1x
    ASSERT_GE(slot, 0);
    const FrameSlot* s = p->slots[slot];
    ASSERT_EQ(s->composition_scale, 1);
    ASSERT_EQ(s->layout.out_height, 154);
    EXPECT_EQ(s->layout.hud, valid ? &s->view.hud_copy : nullptr);
    EXPECT_EQ(s->layout.counter_valid, 1);
    EXPECT_EQ(s->layout.counter_value, 3800);
    EXPECT_NE(s->layout.hud_glyph, nullptr);
    bands[valid].assign(s->assembled_image + 128 * 288, s->assembled_image + 154 * 288);
    p->on_screen = slot;
  }
  EXPECT_NE(bands[1], bands[0]);
}

// A published field-screen frame (kind 1) with the border cropped: the slot
// holds the assembled view, and the window shows it at the layout's size
// with the HUD background below it; crop "frame" keeps 320 x 213.
TEST(PrepSlots, ACroppedSlotIsDrawnWithItsLayoutAndTheHudBand) {
  constexpr uint32_t kRed = 0xFFB60000u, kGreen = 0xFF00B600u, kBlue = 0xFF0000B6u;
  PrepRig rig;
  ASSERT_TRUE(rig.start(1));
  PrepState* p = rig.prep.get();
  SDL_Surface* surface = SDL_CreateSurface(1152, 960, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kUploadWidth, kUploadHeight);
  ASSERT_NE(texture, nullptr);
  const struct {
    int crop;
    int width, height;
  } cases[] = {{2, 288, 166}, {1, 320, 213}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crop);
    rig.publish(336, 242, 5);
    // Console colours (level 5 = 182) survive the rounding of an untabled
    // fade: red border, green playfield, blue HUD rows.
    PublishedFrame* f = rig.published.get();
    for (int y = 0; y < 242; ++y) {
      for (int x = 0; x < 336; ++x) {
        const bool playfield = x >= 24 && x < 312 && y >= 27 && y < 155;
        f->pixels[y * 336 + x] = playfield ? kGreen : (y >= 179 && y < 220 ? kBlue : kRed);
      }
    }
    f->program_kind = 1;
    PresentationParams params = cropped_output_params(c.crop);
    params.display.hud_background = 7;  // Wine: 480024 to 240000
    const int slot = rig.take_and_fill(params);
    ASSERT_GE(slot, 0);
    const FrameSlot* s = p->slots[slot];
    ASSERT_EQ(s->composition_scale, 1);
    ASSERT_EQ(s->layout.out_width, c.width);
    ASSERT_EQ(s->layout.out_height, c.height);
    EXPECT_EQ(s->assembled_image[0], c.crop == 2 ? kGreen : kRed);

    WindowState w{};
    w.renderer = renderer;
    w.display = params.display;
    ImageOutput out{};
    ASSERT_EQ(output_copy_rows(texture, s->assembled_image, c.width, c.height), 0);
    output_draw_image(&out, &w, texture, c.width, c.height, 1, 0, 4, nullptr, 0, &s->layout);
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(read, nullptr);
    SDL_Surface* argb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(read);
    auto at = [&](int x, int y) {
      return reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch)[x] | 0xFF000000u;
    };
    OutputRect rect;
    int rx = 0, ry = 0;
    output_rect(1152, 960, c.width, c.height, 4, &params.display, &rect, &rx, &ry);
    ASSERT_LT(rect.y + rect.h, 960);
    // The view, and below the image the band in Wine's bottom colour when
    // cropped (black around the uncropped one).
    EXPECT_EQ(at(rect.x + 2, rect.y + 2), c.crop == 2 ? kGreen : kRed);
    EXPECT_EQ(at(rect.x + rect.w / 2, rect.y + rect.h / 4), kGreen);
    EXPECT_EQ(at(rect.x + rect.w / 2, (rect.y + rect.h + 960) / 2), c.crop == 2 ? 0xFF240000u : 0xFF000000u);
    EXPECT_EQ(at(rect.x + rect.w / 2, rect.y / 2), 0xFF000000u);
    SDL_DestroySurface(argb);
    present_destroy(&w.present);
    p->on_screen = slot;
  }
  // Another screen kind is drawn uncropped.
  rig.publish(336, 242, 6);
  rig.published->program_kind = 0;
  PresentationParams params{};
  params.display.crop = 2;
  params.has_assembled_texture = 1;
  const int slot = rig.take_and_fill(params);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(p->slots[slot]->composition_scale, 0);
  EXPECT_EQ(p->view.frames, 3);
  EXPECT_EQ(p->view.bordered_frames, 2);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
}

}  // namespace
