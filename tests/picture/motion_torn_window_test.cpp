// The torn-window fix on hand-made frames. Every line l shows BAT row l / 8
// of a 32 x 32 map of red tiles; the game window covers BAT columns 4-11,
// rows 11-14 (frame columns 32-95, lines 88-119) and the game wrote its
// cells or their tiles at line 100, so the captured frame shows the window
// half old, half new.
#include <gtest/gtest.h>

#include "picture/motion_torn_window.h"
#include "tests/picture/fix_frame.h"

namespace {

constexpr int kWindowColumn = 4;
constexpr int kWindowRow = 11;
constexpr int kWindowColumns = 8;
constexpr int kWindowRows = 4;
constexpr uint16_t kWriteLine = 100;
constexpr int kWindowPixelsPerLine = kWindowColumns * 8;
// Window lines above and from the write line.
constexpr int kLinesAbove = kWriteLine - kWindowRow * 8;
constexpr int kLinesFrom = (kWindowRow + kWindowRows) * 8 - kWriteLine;

void torn_frame(FrameSnapshot* s, uint8_t state) {
  plain_frame(s);
  s->torn = 1;
  s->windows.count = 1;
  GameWindowRecord& r = s->windows.windows[0];
  r.cell_x = r.x = kWindowColumn;
  r.cell_y = r.y = kWindowRow;
  r.width = kWindowColumns;
  r.height = kWindowRows;
  r.attribute = 1;
  r.state = state;
}

template <typename F>
void each_window_cell(F f) {
  for (int r = kWindowRow; r < kWindowRow + kWindowRows; ++r) {
    for (int c = kWindowColumn; c < kWindowColumn + kWindowColumns; ++c) f(static_cast<uint16_t>(r * 32 + c));
  }
}

// Turns tile `tile` (colour 3 in the hand frame) into colour 1 at `line`.
void write_tile_blue(FrameSnapshot* s, uint16_t tile, uint16_t line) {
  for (int r = 0; r < 8; ++r) fix_log_write(s, static_cast<uint16_t>(tile * 16 + r), 0x00FF, line);
}

TEST(TornWindowFix, AnOpeningWindowWrittenMidFrameIsDrawnWholeFromItsFirstLine) {
  FixContext f;
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  torn_frame(s.get(), kWindowOpening);
  each_window_cell([&](uint16_t cell) { fix_log_write(s.get(), cell, kTileBlue, kWriteLine); });
  const WriteLogEntry sat_write{static_cast<uint16_t>(kWriteLogSatBase + 4), 0x3F0, kWriteLine};
  const WriteLogEntry after_the_frame{kWindowRow * 32 + kWindowColumn, kTileGreen, kFrameLines};
  s->writes[s->write_count++] = sat_write;
  s->writes[s->write_count++] = after_the_frame;
  fix_capture(f.ctx.get(), s.get());

  // What the frame looks like with the window's cells written before it.
  HeapPtr<FrameSnapshot> whole = fix_copy(s.get());
  each_window_cell([&](uint16_t cell) { whole->vram[cell] = kTileBlue; });
  whole->write_count = 0;
  fix_log_write(whole.get(), sat_write.address, sat_write.value, sat_write.line);
  fix_log_write(whole.get(), after_the_frame.address, after_the_frame.value, after_the_frame.line);
  fix_capture(f.ctx.get(), whole.get());

  EXPECT_EQ(motion_fix_torn_window(f.ctx.get(), s.get()), kLinesAbove * kWindowPixelsPerLine);
  EXPECT_TRUE(fix_same(s.get(), whole.get())) << "the window's writes moved into the frame-start VRAM";
  EXPECT_EQ(s->image[(kWindowRow * 8) * 256 + kWindowColumn * 8], kHandBlue);
  EXPECT_EQ(s->image[(kWindowRow * 8) * 256 + kWindowColumn * 8 - 1], kHandRed);
}

TEST(TornWindowFix, AClosingWindowKeepsItsFrameStartLook) {
  FixContext f;
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  torn_frame(s.get(), kWindowClosing);
  each_window_cell([&](uint16_t cell) { fix_log_write(s.get(), cell, kTileBlue, kWriteLine); });
  fix_capture(f.ctx.get(), s.get());
  HeapPtr<FrameSnapshot> start = fix_copy(s.get());
  start->write_count = 0;
  fix_capture(f.ctx.get(), start.get());

  EXPECT_EQ(motion_fix_torn_window(f.ctx.get(), s.get()), kLinesFrom * kWindowPixelsPerLine);
  EXPECT_TRUE(fix_same(s.get(), start.get())) << "the writes wait for the next frame";
}

// Writes to pattern data go with a window only when its tile shows in the
// window alone.
TEST(TornWindowFix, TileWritesMoveOnlyWhenNoPlainCellShowsTheTile) {
  struct Case {
    const char* what;
    uint8_t state;
    bool window_on_green;  // else the window shows red, the whole map's tile
    bool green_unshown;    // green also in BAT row 31, which no line shows
    uint16_t written;
    int changed;
  };
  const Case cases[] = {
      {"a tile also shown outside the window", kWindowOpen, false, false, kTileRed, 0},
      {"a tile no line shows", kWindowOpen, false, false, 0x150, 0},
      {"a tile only the open window shows", kWindowOpen, true, false, kTileGreen, kLinesAbove * kWindowPixelsPerLine},
      {"a tile the open window and an unshown cell show", kWindowOpen, true, true, kTileGreen,
       kLinesAbove * kWindowPixelsPerLine},
      {"a tile only the closing window shows", kWindowClosing, true, false, kTileGreen,
       kLinesFrom * kWindowPixelsPerLine},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FixContext f;
    HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
    torn_frame(s.get(), k.state);
    if (k.window_on_green) each_window_cell([&](uint16_t cell) { s->vram[cell] = kTileGreen; });
    if (k.green_unshown) s->vram[31 * 32] = kTileGreen;
    write_tile_blue(s.get(), k.written, kWriteLine);
    fix_capture(f.ctx.get(), s.get());
    HeapPtr<FrameSnapshot> before = fix_copy(s.get());
    EXPECT_EQ(motion_fix_torn_window(f.ctx.get(), s.get()), k.changed);
    if (k.changed == 0) {
      EXPECT_TRUE(fix_same(s.get(), before.get()));
      continue;
    }
    EXPECT_EQ(s->write_count, 0);
    const uint32_t window_pixel = s->image[(kWindowRow * 8 + kWindowRows * 8 - 1) * 256 + kWindowColumn * 8];
    const uint32_t top_pixel = s->image[(kWindowRow * 8) * 256 + kWindowColumn * 8];
    EXPECT_EQ(window_pixel, top_pixel) << "one look over the whole window";
    EXPECT_EQ(top_pixel, k.state == kWindowOpen ? kHandBlue : kHandGreen);
  }
}

TEST(TornWindowFix, FramesItDoesNotApplyToAndBadRecordsStayAsTheyWere) {
  struct Case {
    const char* what;
    void (*set)(FrameSnapshot*);
  };
  const Case cases[] = {
      {"not torn", [](FrameSnapshot* s) { s->torn = 0; }},
      {"no window", [](FrameSnapshot* s) { s->windows.count = 0; }},
      {"no shown line", [](FrameSnapshot* s) { std::memset(s->lines, 0, sizeof s->lines); }},
      {"no size", [](FrameSnapshot* s) { s->width = 0; }},
      {"every write after the last shown line",
       [](FrameSnapshot* s) {
         for (int i = 0; i < s->write_count; ++i) s->writes[i].line = kFrameLines;
       }},
      {"windows past the BAT, counts out of range, writes after the frame",
       [](FrameSnapshot* s) {
         for (int i = 0; i < kGameWindowMax; ++i) {
           s->windows.windows[i] = s->windows.windows[0];
           s->windows.windows[i].cell_x = 250;
           s->windows.windows[i].cell_y = 200;
           s->windows.windows[i].width = 255;
           s->windows.windows[i].height = 255;
         }
         s->windows.count = 99;
         s->windows.closed_count = -5;
         for (int i = 0; i < s->write_count; ++i) s->writes[i].line = 0xFFFF;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FixContext f;
    HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
    torn_frame(s.get(), kWindowOpening);
    each_window_cell([&](uint16_t cell) { fix_log_write(s.get(), cell, kTileBlue, kWriteLine); });
    fix_log_write(s.get(), 0x7FFF, 1, kWriteLine);
    fix_capture(f.ctx.get(), s.get());
    k.set(s.get());
    HeapPtr<FrameSnapshot> before = fix_copy(s.get());
    EXPECT_EQ(motion_fix_torn_window(f.ctx.get(), s.get()), 0);
    EXPECT_TRUE(fix_same(s.get(), before.get()));
  }
}

TEST(TornWindowFix, LinesAndWindowsAtTheirLimitsStayInsideTheMap) {
  FixContext f;
  HeapPtr<FrameSnapshot> s = zeroed<FrameSnapshot>();
  torn_frame(s.get(), kWindowOpening);
  // The largest map (128 x 64), lines as wide and scrolled as far as the
  // record allows, and a window wrapping both edges.
  for (LineState& line : s->lines) {
    line.mwr = 0x70;
    line.width = 0xFFFF;
    line.bg_x = 0xFFFF;
    line.bg_y = 0xFFFF;
  }
  GameWindowRecord& r = s->windows.windows[0];
  r.cell_x = 250;
  r.cell_y = 250;
  r.width = 255;
  r.height = 255;
  // Every line shows BAT row 63; the game writes all of it.
  for (int c = 0; c < 128; ++c) fix_log_write(s.get(), static_cast<uint16_t>(63 * 128 + c), kTileBlue, kWriteLine);
  fix_log_write(s.get(), 0x7FFF, 1, kWriteLine);
  fix_capture(f.ctx.get(), s.get());
  EXPECT_EQ(motion_fix_torn_window(f.ctx.get(), s.get()), kWriteLine * 256);
  HeapPtr<FrameSnapshot> fixed = fix_copy(s.get());
  EXPECT_EQ(motion_fix_torn_window(f.ctx.get(), s.get()), 0) << "a fixed frame is not torn again";
  EXPECT_TRUE(fix_same(s.get(), fixed.get()));
}

}  // namespace
