// The game windows' boxes on screen, from the frame's line states.
#include <gtest/gtest.h>

#include <cstring>

#include "game/game_window_tear.h"

namespace {

// Every line shown with background and sprites, 336 columns from column 0,
// one map line further per line and scrolled by hscroll.
void plain_lines(LineState* lines, int hscroll) {
  std::memset(lines, 0, sizeof(LineState) * kFrameLogRows);
  for (int k = 0; k < kFrameLogRows; ++k) {
    lines[k] = LineState{1, 0xC0, 0, 336, static_cast<uint16_t>(hscroll), static_cast<uint16_t>(k), 0, 0};
  }
}

GameWindowRecord window(uint8_t x, uint8_t width, uint8_t top, uint8_t bottom) {
  GameWindowRecord r{};
  r.x = x;
  r.y = top;
  r.width = width;
  r.height = static_cast<uint8_t>(bottom - top);
  r.attribute = 1;
  r.state = kWindowOpen;
  r.top = top;
  r.bottom = bottom;
  return r;
}

// Lines 27..91 form the playfield's block (vtop 27, map row 3); map rows
// 6 and 7 of the window are 9 and 10 from the top: lines 72..87.
TEST(GamewinDecideTear, BoxesFromTheWindowRowsOnTheShownLines) {
  static LineState lines[kFrameLogRows];
  GameWindowSnapshot w{};
  w.count = 1;
  w.windows[0] = window(5, 4, 6, 8);
  int32_t boxes[kWindowBoxMax][4] = {};
  int32_t torn = -1;
  for (int hscroll : {0, 16}) {
    plain_lines(lines, hscroll);
    ASSERT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 1) << hscroll;
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(boxes[0][0], 40);
    EXPECT_EQ(boxes[0][1], 72);
    EXPECT_EQ(boxes[0][2], 71);
    EXPECT_EQ(boxes[0][3], 87);
  }
  // Below line 91 (map rows 12 and 13: lines 120..135), a line scrolled 8
  // further moves the window 8 columns left; lines without sprites do not
  // count. The same scroll above line 91 would end the playfield's block.
  plain_lines(lines, 0);
  w.windows[0] = window(5, 4, 12, 14);
  lines[125].bg_x = 8;
  lines[135].control = 0x80;
  ASSERT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 1);
  EXPECT_EQ(boxes[0][0], 32);
  EXPECT_EQ(boxes[0][1], 120);
  EXPECT_EQ(boxes[0][3], 134);
  lines[80].bg_x = 8;
  // The block 81..91 puts the window's rows past line 154.
  ASSERT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 0);
  w.windows[0] = window(5, 4, 6, 8);
  // A raster split at line 60: the block above line 91 starts at 60 with
  // its own vertical scroll, here 16 map lines on.
  plain_lines(lines, 0);
  for (int k = 60; k < kFrameLogRows; ++k) lines[k].bg_y = static_cast<uint16_t>(k - 60 + 16);
  ASSERT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 1);
  EXPECT_EQ(boxes[0][1], 60 + 6 * 8);
  EXPECT_EQ(boxes[0][3], 60 + 8 * 8 - 1);
  // Clipped to the line's shown part.
  plain_lines(lines, 0);
  for (auto& l : lines) l.width = 60;
  ASSERT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 1);
  EXPECT_EQ(boxes[0][2], 59);
}

TEST(GamewinDecideTear, NothingWithoutLineNinetyOneOrWithAnUnattributedWindow) {
  static LineState lines[kFrameLogRows];
  plain_lines(lines, 0);
  GameWindowSnapshot w{};
  w.count = 1;
  w.windows[0] = window(5, 4, 6, 8);
  int32_t boxes[kWindowBoxMax][4] = {};
  int32_t torn = -1;
  EXPECT_EQ(gamewin_decide_tear(&w, lines, 91, boxes, &torn), 0);
  EXPECT_EQ(torn, 0);
  lines[91].shown = 0;
  EXPECT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 0);
  plain_lines(lines, 0);
  w.no_attribute = 1;
  EXPECT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 0);
  EXPECT_EQ(torn, 1);
  // A window off the playfield's lines gives no box.
  w.no_attribute = 0;
  w.windows[0] = window(5, 4, 28, 30);
  EXPECT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 0);
}

TEST(GamewinDecideTear, AtMostEightBoxesOverOpenAndClosedWindows) {
  static LineState lines[kFrameLogRows];
  plain_lines(lines, 0);
  GameWindowSnapshot w{};
  w.count = 5;
  w.closed_count = 5;
  for (int i = 0; i < 5; ++i) {
    w.windows[i] = window(static_cast<uint8_t>(2 * i), 1, 6, 8);
    // A closed window shows through its previous rows when it changed.
    w.closed[i] = window(static_cast<uint8_t>(20 + i), 1, 6, 8);
    w.closed[i].change_line = 5;
    w.previous[i] = w.closed[i];
  }
  w.previous_count = 5;
  int32_t boxes[kWindowBoxMax][4] = {};
  int32_t torn = -1;
  EXPECT_EQ(gamewin_decide_tear(&w, lines, kFrameLogRows, boxes, &torn), 8);
  EXPECT_EQ(boxes[5][0], 20 * 8);
  EXPECT_EQ(boxes[7][0], 22 * 8);
}

}  // namespace
