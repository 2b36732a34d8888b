#include "game/game_window_tear.h"

#include "game/game_window_mask.h"

namespace {

constexpr int32_t kSplitLine = 91;   // a line inside the playfield, above any window
constexpr int32_t kFirstLine = 27;   // the playfield's first line
constexpr int32_t kLastLine = 154;   // and its last
constexpr uint8_t kBgAndSprites = 0xC0;

// Wraps into -256..255: 300 becomes -212.
int32_t wrap512(int32_t v) { return ((v + 256) % 512 + 512) % 512 - 256; }

// The mask wraps rows at 32: with top 30 and bottom 34, map row 1 gives 3, below 4, and is held.
// An empty range holds nothing.
bool rows_hold(int32_t map_row, const GameWindowRecord& r) {
  return ((map_row - r.top) & 31) < r.bottom - r.top;
}

}  // namespace

int32_t gamewin_decide_tear(const GameWindowSnapshot* windows, const LineState* lines, int32_t line_count,
                            int32_t boxes[kWindowBoxMax][4], int32_t* torn) {
  if (windows->count > 0 && windows->no_attribute) {
    *torn = 1;
    return 0;
  }
  *torn = 0;
  if (line_count > kFrameLogRows) line_count = kFrameLogRows;
  if (line_count <= kSplitLine || !lines[kSplitLine].shown) return 0;
  // The playfield's block of lines: shown, scrolled like line 91, one map
  // line further per line.
  const int32_t hscroll = lines[kSplitLine].bg_x;
  int32_t top = kSplitLine;
  while (top > kFirstLine) {
    const LineState& above = lines[top - 1];
    // The cast keeps the sum in 16 bits, so a step from 65535 to 0 still counts as one line
    // further.
    if (!above.shown || above.bg_x != hscroll || static_cast<uint16_t>(above.bg_y + 1) != lines[top].bg_y) break;
    --top;
  }
  const int32_t vtop = lines[top].bg_y;
  GameWindowRecord previous[kGameWindowListMax];
  GameWindowRecord now[kGameWindowListMax];
  int32_t changed[kGameWindowListMax];
  const int32_t n = gamewin_collect_windows(windows, previous, now, changed);
  int32_t count = 0;
  for (int32_t i = 0; i < n && count < kWindowBoxMax; ++i) {
    const GameWindowRecord& w = now[i];
    int32_t x0 = 0;
    int32_t x1 = -1;
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t k = kFirstLine; k <= kLastLine && k < line_count; ++k) {
      const LineState& l = lines[k];
      if (!l.shown || (l.control & kBgAndSprites) != kBgAndSprites) continue;
      const int32_t map_row = (l.bg_y >> 3) - (vtop >> 3);
      // A changed window also counts its previous rows, so the box spans both states.
      const bool inside = (changed[i] >= 1 && rows_hold(map_row, previous[i])) || rows_hold(map_row, w);
      if (!inside) continue;
      // With hscroll 16, x 4 and a line scrolled to 0, left is (2 + 4) * 8 = 48 past the line's
      // start.
      const int32_t left = wrap512(((hscroll >> 3) + w.x) * 8 - l.bg_x) + l.start;
      int32_t a = left;
      int32_t b = left + 8 * w.width - 1;
      if (a < l.start) a = l.start;
      if (b > l.start + l.width - 1) b = l.start + l.width - 1;
      if (a > b) continue;
      if (first < 0 || a < x0) x0 = a;
      if (first < 0 || b > x1) x1 = b;
      if (first < 0) first = k;
      last = k;
    }
    if (first < 0) continue;
    boxes[count][0] = x0;
    boxes[count][1] = first;
    boxes[count][2] = x1;
    boxes[count][3] = last;
    ++count;
  }
  return count;
}
