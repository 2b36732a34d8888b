// The late-scroll fix on hand-made frames of 200 lines: the split's values
// put the playfield (lines 27-154) at X 40 from BAT row 0 and the status
// bar (from line 155) at X 8 from BAT row 1; every line already shows what
// the split says unless a test changes it.
#include <gtest/gtest.h>

#include "picture/motion_late_scroll.h"
#include "picture/motion_torn_window.h"
#include "picture/playfield_lines.h"
#include "tests/picture/fix_frame.h"

namespace {

// split_frame makes line registers that agree with the window split; a test then disturbs the
// lines or the split, runs the fix and compares the return value, the two line counts, the
// registers and sometimes the picture. The fix returns 1 when it rewrote lines, 0 when it had
// nothing to do and -1 when the split's control byte has the background off. Where the picture
// matters as a starting point, fix_capture must run after the registers are set, since it draws
// from them.
constexpr int kHeight = 200;
// Filled into the picture beforehand, so a pixel that still holds it was not redrawn.
constexpr uint32_t kUntouched = 0x12345678u;

void split_frame(FrameSnapshot* s) {
  plain_frame(s);
  s->height = kHeight;
  // Columns of alternating tiles, so that the X scroll shows.
  for (int i = 0; i < 32 * 32; ++i) s->vram[i] = (i & 1) ? kTileBlue : kTileRed;
  WindowSplit& split = s->window_split;
  split = kWindowSplitEmpty;
  split.kind = 1;
  split.start_scroll = 0xFC00 | 40;  // only the low 10 bits are the scroll
  split.start_byte = 0;
  // Has no effect until a test sets updated; its low 10 bits, $056, are then the X scroll.
  split.update_scroll = 0x456;
  split.end_word_a = 8;
  split.end_word_b = 1;
  // Bit $80 is the background and $40 the sprites. Playfield lines show both, status-bar lines the
  // background alone.
  split.end_byte = 0xC0;
  for (int i = kPlayfieldFirstLine; i < kStatusBarFirstLine; ++i) {
    s->lines[i].bg_x = 40;
    s->lines[i].bg_y = static_cast<uint16_t>(i - kPlayfieldFirstLine);
  }
  for (int i = kStatusBarFirstLine; i < kFrameLines; ++i) {
    s->lines[i].bg_x = 8;
    s->lines[i].bg_y = static_cast<uint16_t>(i + 1 - (kStatusBarFirstLine - 1));
    s->lines[i].control = 0x80;
  }
}

struct Result {
  int32_t returned;
  int32_t playfield;
  int32_t hud;
};

// The counts start at zero here; whether the fix itself writes them is tested separately with -1.
Result fix(FixContext* f, FrameSnapshot* s) {
  Result r{};
  r.returned = motion_fix_late_scroll(f->ctx.get(), s, &r.playfield, &r.hud);
  return r;
}

TEST(LateScrollFix, PlayfieldLinesAtTheWrongScrollAreRewrittenAndOnlyTheirRowsRedrawn) {
  FixContext f;
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  split_frame(s.get());
  // All 128 playfield lines, 27 to 154, are wrong, while the status bar still agrees with the
  // split.
  for (int i = kPlayfieldFirstLine; i < kStatusBarFirstLine; ++i) s->lines[i].bg_x = 0;
  for (uint32_t& p : s->image) p = kUntouched;
  const Result r = fix(&f, s.get());
  EXPECT_EQ(r.returned, 1);
  EXPECT_EQ(r.playfield, 128);
  EXPECT_EQ(r.hud, 0);
  for (int i = kPlayfieldFirstLine; i < kStatusBarFirstLine; ++i) EXPECT_EQ(s->lines[i].bg_x, 40) << i;

  // The rows of the rewritten lines are the redraw; all others untouched.
  HeapPtr<FrameSnapshot> redrawn = fix_copy(s.get());
  // Drawn from the corrected registers, this copy is the reference for the rewritten rows.
  fix_capture(f.ctx.get(), redrawn.get());
  for (int l = 0; l < kHeight; ++l) {
    const bool rewritten = l >= kPlayfieldFirstLine && l < kStatusBarFirstLine;
    for (int x = 0; x < 256; ++x) {
      const uint32_t want = rewritten ? redrawn->image[l * 256 + x] : kUntouched;
      ASSERT_EQ(s->image[l * 256 + x], want) << "line " << l << " column " << x;
    }
  }
  // X 40 is tile column 40 / 8 = 5, and odd columns are blue.
  EXPECT_EQ(s->image[kPlayfieldFirstLine * 256], kHandBlue) << "X 40 starts on an odd column";
}

TEST(LateScrollFix, WhatTheSplitGivesEachLine) {
  struct Case {
    const char* what;
    void (*set)(FrameSnapshot*);
    Result result;
    int line;  // a line to look at afterwards
    uint16_t bg_x, bg_y;
    uint8_t control;
  };
  const Case cases[] = {
      {"status-bar lines at the wrong row",
       [](FrameSnapshot* s) {
         for (int i = 170; i < 180; ++i) s->lines[i].bg_y = 0;
       },
       {1, 0, 10}, 175, 8, 175 + 1 - 154, 0x80},
      {"a playfield line with its sprites off",
       [](FrameSnapshot* s) { s->lines[60].control = 0x80; }, {1, 1, 0}, 60, 40, 33, 0xC0},
      {"rows that differ only by the BAT's height",
       [](FrameSnapshot* s) {
         // The BAT is 32 rows or 256 lines high, so 33 and 33 + 256 show the same row and the line
         // must not count as wrong.
         for (int i = kPlayfieldFirstLine; i < kHeight; ++i) s->lines[i].bg_y ^= 0x100;
       },
       {0, 0, 0}, 60, 40, 33 ^ 0x100, 0xC0},
      {"past row 255 with the update: the update's scroll",
       [](FrameSnapshot* s) {
         s->window_split.start_byte = 200;
         s->window_split.updated = 1;
       },
       {1, 128, 0}, 100, 0x056, 200 + 73 - 256, 0xC0},
      {"past row 255 without the update",
       [](FrameSnapshot* s) { s->window_split.start_byte = 200; }, {1, 128, 0}, 100, 40, 200 + 73, 0xC0},
      {"a line not shown is left alone",
       [](FrameSnapshot* s) {
         s->lines[60].shown = 0;
         s->lines[60].bg_x = 0;
       },
       {0, 0, 0}, 60, 0, 33, 0xC0},
      {"a line with its background off is left alone",
       [](FrameSnapshot* s) {
         s->lines[60].control = 0x40;
         s->lines[60].bg_x = 0;
       },
       {0, 0, 0}, 60, 0, 33, 0x40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FixContext f;
    HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
    split_frame(s.get());
    // Applied after split_frame, so the case's change is the sole disagreement with the split.
    k.set(s.get());
    const Result r = fix(&f, s.get());
    EXPECT_EQ(r.returned, k.result.returned);
    EXPECT_EQ(r.playfield, k.result.playfield);
    EXPECT_EQ(r.hud, k.result.hud);
    EXPECT_EQ(s->lines[k.line].bg_x, k.bg_x);
    EXPECT_EQ(s->lines[k.line].bg_y, k.bg_y);
    EXPECT_EQ(s->lines[k.line].control, k.control);
  }
}

TEST(LateScrollFix, SplitsItDoesNotExamineLeaveTheFrameAsItWas) {
  struct Case {
    const char* what;
    void (*set)(FrameSnapshot*);
    int32_t returned;
  };
  const Case cases[] = {
      {"no split", [](FrameSnapshot* s) { s->window_split.kind = 0; }, 0},
      {"exactly 155 lines", [](FrameSnapshot* s) { s->height = kStatusBarFirstLine; }, 0},
      {"the background off in the game's control copy", [](FrameSnapshot* s) { s->window_split.end_byte = 0x40; }, -1},
      {"no size", [](FrameSnapshot* s) { s->width = 0; }, 0},
      {"no shown line", [](FrameSnapshot* s) { std::memset(s->lines, 0, sizeof s->lines); }, 0},
      {"zero-width lines past the map",
       [](FrameSnapshot* s) {
         for (LineState& line : s->lines) {
           line.width = 0;
           line.mwr = 0x70;
           line.start = -32768;
         }
       },
       1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FixContext f;
    HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
    split_frame(s.get());
    // The scroll is made wrong on purpose: had the fix examined the split, it would have rewritten
    // these lines. It comes before the case's change, which may clear the lines altogether.
    for (int i = kPlayfieldFirstLine; i < kHeight; ++i) s->lines[i].bg_x = 0x3FF;
    k.set(s.get());
    HeapPtr<FrameSnapshot> before = fix_copy(s.get());
    // Starting at -1 shows that the fix stores zero counts even when it returns early.
    int32_t playfield = -1;
    int32_t hud = -1;
    EXPECT_EQ(motion_fix_late_scroll(f.ctx.get(), s.get(), &playfield, &hud), k.returned);
    // The zero-width case is rewritten, so for it the return value is the whole check.
    if (k.returned != 1) {
      EXPECT_TRUE(fix_same(s.get(), before.get()));
      EXPECT_EQ(playfield, 0);
      EXPECT_EQ(hud, 0);
    }
  }
}

// Both fixes on one torn frame with a late split, then both again: the
// second pass finds nothing to do and changes no byte.
TEST(LateScrollFix, TheFixesRunTwiceChangeNothingTheSecondTime) {
  FixContext f;
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  split_frame(s.get());
  s->torn = 1;
  s->windows.count = 1;
  GameWindowRecord& r = s->windows.windows[0];
  r.cell_x = 4;
  r.cell_y = 11;
  r.width = 8;
  r.height = 4;
  r.state = kWindowOpening;
  for (int row = 11; row < 15; ++row) {
    for (int c = 4; c < 12; ++c) fix_log_write(s.get(), static_cast<uint16_t>(row * 32 + c), kTileGreen, 130);
  }
  // The window's rows show on lines 115-146.
  for (int i = 90; i < 130; ++i) s->lines[i].bg_x = 0;
  fix_capture(f.ctx.get(), s.get());
  int32_t playfield = 0;
  int32_t hud = 0;
  EXPECT_GT(motion_fix_torn_window(f.ctx.get(), s.get()), 0);
  EXPECT_EQ(motion_fix_late_scroll(f.ctx.get(), s.get(), &playfield, &hud), 1);
  // Taken after the first pass, this copy must equal the frame after the second, registers and
  // picture alike.
  HeapPtr<FrameSnapshot> fixed = fix_copy(s.get());
  EXPECT_EQ(motion_fix_torn_window(f.ctx.get(), s.get()), 0);
  EXPECT_EQ(motion_fix_late_scroll(f.ctx.get(), s.get(), &playfield, &hud), 0);
  EXPECT_TRUE(fix_same(s.get(), fixed.get()));
}

}  // namespace
