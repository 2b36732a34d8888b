// GPU smooth motion's layers, built on the preparing side: what is refused,
// the 16-cell line limit, and sprite rows decoded as the VDC reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "picture/motion_gpu_layers.h"
#include "picture/motion_tracker.h"
#include "picture/render.h"
#include "tests/picture/hand_frame.h"

namespace {

// Hand-made frames go through build(), which resets the tracker, initialises a context and fills
// the layers held by Built. The tests then read the header for acceptance and counts, and the
// pixel arrays for the frame, the strips and the sprite cells. A frame must be complete, with
// redraw_identical set, before build() for its runs and pieces to appear. Two tests skip build()
// and hand raw SAT words to the line limit and the row decoder.
struct Built {
  HeapPtr<GpuMotionLayers> layers = zeroed<GpuMotionLayers>();
  HeapPtr<MotionTracker> tracker = zeroed<MotionTracker>();
  HeapPtr<RenderContext> ctx = zeroed<RenderContext>();
};

void build(Built* b, const FrameSnapshot* s) {
  motion_tracker_reset(b->tracker.get());
  // No output buffer is given, because the layers are read straight from memory and no output
  // image is drawn.
  render_context_init(b->ctx.get(), nullptr, 0, 0);
  motion_gpu_build_layers(b->layers.get(), true, b->tracker.get(), b->ctx.get(), s, false);
}

TEST(MotionGpuLayers, FramesTheTexturesCannotHoldAreLeftUnbuilt) {
  // runs and pieces are compared for built frames; a refused frame is checked on built alone.
  struct Case {
    const char* name;
    void (*change)(FrameSnapshot*);
    int built;
    int runs;
    int pieces;
  };
  const Case cases[] = {
      {"every line one run and one piece", [](FrameSnapshot*) {}, 1, 1, 1},
      {"a line with another start", [](FrameSnapshot* s) { s->lines[100].start = 8; }, 0, 0, 0},
      {"a line with another sprite-line offset", [](FrameSnapshot* s) { s->lines[100].display_line = 7; }, 0, 0, 0},
      {"29 one-line runs: 1,015 strip rows",
       [](FrameSnapshot* s) {
         // Different X scrolls keep neighbouring lines from sharing a run. A run takes its lines
         // plus 34 margin rows, so 29 one-line runs need 29 x 35 = 1,015 rows and 30 need 1,050.
         // Hiding the remaining lines keeps them from adding another run.
         for (int l = 0; l < 29; ++l) s->lines[l].bg_x = static_cast<uint16_t>(l);
         for (int l = 29; l < kFrameLines; ++l) s->lines[l].shown = 0;
       },
       1, 29, 29},
      {"30 one-line runs: 1,050 strip rows",
       [](FrameSnapshot* s) {
         for (int l = 0; l < 30; ++l) s->lines[l].bg_x = static_cast<uint16_t>(l);
         for (int l = 30; l < kFrameLines; ++l) s->lines[l].shown = 0;
       },
       0, 30, 30},
      {"a 33rd run",
       [](FrameSnapshot* s) {
         // Forty different scrolls ask for more runs than the 32 that fit, although hidden lines
         // play no part here.
         for (int l = 0; l < 40; ++l) s->lines[l].bg_x = static_cast<uint16_t>(l);
       },
       0, 32, 32},
      {"96 pieces",
       [](FrameSnapshot* s) {
         s->width = 512;
         for (int l = 0; l < kFrameLines; ++l) {
           // With the background off there are no runs, so the piece limit is tested by itself.
           s->lines[l].control = 0x40;
           s->lines[l].width = static_cast<uint16_t>(l < 95 ? 100 + l : 400);
         }
       },
       1, 0, 96},
      {"a 97th piece",
       [](FrameSnapshot* s) {
         s->width = 512;
         for (int l = 0; l < kFrameLines; ++l) {
           s->lines[l].control = 0x40;
           s->lines[l].width = static_cast<uint16_t>(100 + l);
         }
       },
       0, 0, 96},
      {"parameters that are not valid: the frame alone", [](FrameSnapshot* s) { s->redraw_identical = 0; }, 1, 0, 0},
  };
  auto s = zeroed<FrameSnapshot>();
  Built b;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    plain_frame(s.get());
    // Set after plain_frame and before the change, so that the last case can clear it again.
    s->redraw_identical = 1;
    k.change(s.get());
    build(&b, s.get());
    const GpuMotionHeader& h = b.layers->header;
    EXPECT_EQ(h.built, k.built);
    if (k.built) {
      EXPECT_EQ(h.run_count, k.runs);
      EXPECT_EQ(h.piece_count, k.pieces);
    }
  }
}

TEST(MotionGpuLayers, TheRedrawnAreasBecomeTheBackdropAndTheRestStaysAsCaptured) {
  auto s = zeroed<FrameSnapshot>();
  plain_frame(s.get());
  s->redraw_identical = 1;
  s->width = 300;
  for (int l = 0; l < kFrameLines; ++l) {
    s->lines[l].start = 20;
    for (int x = 0; x < 300; ++x) s->image[l * 300 + x] = 0xFF123456u;
  }
  // Colours equal to their palette index let a pixel show which entry it came from.
  for (int i = 0; i < 512; ++i) s->argb_palette[i] = 0xFF000000u | static_cast<uint32_t>(i);
  s->argb_palette[0] = 0xFF000011u;
  s->lines[5].shown = 0;
  Built b;
  build(&b, s.get());
  const GpuMotionHeader& h = b.layers->header;
  ASSERT_EQ(h.built, 1);
  EXPECT_EQ(h.line_start, 20);
  EXPECT_EQ(h.sprite_line_offset, 0);
  ASSERT_EQ(h.piece_count, 2) << "the hidden line splits the lines";
  EXPECT_EQ(h.pieces[0].x0, 20);
  // x1 is exclusive: 20 + 256 = 276, so column 275 is the last one redrawn.
  EXPECT_EQ(h.pieces[0].x1, 276);
  EXPECT_EQ(h.pieces[1].first_line, 6);
  const uint32_t* f = b.layers->frame_pixels;
  EXPECT_EQ(f[0 * 300 + 19], 0xFF123456u);
  EXPECT_EQ(f[0 * 300 + 20], 0xFF000011u);
  EXPECT_EQ(f[0 * 300 + 275], 0xFF000011u);
  EXPECT_EQ(f[0 * 300 + 276], 0xFF123456u);
  EXPECT_EQ(f[5 * 300 + 100], 0xFF123456u) << "a line not shown";
  // Strip rows: the two runs with their margins, row 17 of the first run
  // being line 0 (BAT row 0: red, colour 2, from BG x 0 at index 17).
  EXPECT_EQ(b.layers->strip_rows, 5 + 34 + (kFrameLines - 6) + 34);
  const uint32_t* row = b.layers->strip_pixels + static_cast<size_t>(17) * kGpuStripWidth;
  EXPECT_EQ(row[17], s->argb_palette[2]);
  // The planes lie side by side in a strip row, so the same BG pixel is found one plane width
  // further on.
  EXPECT_EQ(row[kGpuStripPlaneWidth + 17], 0u) << "no window planes";
}

TEST(MotionGpuLayers, TheSixteenCellLimitOfALine) {
  struct Case {
    const char* name;
    int narrow_before;  // 16-wide sprites at SAT 0..n-1 on the line
    bool wide_next;     // then a 32-wide sprite
    uint8_t next;       // what it gets
    uint8_t after;      // what a later covering sprite gets
  };
  const Case cases[] = {
      {"fifteen and a narrow one fit", 15, false, kGpuSpriteShown, kGpuSpriteBeyondLimit},
      {"sixteen, then none", 16, false, kGpuSpriteBeyondLimit, kGpuSpriteBeyondLimit},
      {"fifteen and a wide one: its first half", 15, true, kGpuSpriteFirstHalf, kGpuSpriteBeyondLimit},
      {"fourteen and a wide one fit, filling the line", 14, true, kGpuSpriteShown, kGpuSpriteBeyondLimit},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint16_t sat[256] = {};
    for (int i = 0; i < 64; ++i) sat[i * 4] = 0x3F0;
    for (int i = 0; i < k.narrow_before; ++i) sat[i * 4] = 64 + 10;
    const int next = k.narrow_before;
    sat[next * 4] = 64 + 10;
    // Bit $0100 makes the sprite 32 wide, which costs two cells: 14 + 2 fills the line, while 15 +
    // 2 leaves room for one half.
    sat[next * 4 + 3] = k.wide_next ? 0x0100 : 0;
    sat[50 * 4] = 64 + 12;  // a later entry covering the line
    sat[51 * 4] = 64 + 40;  // one that does not
    uint8_t out[64];
    motion_gpu_limit_line_sprites(sat, 12, out);
    EXPECT_EQ(out[next], k.next);
    EXPECT_EQ(out[50], k.after);
    // An entry that does not cover the line is reported as shown even when the cells have run out.
    EXPECT_EQ(out[51], kGpuSpriteShown);
    EXPECT_EQ(out[0], kGpuSpriteShown);
  }
}

TEST(MotionGpuLayers, ASpriteOverTheLimitHasNoPixelsOnThoseLinesOnly) {
  auto s = zeroed<FrameSnapshot>();
  plain_frame(s.get());
  s->redraw_identical = 1;
  for (int i = 0; i < 512; ++i) s->argb_palette[i] = 0xFF000000u | static_cast<uint32_t>(i);
  // Sixteen sprites on lines 20..35, and a seventeenth on lines 28..43.
  for (int i = 0; i < 16; ++i) hand_sprite(s.get(), i, 8 * i, 20, 0);
  hand_sprite(s.get(), 16, 200, 28, 0);
  Built b;
  build(&b, s.get());
  ASSERT_EQ(b.layers->header.built, 1);
  EXPECT_EQ(b.layers->header.has_pixels[16], 1);
  const uint32_t* cells = b.layers->cell_pixels;
  auto pixel = [&](int index, int row) {
    // Cells are stored eight to a row, so sprite 16 starts the third row; the sprite's leftmost
    // pixel is read.
    return cells[static_cast<size_t>((index / 8) * kGpuCellHeight + row) * kGpuCellsWidth + (index % 8) * kGpuCellWidth];
  };
  for (int row = 0; row < 16; ++row) {
    SCOPED_TRACE(row);
    // Entry $105 is colour 5 of the first sprite palette, as sprite colours start at 256.
    EXPECT_EQ(pixel(16, row), row < 8 ? 0u : 0xFF000105u) << "rows 0..7 lie on lines 28..35, past the limit";
    EXPECT_EQ(pixel(0, row), 0xFF000105u);
  }
}

TEST(MotionGpuLayers, SpriteRowsUseTheVdcsSixteenBitAddresses) {
  static uint16_t vram[kVramWords];
  std::memset(vram, 0, sizeof vram);
  // Pattern $802 of a 32-wide sprite: $800 x 32 wraps to address 0, so the
  // right half's row 0 is at $0040.
  vram[0x0040] = 0xFFFF;
  // Y 64 and X 32 are the top left of the screen; $0100 selects the 32-pixel width.
  const uint16_t entry[4] = {64, 32, 0x0802, 0x0100};
  uint16_t out[32];
  ASSERT_EQ(motion_gpu_decode_sprite_row(vram, entry, 0, false, out), 32);
  for (int p = 0; p < 16; ++p) EXPECT_EQ(out[p], 0) << p;
  // The word set lies in the first bit plane alone, giving colour 1, and sprite colours start at
  // $100.
  for (int p = 16; p < 32; ++p) EXPECT_EQ(out[p], 0x101) << p;
  // X flip swaps the halves; palette 3 in the attributes.
  const uint16_t flipped[4] = {64, 32, 0x0802, 0x0903};
  motion_gpu_decode_sprite_row(vram, flipped, 0, false, out);
  for (int p = 0; p < 16; ++p) EXPECT_EQ(out[p], 0x131) << p;
  EXPECT_EQ(out[16], 0);
}

}  // namespace
