#include "picture/motion_torn_window.h"

#include <cstring>

#include "picture/motion_window_grid.h"
#include "picture/render.h"

namespace {

// What a logged write becomes: kept where it is, moved before the frame
// (the write of an opening or open window), or held for the next frame
// (the write of a closing window). The values are the window cell grid's.
constexpr uint8_t kWriteKept = kGridNoWindow;
constexpr uint8_t kWriteBeforeFrame = kGridOpenWindow;
constexpr uint8_t kWriteNextFrame = kGridClosingWindow;

// The three tile sets, one bit each per tile number.
constexpr uint8_t kClosingTile = 1;
constexpr uint8_t kWindowTile = 2;
constexpr uint8_t kPlainTile = 4;
constexpr int32_t kTileCount = 2048;

// The fix's scratch, per call on the calling thread's stack (the preparing
// thread's in the product); the two frames are drawn into the context's
// own buffer.
struct TornWindowScratch {
  WindowCellGrid grid;
  uint8_t shown[kWindowCellGridBytes];     // BAT cells some line shows, row-major
  uint16_t end_bat[kWindowCellGridBytes];  // the BAT at the end of the shown frame
  uint8_t tiles[kTileCount];
  uint8_t kind[kWriteLogCapacity];
};

// The grid byte of BAT cell `cell` (row-major in a BAT w cells wide).
int32_t grid_index(int32_t cell, int32_t w) {
  const int32_t column = cell % w;
  const int32_t row = cell / w;
  return column % (w < 64 ? w : 64) + w * (row % 32);
}

// Marks the BAT cells of the map size that some shown line with its
// background on displays.
void mark_shown_cells(const FrameSnapshot* s, int32_t map_size, uint8_t* shown) {
  const int32_t w = kBatWidthCells[map_size];
  const int32_t h = kBatHeightCells[map_size];
  std::memset(shown, 0, static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t l = 0; l < kFrameLines; ++l) {
    const LineState& line = s->lines[l];
    if (!line.shown || !(line.control & 0x80) || ((line.mwr >> 4) & 7) != map_size || line.width == 0) continue;
    const int32_t pixels = line.width < kLineBufferSize ? line.width : kLineBufferSize;
    const int32_t row = (line.bg_y >> 3) % h;
    const int32_t first = line.bg_x >> 3;
    const int32_t last = (line.bg_x + pixels - 1) >> 3;
    for (int32_t c = first; c <= last; ++c) shown[row * w + c % w] = 1;
  }
}

}  // namespace

int32_t motion_fix_torn_window(RenderContext* ctx, FrameSnapshot* s) {
  if (!s->torn || s->width <= 0 || s->height <= 0 || s->width > kFrameMaxWidth || s->height > kFrameLines) return 0;
  const size_t pixels = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
  if (ctx->out == nullptr || 2 * pixels > static_cast<size_t>(ctx->out_width) * static_cast<size_t>(ctx->out_height)) {
    return 0;
  }
  int32_t last = -1;
  for (int32_t l = kFrameLines - 1; l >= 0 && last < 0; --l) {
    if (s->lines[l].shown) last = l;
  }
  if (last < 0) return 0;
  const int32_t map_size = (s->lines[last].mwr >> 4) & 7;
  static_assert(sizeof(TornWindowScratch) < 64 * 1024, "the scratch lives on the stack");
  TornWindowScratch t;
  if (motion_build_window_grid(&s->windows, static_cast<uint32_t>(map_size), &t.grid) == 0) return 0;
  const int32_t w = kBatWidthCells[map_size];
  const int32_t cells = w * kBatHeightCells[map_size];
  int32_t count = s->write_count;
  if (count < 0) count = 0;
  if (count > kWriteLogCapacity) count = kWriteLogCapacity;

  // The BAT as the frame's last shown line left it.
  std::memcpy(t.end_bat, s->vram, static_cast<size_t>(cells) * sizeof(uint16_t));
  for (int32_t i = 0; i < count; ++i) {
    const WriteLogEntry& e = s->writes[i];
    if (!(e.address & kWriteLogSatBase) && e.line <= last && e.address < cells) t.end_bat[e.address] = e.value;
  }
  mark_shown_cells(s, map_size, t.shown);

  // A tile a closing window showed at the start, a tile an open window
  // shows at the start or the end, and a tile shown outside any window.
  std::memset(t.tiles, 0, sizeof t.tiles);
  for (int32_t cell = 0; cell < cells; ++cell) {
    const uint8_t g = t.grid.cells[grid_index(cell, w)];
    const int32_t start_tile = s->vram[cell] & 0x7FF;
    const int32_t end_tile = t.end_bat[cell] & 0x7FF;
    if (g == kGridClosingWindow) {
      t.tiles[start_tile] |= kClosingTile;
    } else if (g == kGridOpenWindow) {
      t.tiles[start_tile] |= kWindowTile;
      t.tiles[end_tile] |= kWindowTile;
    } else if (t.shown[cell]) {
      t.tiles[start_tile] |= kPlainTile;
      t.tiles[end_tile] |= kPlainTile;
    }
  }

  // A BAT write goes with its cell's window; a pattern write goes with the
  // windows only when no plain cell shows its tile, since moving it would
  // change the picture outside the windows too.
  bool removed = false;
  for (int32_t i = 0; i < count; ++i) {
    const WriteLogEntry& e = s->writes[i];
    uint8_t kind = kWriteKept;
    if (!(e.address & kWriteLogSatBase) && e.line <= last) {
      if (e.address < cells) {
        kind = t.grid.cells[grid_index(e.address, w)];
      } else {
        const uint8_t set = t.tiles[e.address >> 4];
        if (set & kPlainTile) {
          kind = kWriteKept;
        } else if (set & kClosingTile) {
          kind = kWriteNextFrame;
        } else if (set & kWindowTile) {
          kind = kWriteBeforeFrame;
        }
      }
    }
    t.kind[i] = kind;
    removed = removed || kind != kWriteKept;
  }
  if (!removed) return 0;

  uint32_t* before = ctx->out;
  uint32_t* after = ctx->out + pixels;
  render_as_captured(ctx, s, before);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (t.kind[i] == kWriteBeforeFrame) {
      s->vram[s->writes[i].address] = s->writes[i].value;
    } else if (t.kind[i] == kWriteKept) {
      s->writes[kept++] = s->writes[i];
    }
  }
  s->write_count = kept;
  render_as_captured(ctx, s, after);
  int32_t changed = 0;
  for (size_t p = 0; p < pixels; ++p) {
    if (before[p] == after[p]) continue;
    s->image[p] = after[p];
    ++changed;
  }
  return changed;
}
