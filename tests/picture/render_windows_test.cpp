// The two window grids (the cell grid of the torn count, the renderer's
// window mask), the mask's settling cells, window sprites, the torn-pixel
// count, occlusion masks and the alpha of the two one-layer modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/game_window_mask.h"
#include "picture/motion_window_grid.h"
#include "picture/render.h"
#include "picture/snapshot.h"
#include "tests/picture/hand_frame.h"

namespace {

// Leaves the change and edge lines at 0. The row range spans the full height with bottom
// exclusive: cell_y 3 and height 1 give top 3 and bottom 4, which is row 3 alone.
GameWindowRecord window(uint8_t cell_x, uint8_t cell_y, uint8_t width, uint8_t height, uint8_t state = kWindowOpen) {
  GameWindowRecord r{};
  r.x = cell_x;
  r.y = cell_y;
  r.width = width;
  r.height = height;
  r.attribute = 1;
  r.cell_x = cell_x;
  r.cell_y = cell_y;
  r.state = state;
  r.top = cell_y;
  r.bottom = static_cast<uint8_t>(cell_y + height);
  return r;
}

// row_start is the index of the row's first cell in the flat array, so callers pass row times map
// width. Any value but 0 counts as marked, and the columns come out ascending.
std::vector<int> marked_columns(const uint8_t* cells, int row_start, int width) {
  std::vector<int> columns;
  for (int c = 0; c < width; ++c) {
    if (cells[row_start + c] != 0) columns.push_back(c);
  }
  return columns;
}

// Each window is four cells wide and starts two columns before the wrap: from 30 on a 32-wide map
// it covers 30, 31, 0 and 1. The scan takes in the whole map width, so on a map wider than 64 a
// cell drawn at column 64 instead of 0 fails the test.
TEST(WindowGrids, WrapAtSixtyFourColumnsOrTheMapWidthInBothGrids) {
  struct Case {
    uint32_t map_size;
    uint8_t cell_x;
    std::vector<int> columns;
  };
  const Case cases[] = {{2, 62, {0, 1, 62, 63}}, {0, 30, {0, 1, 30, 31}}, {1, 62, {0, 1, 62, 63}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.map_size);
    GameWindowSnapshot w{};
    w.count = 1;
    w.windows[0] = window(k.cell_x, 3, 4, 1);
    const int width = kBatWidthCells[k.map_size];
    const int height = kBatHeightCells[k.map_size];
    WindowCellGrid grid;
    EXPECT_EQ(motion_build_window_grid(&w, k.map_size, &grid), 4);
    EXPECT_EQ(marked_columns(grid.cells, 3 * width, width), k.columns);
    GameWindowMask mask;
    EXPECT_EQ(gamewin_build_mask(&w, width, height, mask.cells), 4);
    EXPECT_EQ(marked_columns(mask.cells, 3 * width, width), k.columns);
  }
}

// The return value counts cells that turned from 0 to marked, not cells drawn. The second window
// covers columns 2-5 of rows 1-2, so its visits to columns 2 and 3 of row 1 find 1, raise it to 2
// and add nothing.
TEST(WindowGrids, CellGridValuesCountsAndTheGridOffFlag) {
  GameWindowSnapshot w{};
  w.count = 2;
  w.windows[0] = window(0, 0, 4, 2);                  // open: 1
  w.windows[1] = window(2, 1, 4, 2, kWindowClosing);  // closing: 2, overlapping the first
  w.previous_count = 1;
  w.previous[0] = window(10, 0, 2, 1);  // the previous publication's: 0 becomes 1
  w.closed_count = 1;
  w.closed[0] = window(0, 5, 1, 1);  // closed this frame: 2
  WindowCellGrid grid;
  // Visits that found 0: 8 + 8 - 2 (the overlap) + 2 + 1.
  EXPECT_EQ(motion_build_window_grid(&w, 0, &grid), 17);
  EXPECT_EQ(grid.cells[0], kGridOpenWindow);
  EXPECT_EQ(grid.cells[32 + 2], kGridClosingWindow) << "raised by the closing window";
  EXPECT_EQ(grid.cells[10], kGridOpenWindow);
  EXPECT_EQ(grid.cells[5 * 32], kGridClosingWindow);
  EXPECT_EQ(grid.cells[4 * 32], kGridNoWindow);
  // The grid still holds the marks of the call before, so the loop shows that a grid turned off is
  // cleared and not just left alone.
  w.grid_off = 1;
  EXPECT_EQ(motion_build_window_grid(&w, 0, &grid), 0);
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(grid.cells[i], 0) << i;
}

// An open window 2 rows high whose current rows are its first row and whose
// previous rows (its record of the previous publication) are its second:
// row 10 is current-only (128|0), row 11 previous-only (64|0).
GameWindowSnapshot one_sided_window(uint8_t edge_line) {
  GameWindowSnapshot w{};
  w.count = 1;
  w.windows[0] = window(4, 10, 2, 2);
  // bottom is exclusive and top is still 10, so row 10 alone is current; top 11 with bottom 12
  // does the same for row 11 in the previous record.
  w.windows[0].bottom = 11;
  w.windows[0].change_line = 1;
  w.windows[0].edge_line = edge_line;
  w.previous_count = 1;
  w.previous[0] = window(4, 10, 2, 2);
  w.previous[0].top = 11;
  return w;
}

TEST(WindowGrids, MaskValuesAndWhichOfThemMarkWindowCells) {
  GameWindowSnapshot w = one_sided_window(20);
  GameWindowMask mask;
  EXPECT_EQ(gamewin_build_mask(&w, 32, 32, mask.cells), 4);
  EXPECT_EQ(mask.cells[10 * 32 + 4], kMaskCurrentOnly | 0);
  EXPECT_EQ(mask.cells[11 * 32 + 4], kMaskPreviousOnly | 0);
  // Not a BAT size: nothing drawn.
  std::memset(mask.cells, 0xAA, sizeof mask.cells);
  EXPECT_EQ(gamewin_build_mask(&w, 48, 32, mask.cells), 0);
  EXPECT_EQ(mask.cells[0], 0xAA);

  // The window bit of render_bg_line: 1 and 64|k mark a window cell,
  // 128|k does not.
  auto s = zeroed<FrameSnapshot>();
  plain_frame(s.get());
  GameWindowMask grid{};
  const uint8_t values[] = {0, kMaskBoth, kMaskPreviousOnly | 3, kMaskCurrentOnly | 3};
  const bool marked[] = {false, true, true, false};
  for (int i = 0; i < 4; ++i) {
    grid.cells[0] = values[i];
    uint16_t line[8];
    render_bg_line(s->vram, 0, 0, 0, 8, line, grid.cells);
    EXPECT_EQ((line[0] & 0x400) != 0, marked[i]) << int(values[i]);
  }
}

TEST(WindowGrids, BatWritesSettleOneSidedCellsAtTheWindowsChangeLine) {
  struct Case {
    uint8_t edge_line;
    uint16_t write_line;
    uint8_t current_after;   // row 10's cell
    uint8_t previous_after;  // row 11's cell
  };
  const Case cases[] = {
      {20, 25, kMaskBoth, 0},                                  // at or after the change line
      {20, 20, kMaskBoth, 0},
      {20, 5, kMaskCurrentOnly | 0, kMaskPreviousOnly | 0},    // before it
      {1, 5, kMaskBoth, 0},                                    // a change line below 2 settles at once
  };
  auto s = zeroed<FrameSnapshot>();
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out(256 * kFrameLines);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.write_line);
    plain_frame(s.get());
    s->windows = one_sided_window(k.edge_line);
    s->write_count = 2;
    s->writes[0] = {10 * 32 + 4, kTileBlue, k.write_line};
    s->writes[1] = {11 * 32 + 4, kTileBlue, k.write_line};
    render_context_init(ctx.get(), nullptr, 0, 0);
    ctx->grid_enabled = 1;
    render_as_captured(ctx.get(), s.get(), out.data());
    EXPECT_EQ(ctx->grid.cells[10 * 32 + 4], k.current_after);
    EXPECT_EQ(ctx->grid.cells[11 * 32 + 4], k.previous_after);
    EXPECT_EQ(ctx->grid.cells[10 * 32 + 5], kMaskCurrentOnly | 0) << "a cell without a write stays";
  }
}

// The sprite covers pixels 8-23 both ways and so lies within the window's 0-31. Unlisted, it is
// hidden by the window cell's background and pixel (10, 10) is red; listed as a window sprite, it
// shows white.
TEST(WindowGrids, OnlyWindowSpritesShowOverWindowCells) {
  auto s = zeroed<FrameSnapshot>();
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out(256 * kFrameLines);
  for (int flagged = 0; flagged < 2; ++flagged) {
    SCOPED_TRACE(flagged);
    plain_frame(s.get());
    s->windows.count = 1;
    s->windows.windows[0] = window(0, 0, 4, 4);  // cells 0-3 of rows 0-3: pixels 0-31
    hand_sprite(s.get(), 0, 8, 8, 0x0080);
    if (flagged) {
      s->windows.sat_valid = 1;
      // The list slot is 9 while the sprite is SAT entry 0: entries are matched by their 8 bytes,
      // not by their index.
      s->windows.sprite_in_window[9] = 1;
      std::memcpy(s->windows.sat[9], &s->sat[0], 8);
    }
    render_context_init(ctx.get(), nullptr, 0, 0);
    ctx->grid_enabled = 1;
    render_as_captured(ctx.get(), s.get(), out.data());
    EXPECT_EQ(out[10 * 256 + 10], flagged ? kHandWhite : kHandRed) << "inside the window";
    EXPECT_EQ(out[40 * 256 + 40], kHandRed);
    ctx->grid_enabled = 0;
    render_as_captured(ctx.get(), s.get(), out.data());
    EXPECT_EQ(out[10 * 256 + 10], kHandWhite) << "no mask, no window";
  }
  // The previous publication's list counts for the window sprites, not for
  // the listed ones.
  uint8_t flags[64];
  // The last pass left slot 9 of the current list filled; clearing sat_valid disables it, so just
  // the previous list's slot 2 can match. flags starts uninitialised, so
  // render_flag_listed_sprites itself has to write the 0 that is checked.
  s->windows.sat_valid = 0;
  s->windows.previous_sat_valid = 1;
  s->windows.previous_sprite_in_window[2] = 1;
  std::memcpy(s->windows.previous_sat[2], &s->sat[0], 8);
  render_flag_listed_sprites(s.get(), flags);
  EXPECT_EQ(flags[0], 0);
  render_flag_window_sprites(s.get(), flags);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
}

TEST(TornPixels, CountsWhatTheFramesWritesChangedBeforeTheyLanded) {
  auto s = zeroed<FrameSnapshot>();
  WindowCellGrid grid{};
  grid.cells[0] = kGridOpenWindow;  // cell 0 of row 0
  struct Case {
    const char* what;
    WriteLogEntry write;
    int last_shown;
    bool with_grid;
    int torn, window;
  };
  const Case cases[] = {
      {"no writes", {0, 0, 0}, 241, false, 0, 0},
      {"a BAT write at line 1 changes line 0's cell", {1, kTileBlue, 1}, 241, false, 8, 0},
      {"a BAT write at line 3 changes lines 0-2", {1, kTileBlue, 3}, 241, false, 24, 0},
      {"a write beyond the last shown line", {1, kTileBlue, 50}, 40, false, 0, 0},
      {"a SAT write", {0x8001, kTileBlue, 5}, 241, false, 0, 0},
      {"a write inside a window cell", {0, kTileBlue, 1}, 241, true, 0, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    plain_frame(s.get());
    for (int l = k.last_shown + 1; l < kFrameLines; ++l) s->lines[l].shown = 0;
    // The case is picked by its text, so rewording "no writes" would pass one write instead of
    // none.
    const int count = std::string(k.what) == "no writes" ? 0 : 1;
    // Starts at -1 so that an expected 0 must have been written by the call.
    int32_t window = -1;
    const int32_t torn = snapshot_count_torn_pixels(s->vram, &k.write, count, s->lines,
                                                    k.with_grid ? grid.cells : nullptr, 0, &window);
    EXPECT_EQ(torn, k.torn);
    EXPECT_EQ(window, k.window);
  }
}

TEST(RenderMasks, AMaskRemovesItsBitsFromSpritesAtOrAboveItsBound) {
  auto s = zeroed<FrameSnapshot>();
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out(256 * kFrameLines);
  plain_frame(s.get());
  hand_sprite(s.get(), 3, 16, 16, 0x0080);  // sprite 3 at x 16..31, lines 16..31
  hand_sprite(s.get(), 1, 48, 16, 0x0080);  // sprite 1 at x 48..63
  OcclusionMask masks[2]{};
  for (OcclusionMask& m : masks) {
    m.width = 16;
    m.height = 32;
    m.sat_bound = 2;
    m.draw_y = 16;
    // Bit 0 is the leftmost pixel, so 0x0005 takes out x 16 and 18 of sprite 3 and leaves 17.
    for (int r = 0; r < 32; ++r) m.rows[r] = 0x0005;  // pixels 0 and 2 of each row
  }
  masks[0].draw_x = 16;  // over sprite 3: hidden there
  masks[1].draw_x = 48;  // over sprite 1, below the bound: untouched
  render_context_init(ctx.get(), nullptr, 0, 0);
  ctx->masks = masks;
  ctx->mask_count = 2;
  render_as_captured(ctx.get(), s.get(), out.data());
  EXPECT_EQ(out[20 * 256 + 16], kHandRed) << "masked: the background shows";
  EXPECT_EQ(out[20 * 256 + 17], kHandWhite);
  EXPECT_EQ(out[20 * 256 + 18], kHandRed);
  EXPECT_EQ(out[20 * 256 + 48], kHandWhite) << "a sprite below the bound";
  EXPECT_EQ(ctx->masked_pixels, 2 * 16);
}

TEST(RenderMasks, TheOneLayerModesAlpha) {
  auto s = zeroed<FrameSnapshot>();
  auto ctx = zeroed<RenderContext>();
  std::vector<uint32_t> out(256 * kFrameLines);
  plain_frame(s.get());
  s->vram[0] = 0x100;                       // cell 0 of row 0: tile $100, all colour 0
  hand_sprite(s.get(), 0, 16, 0, 0x0080);   // in front
  hand_sprite(s.get(), 1, 48, 0, 0x0000);   // behind the background
  render_context_init(ctx.get(), nullptr, 0, 0);
  ctx->mode = kRenderBackgroundOnly;
  render_as_captured(ctx.get(), s.get(), out.data());
  EXPECT_EQ(out[0], 0x80000000u) << "colour 0: alpha $80";
  EXPECT_EQ(out[8], kHandRed);
  EXPECT_EQ(out[20], kHandRed) << "no sprites in mode 1";
  ctx->mode = kRenderSpritesOnly;
  render_as_captured(ctx.get(), s.get(), out.data());
  // This pixel was red after the first pass into the same buffer, so 0 shows that the sprites-only
  // mode overwrites pixels without a sprite.
  EXPECT_EQ(out[8], 0u) << "background: 0";
  EXPECT_EQ(out[20], kHandWhite) << "a sprite in front: alpha $FF";
  EXPECT_EQ(out[52], 0x80FFFFFFu) << "a sprite behind the background is never hidden, alpha $80";
  EXPECT_EQ(out[200 * 256], 0u);
}

}  // namespace
