/*
 * Checks how the VDC picks, fetches, orders and draws sprites, against pixels and entries worked
 * out in the tests themselves. The tests fill VRAM and the sprite table through the fixture
 * helpers. Most then evaluate and record one chosen display line with sprite_line and read
 * line_buffer or the status. Two stop after vdc_eval_sprites and inspect the line_sprites entries,
 * because the 16-entry limit and the plane fetches are settled there. The last two run the clocked
 * video instead, so that the moment of the overflow and the path into the finished frame are
 * covered too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/console/vdc_lines_fixture_test.h"

// Evaluates the sprites of display line `line` and fetches that line with
// the given CR latch (background from BAT entry 0 everywhere unless the
// caller wrote a map), as the end-of-line event and the display start do.
static void sprite_line(VdcState& vdc, int32_t line, uint16_t cr = 0x40, uint16_t mwr = 0, uint16_t hdw = 31) {
  // The mode and the line number go in before the evaluation, which picks pattern rows and planes
  // by them. The CR latch, the width and the zero scroll only have to be in place for the
  // recording.
  vdc.mwr_latched = mwr;
  vdc.display_line = line;
  vdc_eval_sprites(&vdc);
  vdc.cr_latched = cr;
  vdc.hdw = hdw;
  vdc.bg_x = 0;
  vdc.bg_y = 0;
  vdc_record_line(&vdc);
}

// Colour of pixel (r, c) of a test pattern: never 0, and neighbouring rows
// and columns differ, so a flip or an offset shows.
static int pattern_colour(int r, int c) { return 1 + (r * 5 + c * 3 + (r >> 4) * 7 + (c >> 4) * 11) % 15; }

// Covers every size with every flip, drawing each line from a fresh evaluation and comparing all
// 256 columns, so a pixel outside the sprite fails as surely as a wrong one inside.
TEST(VdcLinesSprite, SizesAndFlipsPlaceEveryPixel) {
  const uint32_t base = 0x4000;
  for (int width : {16, 32}) {
    for (int height : {16, 32, 64}) {
      for (uint16_t flips : {uint16_t{0}, kSpriteHflip, kSpriteVflip, uint16_t(kSpriteHflip | kSpriteVflip)}) {
        VideoRig rig;
        VdcState& v = rig.vdc();
        fixture_sprite_pattern(v, base, width, height, pattern_colour);
        // The size bits of the pattern number are ignored for big sprites.
        const uint16_t junk = static_cast<uint16_t>(1 | (width == 32 ? 2 : 0) | (height >= 32 ? 4 : 0) |
                                                    (height == 64 ? 8 : 0));
        // Palette 6 in the low four bits comes back as the 0x60 of the expected 0x160; the 0x100
        // marks a sprite pixel.
        const uint16_t attributes = static_cast<uint16_t>(flips | kSpriteFront | 0x0006 |
                                                          (width == 32 ? kSpriteWide : 0) | sprite_height_bits(height));
        const int top = 10, left = 20;
        // For 32x64 the junk is 1 | 2 | 4 | 8, so the entry names pattern 0x20F and must still
        // draw from 0x200, which is 0x4000 / 32. Bit 0 is set at each size, since it selects
        // nothing while all four planes are fetched.
        fixture_sprite(v, 0, left, top, static_cast<uint16_t>(base / 32 | junk), attributes);
        // One line above and one below the sprite are included, to catch a range that is off by
        // one at either end.
        for (int line = top - 1; line <= top + height; ++line) {
          sprite_line(v, line);
          const bool on = line >= top && line < top + height;
          // Entries are 16 dots wide, so a 32-dot sprite counts as two.
          ASSERT_EQ(v.sprite_count, on ? width / 16 : 0) << width << "x" << height << " line " << line;
          for (int x = 0; x < 256; ++x) {
            uint16_t want = kBorderPixel;
            const int c = x - left;
            if (on && c >= 0 && c < width) {
              // Flips mirror the whole sprite and not each 16-dot cell: at height 64 the top line
              // shows row 63, and at width 32 the left column shows column 31.
              const int pr = (flips & kSpriteVflip) ? height - 1 - (line - top) : line - top;
              const int pc = (flips & kSpriteHflip) ? width - 1 - c : c;
              want = static_cast<uint16_t>(0x160 | pattern_colour(pr, pc));
            }
            ASSERT_EQ(v.line_buffer[x], want) << width << "x" << height << " flips " << std::hex << flips
                                              << std::dec << " line " << line << " x " << x;
          }
        }
      }
    }
  }
}

// The limit is 16 entries of 16 dots, whatever the number of sprites. In the last case seven wide
// sprites and a narrow one fill 15 entries, so the final wide sprite gets its left half in and its
// right half is dropped, which counts as an overflow.
TEST(VdcLinesSprite, SixteenEntriesPerLineWideSpritesCountTwice) {
  struct Case {
    const char* what;
    std::vector<bool> wide;  // sprites 0.. on the line, wide or not
    std::vector<int> entries;  // sat_index of each entry kept
    // Set only when an entry had to be dropped; exactly 16 entries leave it 0.
    int overflow;
  };
  const Case cases[] = {
      {"16 narrow", std::vector<bool>(16, false), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0},
      {"17 narrow", std::vector<bool>(17, false), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
      {"8 wide", std::vector<bool>(8, true), {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}, 0},
      {"8 wide and a narrow", {true, true, true, true, true, true, true, true, false},
       {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}, 1},
      {"wide found as the 16th entry keeps its left half",
       {true, true, true, true, true, true, true, false, true},
       {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 8}, 1},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& v = rig.vdc();
    fixture_sprite_pattern(v, 0x2000, 32, 16, [](int, int) { return 3; });
    // Sprites off the line in between must not count.
    int sat = 0;
    // Maps a sprite's place in the case to its SAT number. An off-line sprite precedes each one,
    // so sprite 3 of the case is SAT entry 7.
    std::vector<int> index_of;
    for (size_t i = 0; i < c.wide.size(); ++i) {
      fixture_sprite(v, sat, 0, 100, 0, 0);  // off the line
      ++sat;
      index_of.push_back(sat);
      // The palette number repeats the sprite's place in the case, so each entry found can be tied
      // to its sprite.
      fixture_sprite(v, sat, static_cast<int>(i) * 14, 50, 0x2000 / 32,
                     static_cast<uint16_t>(kSpriteFront | (c.wide[i] ? kSpriteWide : 0) | (i & 15)));
      ++sat;
    }
    v.display_line = 55;
    vdc_eval_sprites(&v);
    ASSERT_EQ(v.sprite_count, static_cast<int>(c.entries.size())) << c.what;
    for (size_t e = 0; e < c.entries.size(); ++e) {
      const LineSprite& s = v.line_sprites[e];
      EXPECT_EQ(s.sat_index, index_of[c.entries[e]]) << c.what << " entry " << e;
      // Two equal numbers in a row are the halves of a wide sprite. The right half lies 16 dots
      // further on: entry 1 of the all-wide case has x = 32 + 0 + 16 = 48, where 32 is the offset
      // of a stored x from the screen column.
      const bool right = e > 0 && c.entries[e - 1] == c.entries[e];
      EXPECT_EQ(s.x, 32 + c.entries[e] * 14 + (right ? 16 : 0)) << c.what << " entry " << e;
      EXPECT_EQ(s.palette, (c.entries[e] & 15) << 4) << c.what << " entry " << e;
      // Colour 3 in every dot sets all 16 bits of planes 0 and 1.
      EXPECT_EQ(s.planes[0], 0xFFFF) << c.what << " entry " << e;
      EXPECT_EQ(s.planes[1], 0xFFFF) << c.what << " entry " << e;
    }
    EXPECT_EQ(v.overflow_pending, c.overflow) << c.what;
  }
}

// The lowest-numbered sprite with a coloured pixel wins first, and only that winner's front bit is
// weighed against the background. So with sprite 0 behind and sprite 1 in front over colour 9,
// sprite 0 beats sprite 1, then loses to the background, and 0x29 is shown.
TEST(VdcLinesSprite, PriorityBetweenSpritesFirstThenAgainstTheBackground) {
  // Background: columns 0-127 colour 0 (palette 2), 128-255 colour 9 (palette 2).
  struct Case {
    const char* what;
    bool sprite0, sprite0_front, sprite1, sprite1_front;
    bool bg_on, over_colour;  // bg_on: background enabled; over_colour: columns 128-255
    uint16_t want;
  };
  // A pixel is palette times 16 plus colour, with 0x100 added for sprites: 0x29 for the
  // background, 0x137 for sprite 0 and 0x145 for sprite 1.
  const uint16_t bg = 0x29, s0 = 0x100 | 0x30 | 7, s1 = 0x100 | 0x40 | 5;
  const Case cases[] = {
      {"front over colour", true, true, false, false, true, true, s0},
      {"behind over colour 0", true, false, false, false, true, false, s0},
      {"behind over colour", true, false, false, false, true, true, bg},
      {"hidden sprite 0 hides sprite 1 in front", true, false, true, true, true, true, bg},
      {"sprite 0 behind beats sprite 1 over colour 0", true, false, true, true, true, false, s0},
      {"sprite 0 in front beats sprite 1", true, true, true, true, true, true, s0},
      {"sprite 1 alone in front", false, false, true, true, true, true, s1},
      {"background off: behind still shows", true, false, false, false, false, true, s0},
      {"background off, no sprite: colour 0", false, false, false, false, false, true, kBorderPixel},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& v = rig.vdc();
    fixture_tile(v, 300, [](int, int) { return 0; });
    fixture_tile(v, 301, [](int, int) { return 9; });
    // The top four bits of a BAT entry are the palette, here 2; sixteen tiles of 8 dots put the
    // change of colour at column 128.
    for (int tx = 0; tx < 32; ++tx) v.vram[tx] = static_cast<uint16_t>(0x2000 | (tx < 16 ? 300 : 301));
    fixture_sprite_pattern(v, 0x1000, 16, 16, [](int, int) { return 7; });
    fixture_sprite_pattern(v, 0x1040, 16, 16, [](int, int) { return 5; });
    const int x = c.over_colour ? 160 : 40;
    for (int i = 0; i < 2; ++i) fixture_sprite(v, i, 0, 200, 0, 0);
    if (c.sprite0) fixture_sprite(v, 0, x, 0, 0x1000 / 32, c.sprite0_front ? 0x0083 : 0x0003);
    if (c.sprite1) fixture_sprite(v, 1, x, 0, 0x1040 / 32, c.sprite1_front ? 0x0084 : 0x0004);
    sprite_line(v, 3, c.bg_on ? 0xC0 : 0x40);
    EXPECT_EQ(v.line_buffer[x + 4], c.want) << c.what;
  }
}

// A collision needs coloured pixels of sprite 0 and another sprite in the same column. It is found
// before background priority matters, so a sprite hidden behind the background still collides.
TEST(VdcLinesSprite, CollisionOnlyForSpriteZeroOverAnotherSpritesPixel) {
  struct Case {
    const char* what;
    int first, second;  // SAT numbers of the two sprites
    int second_x;       // sprite one at x 50
    bool second_hollow; // the second sprite's pixels under the first are transparent
    bool second_behind; // the second sprite lies behind a coloured background
    uint16_t cr;
    bool collision;
  };
  // The first sprite covers columns 50-65. A second one at 58 shares 58-65 with it, and at 66 it
  // touches without overlapping. The hollow pattern is transparent in its first 8 columns, exactly
  // those 58-65.
  const Case cases[] = {
      {"sprite 0 over sprite 1", 0, 1, 58, false, false, 0x41, true},
      {"without CR bit 0", 0, 1, 58, false, false, 0x40, false},
      {"sprites 1 and 2", 1, 2, 58, false, false, 0x41, false},
      {"side by side", 0, 1, 66, false, false, 0x41, false},
      {"over transparent pixels", 0, 1, 58, true, false, 0x41, false},
      {"over a sprite hidden behind the background", 0, 1, 58, false, true, 0xC1, true},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& v = rig.vdc();
    fixture_tile(v, 300, [](int, int) { return 4; });
    fixture_sprite_pattern(v, 0x1000, 16, 16, [](int, int) { return 7; });
    // Left half transparent.
    fixture_sprite_pattern(v, 0x1040, 16, 16, [](int, int col) { return col < 8 ? 0 : 5; });
    for (int i = 0; i < 3; ++i) fixture_sprite(v, i, 0, 200, 0, 0);
    for (int tx = 0; tx < 32; ++tx) v.vram[tx] = 300;
    fixture_sprite(v, c.first, 50, 0, 0x1000 / 32, kSpriteFront);
    fixture_sprite(v, c.second, c.second_x, 0, c.second_hollow ? 0x1040 / 32 : 0x1000 / 32,
                   c.second_behind ? 0 : kSpriteFront);
    // The value goes into the register as well as the latch, so the result does not hang on which
    // of the two is consulted.
    v.regs[kVdcCr] = c.cr;
    sprite_line(v, 5, c.cr);
    EXPECT_EQ((v.status & kVdcStatusCollision) != 0, c.collision) << c.what;
    EXPECT_EQ(rig.irq1(), c.collision) << c.what;
  }
}

// Checks that a partly visible sprite keeps its pattern columns in place: at -5, column 0 shows
// pattern column 5, colour 6. Widths of 96, 256 and 1024 dots move the right edge; at 991 the
// stored x is 1023, the largest 10-bit number.
TEST(VdcLinesSprite, SpritesClipAtBothEndsOfTheLine) {
  struct Case {
    int screen_x;
    uint16_t hdw;  // line width hdw * 8 + 8
    int first, last;  // columns covered, last < first: none
  };
  const Case cases[] = {
      {-5, 31, 0, 10}, {-15, 31, 0, 0}, {-16, 31, 0, -1}, {250, 31, 250, 255},
      {255, 31, 255, 255}, {256, 31, 0, -1}, {100, 11, 100, 95}, {90, 11, 90, 95}, {980, 127, 980, 995}, {991, 127, 991, 1006},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    VdcState& v = rig.vdc();
    fixture_sprite_pattern(v, 0x1000, 16, 16, [](int, int col) { return 1 + col % 15; });
    fixture_sprite(v, 0, c.screen_x, 0, 0x1000 / 32, kSpriteFront);
    sprite_line(v, 0, 0x40, 0, c.hdw);
    const int w = c.hdw * 8 + 8;
    for (int x = 0; x < w; ++x) {
      const bool in = x >= c.first && x <= c.last;
      const uint16_t want = in ? static_cast<uint16_t>(0x100 | (1 + (x - c.screen_x) % 15)) : kBorderPixel;
      ASSERT_EQ(v.line_buffer[x], want) << "x " << c.screen_x << " width " << w << " col " << x;
    }
  }
}

TEST(VdcLinesSprite, PatternModeOneTakesTwoPlanesAndFetchesPastVramRepeatTheBus) {
  VideoRig rig;
  VdcState& v = rig.vdc();
  // Each word names its plane and row: plane 2 of row 3 holds 0x3333 + 3 = 0x3336.
  for (int r = 0; r < 16; ++r) {
    for (int p = 0; p < 4; ++p) v.vram[0x1000 + p * 16 + r] = static_cast<uint16_t>(0x1111 * (p + 1) + r);
  }
  fixture_sprite(v, 0, 0, 0, 0x1000 / 32, 0);      // planes 0-1 in mode 1
  fixture_sprite(v, 1, 0, 0, 0x1000 / 32 | 1, 0);  // planes from words 32-63 in mode 1
  // Pattern $7FE: base $FFC0 wraps to past VRAM; its words repeat the last fetch.
  fixture_sprite(v, 2, 0, 0, 0x7FE, 0);
  struct Case {
    uint16_t mwr;
    uint16_t planes[3][4];
  };
  // Both modes' last fetch before sprite 2 is plane word 3 of row 3.
  const uint16_t last4 = 0x1111 * 4 + 3, last2 = last4;
  // With MWR 4 two planes are fetched and the other two must be 0, while bit 0 of the pattern
  // number chooses which pair. The other two MWR values fetch all four and ignore that bit.
  const Case cases[] = {
      {0x0, {{0x1114, 0x2225, 0x3336, 0x4447}, {0x1114, 0x2225, 0x3336, 0x4447}, {last4, last4, last4, last4}}},
      {0x4, {{0x1114, 0x2225, 0, 0}, {0x3336, 0x4447, 0, 0}, {last2, last2, 0, 0}}},
      {0x8, {{0x1114, 0x2225, 0x3336, 0x4447}, {0x1114, 0x2225, 0x3336, 0x4447}, {last4, last4, last4, last4}}},
  };
  // One rig serves all the cases, because sprite 1 is fetched just before sprite 2 in each
  // evaluation and leaves 0x4447 as the last word.
  for (const Case& c : cases) {
    v.mwr_latched = c.mwr;
    v.display_line = 3;
    vdc_eval_sprites(&v);
    ASSERT_EQ(v.sprite_count, 3);
    for (int s = 0; s < 3; ++s) {
      for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(v.line_sprites[s].planes[p], c.planes[s][p]) << "mwr " << c.mwr << " sprite " << s << " plane " << p;
      }
    }
  }
}

TEST(VdcLinesSprite, SeventeenthSpriteReportsOverflowAtItsLinesBlankingCheck) {
  for (uint16_t cr : {uint16_t{0x42}, uint16_t{0x40}}) {
    VideoRig rig;
    VdcState& v = rig.vdc();
    fixture_sprite_pattern(v, 0x1000, 16, 16, [](int, int) { return 6; });
    // With 15 dots between sprites, each overlaps the next by one column only, so column 2 of a
    // sprite belongs to it alone.
    for (int i = 0; i < 17; ++i) fixture_sprite(v, i, i * 15, 100, 0x1000 / 32, static_cast<uint16_t>(kSpriteFront | i));
    rig.typical_timing();
    rig.set_reg(kVdcCr, cr);
    // These frames may already have raised the overflow bit. The status read after them clears it,
    // so the loop below catches a new one.
    rig.run(2 * kFrameClocks);
    (void)vdc_read(&v, 0);
    // Step dot by dot through display line 100 and watch the status.
    int seen_at_line = -1, seen_phase = -1;
    for (int guard = 0; guard < 300 * kLineClocks && seen_at_line < 0; guard += 2) {
      rig.run(2);
      if (v.status & kVdcStatusOverflow) {
        seen_at_line = v.display_line;
        seen_phase = v.horizontal_phase;
      }
      if (v.display_line > 102 && cr == 0x40) break;
    }
    if (cr & 0x02) {
      EXPECT_EQ(seen_at_line, 100);
      EXPECT_NE(seen_phase, kVdcHdisplay) << "before the line's display begins";
      EXPECT_TRUE(rig.irq1());
      // The line itself shows the first 16 sprites only.
      while (v.horizontal_phase != kVdcHdisplay) rig.run(2);
      // Column 242 lies in the dropped sprite 16 and just beyond sprite 15, which ends at 240.
      // Column 227 is sprite 15 alone: palette 15, colour 6.
      EXPECT_EQ(v.line_buffer[16 * 15 + 2], kBorderPixel);
      EXPECT_EQ(v.line_buffer[15 * 15 + 2], 0x1F6);
    } else {
      EXPECT_EQ(seen_at_line, -1) << "no overflow bit without CR bit 1";
      EXPECT_FALSE(rig.irq1());
    }
  }
}

// Takes the largest sprite with both flips through the clocked path to a whole frame.
TEST(VdcLinesSprite, FlippedTallWideSpriteFrame) {
  LoggedRig lr;
  VideoRig& rig = lr.rig;
  VdcState& v = rig.vdc();
  fixture_palette(rig.vce());
  fixture_sprite_pattern(v, 0x3000, 32, 64, pattern_colour);
  const int left = 100, top = 60;
  fixture_sprite(v, 0, left, top, 0x3000 / 32,
                 static_cast<uint16_t>(kSpriteFront | kSpriteWide | kSpriteHflip | kSpriteVflip | sprite_height_bits(64) | 9));
  rig.typical_timing();
  rig.set_reg(kVdcCr, 0x0040);
  lr.run_frame();
  lr.run_frame();
  lr.run_frame();
  ASSERT_GE(lr.log->last_line, 0);
  // The log tells where each frame row's display starts, how wide it is and which display line it
  // shows, so the expected picture needs no timing numbers of its own. The sprite's top left dot
  // must be pattern row 63, column 31.
  expect_frame(rig.vce(), "flipped_32x64_sprite", [&](int x, int y) -> uint16_t {
    const LineState& l = lr.log->lines[y];
    if (!l.shown) return kBorderPixel;
    const int d = x - l.start;
    if (d < 0 || d >= l.width) return kBorderPixel;
    const int r = l.display_line - top, c = d - left;
    if (r < 0 || r >= 64 || c < 0 || c >= 32) return 0;  // background off: colour 0
    return static_cast<uint16_t>(0x190 | pattern_colour(63 - r, 31 - c));
  });
}
