/*
 * Checks how a background line gets from VRAM to the screen, one stage at a time. The first tests
 * set the latched state by hand and fetch a single line into the line buffer. The next ones fill
 * that buffer themselves and check the codes that come out, dot by dot and as a run. The last test
 * runs whole frames and compares the picture with a pattern computed from the logged geometry of
 * each row.
 */
#include <gtest/gtest.h>

#include "tests/console/vdc_lines_fixture_test.h"

// A line fetched on its own: the latched state set by hand, then the fetch.
static void fetch_line(VdcState& vdc, uint16_t cr, uint16_t mwr, uint16_t bg_x, int32_t bg_y, uint16_t hdw) {
  vdc.cr_latched = cr;
  vdc.mwr_latched = mwr;
  vdc.bg_x = bg_x;
  vdc.bg_y = bg_y;
  // A line is hdw * 8 + 8 dots wide: 31 gives 256, 127 gives 1024 and fills the whole line buffer.
  vdc.hdw = hdw;
  vdc_record_line(&vdc);
}

TEST(VdcLinesBackground, TileRowsDecodeAllFourPlanesWithThePalette) {
  VideoRig rig;
  VdcState& v = rig.vdc();
  // Every colour 0-15 appears in some row, each plane bit in every column.
  auto colour = [](int r, int c) { return (r * 3 + c * 5 + r * c) & 15; };
  fixture_tile(v, 700, colour);
  v.vram[0] = static_cast<uint16_t>(0xA000 | 700);  // palette 10
  v.vram[1] = static_cast<uint16_t>(0x0800 | 700);  // bit 11 means nothing: palette 0
  for (int r = 0; r < 8; ++r) {
    fetch_line(v, 0x80, 0, 0, r, 1);  // 16 dots: BAT entries 0 and 1
    for (int c = 0; c < 8; ++c) {
      // Row 0, column 0 has colour 0 and still reads 0xA0: the fetch keeps the palette, and only
      // vdc_output_pixel turns colour 0 into entry 0.
      EXPECT_EQ(v.line_buffer[c], 0xA0 | colour(r, c)) << "row " << r << " col " << c;
      EXPECT_EQ(v.line_buffer[8 + c], colour(r, c)) << "row " << r << " col " << c;
    }
    EXPECT_EQ(v.bus_latch, v.vram[700 * 16 + r + 8]) << "the fetch leaves the second plane word on the bus";
  }
}

TEST(VdcLinesBackground, ScrollWrapsAtTheMapWidthAndHeight) {
  VideoRig rig;
  VdcState& v = rig.vdc();
  // Each BAT entry names its own map cell: tile 512 + tx + 128 * (ty & 7),
  // palette ty >> 3, so every (tx, ty) of the largest map is distinct; tile t
  // has colour (t + row + col) & 15, so columns within a tile differ too.
  for (int ty = 0; ty < 64; ++ty) {
    for (int tx = 0; tx < 128; ++tx) {
      v.vram[ty * 128 + tx] = 0;  // rewritten below per map size
    }
  }
  // The tiles start where the largest map ends: 128 * 64 entries take words 0 to 8191, and tile
  // 512 starts at word 512 * 16 = 8192. So no map overwrites a tile.
  for (uint32_t t = 512; t < 512 + 1024; ++t) {
    fixture_tile(v, t, [t](int r, int c) { return static_cast<int>(t + r + c); });
  }
  // Indexed by MWR bits 4-6: the low two bits give the width, where 2 and 3 both mean 128, and the
  // third bit doubles the height.
  static const int kW[8] = {32, 64, 128, 128, 32, 64, 128, 128};
  static const int kH[8] = {32, 32, 32, 32, 64, 64, 64, 64};
  struct Case {
    int size;
    uint16_t bg_x;
    int32_t bg_y;
    uint16_t hdw;
  };
  // Size 0 with bg_x 0x3FF starts at x = 1023 % 256 = 255, the last dot of the map, and goes on at
  // 0.
  const Case cases[] = {
      {0, 0, 0, 31},     {0, 3, 0, 31},      {0, 250, 5, 31},   {0, 0x3FF, 0x1FF, 31}, {1, 500, 255, 31},
      {1, 3, 256, 63},   {2, 1020, 7, 127},  {3, 9, 100, 127},  {4, 0, 300, 31},       {4, 255, 511, 31},
      {5, 3, 511, 63},   {6, 1023, 500, 127}, {7, 5, 0x2C5, 99}, {0, 0, -1, 31},
  };
  for (const Case& c : cases) {
    const int W = kW[c.size], H = kH[c.size];
    for (int ty = 0; ty < H; ++ty) {
      for (int tx = 0; tx < W; ++tx) {
        v.vram[ty * W + tx] = static_cast<uint16_t>((ty >> 3) << 12 | (512 + tx + 128 * (ty & 7)));
      }
    }
    fetch_line(v, 0x80, static_cast<uint16_t>(c.size << 4), c.bg_x, c.bg_y, c.hdw);
    const int w = c.hdw * 8 + 8;
    // Taken as unsigned so that a negative bg_y wraps too: the map heights of 256 and 512 dots
    // divide 2^32, so -1 gives 255 for size 0.
    const int y = static_cast<int>(static_cast<uint32_t>(c.bg_y) % static_cast<uint32_t>(8 * H));
    const int ty = y >> 3;
    int mismatches = 0;
    for (int col = 0; col < w; ++col) {
      const int x = (c.bg_x + col) % (8 * W);
      const int tile = 512 + (x >> 3) + 128 * (ty & 7);
      // For size 0, bg 250,5, column 6: x wraps to 0, the tile is 512, and the colour is (512 + 5
      // + 0) & 15 = 5 in palette 0.
      const uint16_t want = static_cast<uint16_t>((ty >> 3) << 4 | ((tile + (y & 7) + (x & 7)) & 15));
      if (v.line_buffer[col] != want && ++mismatches < 4) {
        ADD_FAILURE() << "size " << c.size << " bg " << c.bg_x << "," << c.bg_y << " col " << col << ": "
                      << v.line_buffer[col] << " want " << want;
      }
    }
  }
}

TEST(VdcLinesBackground, BackgroundOffFillsTheLineWithColourZeroOfTheBorderEntry) {
  VideoRig rig;
  VdcState& v = rig.vdc();
  // Colour 5 would show up in the line if the background were fetched after all.
  fixture_tile(v, 1, [](int, int) { return 5; });
  v.vram[0] = 1;
  for (int i = 0; i < kLineBufferSize; ++i) v.line_buffer[i] = 0x55;
  fetch_line(v, 0x40, 0, 0, 0, 31);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(v.line_buffer[i], kBorderPixel) << i;
  EXPECT_EQ(v.line_buffer[256], 0x55) << "only the line's width is filled";
}

TEST(VdcLinesBackground, OutputRuleGivesLineCodesBorderAndBlack) {
  struct Case {
    const char* what;
    int32_t line_active, phase, burst, index;
    uint16_t stored;
    uint16_t code;
    int32_t index_after;
  };
  // The index moves on with each display dot of an active line, also in burst and past the buffer,
  // and stands still otherwise. 0x170 has its low four bits clear and so gives code 0; 0x171
  // passes through.
  const Case cases[] = {
      {"display dot", 1, kVdcHdisplay, 0, 10, 0x3A, 0x3A, 11},
      {"colour 0 of a palette shows entry 0", 1, kVdcHdisplay, 0, 10, 0x30, 0, 11},
      {"colour 0 of a sprite palette too", 1, kVdcHdisplay, 0, 10, 0x170, 0, 11},
      {"sprite code", 1, kVdcHdisplay, 0, 10, 0x171, 0x171, 11},
      {"past the line buffer", 1, kVdcHdisplay, 0, 1024, 0x3A, kBorderPixel, 1025},
      {"burst display dot", 1, kVdcHdisplay, 1, 10, 0x3A, kBlackPixel, 11},
      {"inactive line", 0, kVdcHdisplay, 0, 10, 0x3A, kBorderPixel, 10},
      {"left blanking", 1, kVdcHds, 0, 10, 0x3A, kBorderPixel, 10},
      {"right blanking in burst", 1, kVdcHde, 1, 10, 0x3A, kBlackPixel, 10},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& v = rig.vdc();
    v.line_active = c.line_active;
    v.horizontal_phase = c.phase;
    v.burst = c.burst;
    v.output_index = c.index;
    if (c.index < kLineBufferSize) v.line_buffer[c.index] = c.stored;
    EXPECT_EQ(vdc_output_pixel(&v), c.code) << c.what;
    EXPECT_EQ(v.output_index, c.index_after) << c.what;
  }
}

TEST(VdcLinesBackground, RunOfDotsMatchesSingleDotsAcrossTheLineBufferEnd) {
  VideoRig a, b;
  for (VideoRig* r : {&a, &b}) {
    VdcState& v = r->vdc();
    for (int i = 0; i < kLineBufferSize; ++i) v.line_buffer[i] = static_cast<uint16_t>(i & 0x1FF);
    v.line_active = 1;
    v.horizontal_phase = kVdcHdisplay;
    v.horizontal_count = 100;
    v.event_countdown = -1;
    // 24 dots are left in the buffer, 1000 to 1023, so run[23] is the last one taken from it.
    v.output_index = 1000;
  }
  uint16_t run[64];
  ASSERT_EQ(vdc_fetch_pixels(&a.vdc(), 64, run), 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(run[i], vdc_output_pixel(&b.vdc())) << i;
  }
  EXPECT_EQ(run[23], 1023 & 0x1FF);
  EXPECT_EQ(run[24], kBorderPixel);
  EXPECT_EQ(a.vdc().output_index, 1064);
  EXPECT_EQ(a.vdc().horizontal_count, 36);
  EXPECT_EQ(a.vdc().line_dots, 64);
  // 36 dots remain in the phase; the run gives 35 and keeps clear of the last one.
  EXPECT_EQ(vdc_fetch_pixels(&a.vdc(), 64, run), 35) << "the run stops before the phase change";
}

// A 32 x 32 checkerboard of 8 x 8 tiles, as a game program draws it: column 0
// of the map marked with its own palette so that the wrap shows.
static uint16_t checker_code(int tx, int ty) {
  // Cell (0, 0) gives 0x51, (1, 0) gives 0x12 and (2, 0) gives 0x01. No cell uses colour 0, so the
  // codes reach the picture unchanged.
  const int colour = ((tx + ty) & 1) ? 2 : 1;
  const int palette = tx == 0 ? 5 : ((tx + ty) & 1) ? 1 : 0;
  return static_cast<uint16_t>(palette << 4 | colour);
}

TEST(VdcLinesBackground, CheckerboardFrameMatchesThePatternScrolledAndWrapped) {
  // 256 + 3 must look the same as 3, because the map is 256 dots wide.
  for (uint16_t scroll : {uint16_t{0}, uint16_t{3}, uint16_t{256 + 3}}) {
    LoggedRig lr;
    VideoRig& rig = lr.rig;
    VdcState& v = rig.vdc();
    fixture_palette(rig.vce());
    fixture_tile(v, 600, [](int, int) { return 1; });
    fixture_tile(v, 601, [](int, int) { return 2; });
    for (int ty = 0; ty < 32; ++ty) {
      for (int tx = 0; tx < 32; ++tx) {
        const uint16_t code = checker_code(tx, ty);
        v.vram[ty * 32 + tx] = static_cast<uint16_t>((code >> 4) << 12 | (600 + (code & 15) - 1));
      }
    }
    rig.typical_timing();
    rig.set_reg(kVdcCr, 0x0080);
    rig.set_reg(kVdcBxr, scroll);
    // Reset timing first, then a whole frame of the game's timing.
    lr.run_frame();
    lr.run_frame();
    lr.run_frame();
    ASSERT_GE(lr.log->last_line, 0);
    const std::string name = "checkerboard_scroll_" + std::to_string(scroll);
    expect_frame(rig.vce(), name, [&](int x, int y) -> uint16_t {
      const LineState& l = lr.log->lines[y];
      if (!l.shown) return kBorderPixel;
      const int d = x - l.start;
      if (d < 0 || d >= l.width) return kBorderPixel;
      // At scroll 3, dot 253 comes back to map column 0 and shows palette 5.
      const int bx = (d + scroll) & 255;  // the map is 256 dots wide
      const int by = l.display_line & 255;   // BYR 0: the line's own number
      return checker_code(bx >> 3, by >> 3);
    });
  }
}
