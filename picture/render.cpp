/*
 * Redraws a captured frame on the CPU from its snapshot, at one or several output pixels for each
 * frame pixel. Working copies of VRAM and the SAT are brought forward line by line from the write
 * log, so lines are drawn top to bottom. For an output row the background goes into bg_line and
 * the sprite cells into sprite_line, as 16-bit words with a 9-bit colour in the low bits and flags
 * above it, and the render mode decides how the two are joined. The buffers and caches sit in the
 * RenderContext, so one context can draw one frame at a time. The same pattern and SAT rules also
 * give sprite shapes for masks and the list of sprites that belong to windows.
 */
#include "picture/render.h"

#include <cstring>

#include "console/vce.h"
#include "console/vdc_plane_spread.h"
#include "game/equip.h"
#include "picture/edge_column_source.h"

namespace {

// A pattern address with bit 15 set lies past VRAM and reads 0.
inline uint16_t render_read(const uint16_t* vram, uint16_t address) {
  return (address & 0x8000) ? 0 : vram[address];
}

// The % operator takes the sign of v, and scroll positions can be negative: -3 with m = 256 gives
// -3 and is lifted to 253. m must be positive.
inline int32_t floor_mod(int32_t v, int32_t m) {
  const int32_t r = v % m;
  return r < 0 ? r + m : r;
}

// The tables are kept until the frame number or the choice of palette source changes, so the frame
// number stands for the colours. render_context_init stores kRenderNoPaletteFrame to get the first
// build.
void render_build_palette(RenderContext* ctx, const FrameSnapshot* s) {
  if (s->frame == ctx->palette_frame && ctx->palette_from_snapshot == ctx->palette_from_snapshot_used) return;
  if (ctx->palette_from_snapshot) {
    std::memcpy(ctx->argb, s->argb_palette, sizeof ctx->argb);
  } else {
    for (int i = 0; i < 512; ++i) ctx->argb[i] = vce_colour_cache[s->palette[i] & 0x1FF];
  }
  // Colour 0 of a background palette is transparent and shows entry 0: index 0x30 takes argb[0],
  // while 0x31 keeps its own colour. Index 256, used for rows with the background off, comes out
  // as argb[0] in the same way.
  for (int i = 0; i < 512; ++i) ctx->bg_argb[i] = (i & 0x0F) ? ctx->argb[i] : ctx->argb[0];
  ctx->palette_frame = s->frame;
  ctx->palette_from_snapshot_used = ctx->palette_from_snapshot;
}

// A 9-bit direct colour through the level tables in use.
uint32_t render_direct_colour(const RenderContext* ctx, uint32_t colour) {
  // This has to follow the same choice of source as render_build_palette, or equipment pixels
  // would differ in tone from the pixels around them.
  if (!ctx->palette_from_snapshot) return vce_colour_cache[colour & 0x1FF];
  const FrameSnapshot* s = ctx->snapshot;
  // Blue is in bits 0-2, red in bits 3-5 and green in bits 6-8: 0x1C0 takes green level 7 with red
  // and blue level 0. The alpha is always full.
  return 0xFF000000u | static_cast<uint32_t>(s->level_red[(colour >> 3) & 7]) << 16 |
         static_cast<uint32_t>(s->level_green[(colour >> 6) & 7]) << 8 | s->level_blue[colour & 7];
}

// Replays the logged writes in log order. A log whose lines never go down
// (every log the console makes) is walked once; any other is searched for
// the writes not yet applied at each line.
struct WriteReplay {
  const WriteLogEntry* writes;
  int32_t count;
  // Writes before this index have been applied. In an unordered log some after it may be applied
  // too, which ctx->write_applied records.
  int32_t next;
  bool in_order;
};

// The map size the window mask is built for while it is in use, else -1.
struct GridState {
  int32_t map_size;
};

// A BAT write under a one-sided mask cell settles it once the window's
// change line (its edge line: the raster line when it opened) is reached.
void render_settle_cell(RenderContext* ctx, const GridState& grid, const WriteLogEntry& w) {
  const int32_t width = kBatWidthCells[grid.map_size];
  const int32_t height = kBatHeightCells[grid.map_size];
  // The map takes width * height words from address 0, so a write past it changes a tile pattern
  // or other data and no mask cell.
  if (w.address >= width * height) return;
  const int32_t c = w.address % width;
  const int32_t r = w.address / width;
  // The mask covers at most 64 columns and 32 rows and repeats beyond them, but its rows stay a
  // full map width apart. On a 128 x 64 map, address 4294 is column 70 of row 33 and uses cell 6 +
  // 128 * 1 = 134. render_bg_line must fold its index the same way.
  uint8_t& cell = ctx->grid.cells[c % (width < 64 ? width : 64) + width * (r % 32)];
  const bool previous_only = (cell & kMaskPreviousOnly) && !(cell & kMaskCurrentOnly);
  const bool current_only = (cell & kMaskCurrentOnly) != 0;
  if (!previous_only && !current_only) return;
  // The low six bits number the window that made the cell, counting the open windows first and
  // then the closed ones: with two open, 3 means closed[1].
  const int32_t k = cell & 0x3F;
  const GameWindowSnapshot& windows = ctx->snapshot->windows;
  const int32_t open = windows.count < 0 ? 0 : (windows.count > kGameWindowMax ? kGameWindowMax : windows.count);
  const int32_t closed =
      windows.closed_count < 0 ? 0 : (windows.closed_count > kGameWindowMax ? kGameWindowMax : windows.closed_count);
  bool settles = true;
  if (k < open + closed) {
    const int32_t change_line = k < open ? windows.windows[k].edge_line : windows.closed[k - open].edge_line;
    // A change line below 2 lets a write at any line settle the cell. Otherwise a write from
    // before the change still belongs to the old picture and leaves the cell alone. A window
    // number outside both lists settles at once.
    settles = change_line < 2 || w.line >= change_line;
  }
  // A cell only the previous picture had becomes 0, which render_bg_line reads as outside a
  // window. One the current picture has becomes kMaskBoth, and later writes to it return early
  // above.
  if (settles) cell = previous_only ? 0 : kMaskBoth;
}

// One log serves both memories: the flag bit in the address picks the SAT, whose 64 entries of
// four words need the low eight bits. Only map writes can change the window mask, so SAT writes
// skip it.
inline void render_apply_write(RenderContext* ctx, const GridState& grid, const WriteLogEntry& w) {
  if (w.address & kWriteLogSatBase) {
    ctx->sat[w.address & 0xFF] = w.value;
  } else {
    ctx->vram[w.address] = w.value;
    if (grid.map_size >= 0) render_settle_cell(ctx, grid, w);
  }
}

void render_replay_start(RenderContext* ctx, const FrameSnapshot* s, WriteReplay* r) {
  // The count comes from the snapshot and is held to the log's capacity before it bounds a loop or
  // the memset below.
  int32_t count = s->write_count;
  if (count < 0) count = 0;
  if (count > kWriteLogCapacity) count = kWriteLogCapacity;
  r->writes = s->writes;
  r->count = count;
  r->next = 0;
  r->in_order = true;
  for (int32_t i = 1; i < count && r->in_order; ++i) r->in_order = s->writes[i].line >= s->writes[i - 1].line;
  // The applied flags are used just for an unordered log, so an ordered one skips clearing them.
  if (!r->in_order) std::memset(ctx->write_applied, 0, static_cast<size_t>(count));
}

void render_replay_to(RenderContext* ctx, WriteReplay* r, const GridState& grid, int32_t line) {
  // Callers pass rising lines. Writes logged at the line itself are included, so they are visible
  // on the line about to be drawn.
  if (r->in_order) {
    while (r->next < r->count && r->writes[r->next].line <= line) render_apply_write(ctx, grid, r->writes[r->next++]);
    return;
  }
  for (int32_t i = r->next; i < r->count; ++i) {
    if (!ctx->write_applied[i] && r->writes[i].line <= line) {
      render_apply_write(ctx, grid, r->writes[i]);
      ctx->write_applied[i] = 1;
    }
  }
  while (r->next < r->count && ctx->write_applied[r->next]) ++r->next;
}

// One output row from the captured image: each frame pixel repeated, or
// zeros in sprites-only mode.
void render_image_row(const RenderContext* ctx, const FrameSnapshot* s, int32_t line, int32_t shift, uint32_t* row) {
  const int32_t w = s->width;
  if (ctx->mode == kRenderSpritesOnly) {
    std::memset(row, 0, static_cast<size_t>(w << shift) * sizeof(uint32_t));
    return;
  }
  // The captured image has one row for each frame line and w pixels to a row, whatever the output
  // scale.
  const uint32_t* src = s->image + static_cast<size_t>(line) * static_cast<size_t>(w);
  if (shift == 0) {
    // Drawing the captured picture into its own image leaves the row as it is.
    if (row != src) std::memcpy(row, src, static_cast<size_t>(w) * sizeof(uint32_t));
    return;
  }
  const int32_t n = 1 << shift;
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t k = 0; k < n; ++k) row[x * n + k] = src[x];
  }
}

// Output columns [from, to) of a row from the captured image (each frame
// pixel repeated), or zeros in sprites-only mode.
void render_image_span(const RenderContext* ctx, const FrameSnapshot* s, int32_t line, int32_t shift, uint32_t* row,
                       int32_t from, int32_t to) {
  // The margins left and right of a line's shown part are often empty, and a negative length would
  // turn into a huge memset size.
  if (from >= to) return;
  if (ctx->mode == kRenderSpritesOnly) {
    std::memset(row + from, 0, static_cast<size_t>(to - from) * sizeof(uint32_t));
    return;
  }
  const uint32_t* src = s->image + static_cast<size_t>(line) * static_cast<size_t>(s->width);
  for (int32_t x = from; x < to; ++x) row[x] = src[x >> shift];
}

inline void render_fill_cell(const RenderContext* ctx, SpriteCell* cell, int32_t index, int32_t x,
                             uint16_t attributes, uint16_t address, bool two_plane) {
  cell->sat_index = index;
  cell->x = x;
  cell->attributes = attributes;
  cell->palette = static_cast<uint16_t>((attributes & 0x0F) << 4);
  // A cell is 16 x 16 pixels with its planes stored one after another, 16 words each, so a row's
  // four words lie 16 apart. The sums wrap at 16 bits before the VRAM bound is tested.
  cell->planes[0] = render_read(ctx->vram, address);
  cell->planes[1] = render_read(ctx->vram, static_cast<uint16_t>(address + 16));
  // With two planes the upper colour bits are 0, which leaves colours 0 to 3.
  if (two_plane) {
    cell->planes[2] = 0;
    cell->planes[3] = 0;
  } else {
    cell->planes[2] = render_read(ctx->vram, static_cast<uint16_t>(address + 32));
    cell->planes[3] = render_read(ctx->vram, static_cast<uint16_t>(address + 48));
  }
  cell->equipment = nullptr;
}

// The 16 colours of a cell's row, leftmost first (flipped with X flip).
inline void render_cell_colours(const SpriteCell& cell, uint8_t colours[16]) {
  // Each plane byte is spread to eight bytes holding one bit each, leftmost pixel lowest, and the
  // planes are shifted to their bit and joined. Planes 0 and 2 both 0x8000 give colour 1 + 4 = 5
  // in colours[0], or in colours[15] when flipped.
  const uint16_t p0 = cell.planes[0], p1 = cell.planes[1], p2 = cell.planes[2], p3 = cell.planes[3];
  const uint64_t left = kPlaneSpread[p0 >> 8] | kPlaneSpread[p1 >> 8] << 1 | kPlaneSpread[p2 >> 8] << 2 |
                        kPlaneSpread[p3 >> 8] << 3;
  const uint64_t right = kPlaneSpread[p0 & 0xFF] | kPlaneSpread[p1 & 0xFF] << 1 | kPlaneSpread[p2 & 0xFF] << 2 |
                         kPlaneSpread[p3 & 0xFF] << 3;
  // A flip swaps the two halves and also reverses the pixels within each.
  if (cell.attributes & 0x0800) {
    for (int i = 0; i < 8; ++i) {
      colours[i] = static_cast<uint8_t>(right >> (8 * (7 - i)));
      colours[8 + i] = static_cast<uint8_t>(left >> (8 * (7 - i)));
    }
  } else {
    for (int i = 0; i < 8; ++i) {
      colours[i] = static_cast<uint8_t>(left >> (8 * i));
      colours[8 + i] = static_cast<uint8_t>(right >> (8 * i));
    }
  }
}

// An equipment row in place of the cell's pattern: 9-bit direct colours
// with bit 15 set, 0 transparent.
void render_draw_equipment_row(RenderContext* ctx, const SpriteCell& cell, int32_t shift, int32_t from, int32_t to,
                               uint16_t opaque, bool behind, uint16_t extra) {
  const bool hflip = (cell.attributes & 0x0800) != 0;
  // 0x200 marks a sprite pixel that shows and 0x1000 one whose low nine bits are a direct colour
  // rather than a palette index. The compositing in render_frame depends on both.
  const uint16_t front = static_cast<uint16_t>(0x1200 | extra);
  uint16_t* sprites = ctx->sprite_line;
  const uint16_t* bg = ctx->bg_line;
  for (int32_t col = from; col < to; ++col) {
    int32_t p = (col - cell.x) >> shift;
    if (hflip) p = 15 - p;
    const uint16_t value = cell.equipment[p];
    if (value == 0) continue;
    // Behind an opaque background pixel the word is still written, but without 0x200. It replaces
    // what a higher SAT index drew there, so that sprite cannot show through; the colour in it is
    // not displayed.
    sprites[col] = behind && (bg[col] & opaque) != 0 ? static_cast<uint16_t>(0x101)
                                                     : static_cast<uint16_t>(front | (value & 0x1FF));
  }
}

// Draws one cell into the sprite line over output columns [d, e).
void render_draw_cell(RenderContext* ctx, const SpriteCell& cell, int32_t shift, int32_t d, int32_t e,
                      uint16_t opaque) {
  const int32_t x = cell.x;
  const int32_t from = x > d ? x : d;
  // The sum is made in 64 bits because x comes from the caller and may lie far outside the row.
  const int64_t right = static_cast<int64_t>(x) + (16 << shift);
  const int32_t to = right < e ? static_cast<int32_t>(right) : e;
  if (from >= to) return;
  // With attribute bit 0x80 clear the sprite goes behind opaque background pixels.
  const bool behind = (cell.attributes & 0x0080) == 0;
  // 0x2000 tells the sprites-only output that the sprite belongs behind the background, and 0x800
  // lets a window's own sprite show inside the window mask.
  const uint16_t extra = static_cast<uint16_t>(((ctx->mode == kRenderSpritesOnly && behind) ? 0x2000 : 0) |
                                              (ctx->window_sprites[cell.sat_index & 63] ? 0x800 : 0));
  if (cell.equipment != nullptr) {
    render_draw_equipment_row(ctx, cell, shift, from, to, opaque, behind, extra);
    return;
  }
  uint8_t colours[16];
  render_cell_colours(cell, colours);
  const uint16_t front = static_cast<uint16_t>(0x300 | cell.palette | extra);
  uint16_t* sprites = ctx->sprite_line;
  const uint16_t* bg = ctx->bg_line;
  // Pixel by pixel of the cell, each over its 1 << shift columns.
  const int32_t n = 1 << shift;
  // The first run is cut when the cell starts left of the row. With shift 2, x = -6 and d = 0,
  // column 0 is cell pixel 6 >> 2 = 1 and its run ends at -6 + 8 = 2; pixel 2 then gets its full
  // four columns.
  int32_t col = from;
  while (col < to) {
    const int32_t p = (col - x) >> shift;
    const int32_t end = x + (p + 1) * n < to ? x + (p + 1) * n : to;
    const uint16_t c = colours[p];
    if (c != 0) {
      const uint16_t shown = static_cast<uint16_t>(front | c);
      if (!behind) {
        for (int32_t i = col; i < end; ++i) sprites[i] = shown;
      } else {
        for (int32_t i = col; i < end; ++i) {
          // This pixel loses to the background but keeps its place over sprites with a higher SAT
          // index, as in the equipment row.
          sprites[i] = (bg[i] & opaque) != 0 ? static_cast<uint16_t>(0x100 | c) : shown;
        }
      }
    }
    col = end;
  }
}

// On a camera line while smooth motion moves it: the background columns the
// captured frame did not show, over [d, e) of the row already fetched, from
// the previous frame's VRAM or clamped to the shown span.
void render_edge_columns(RenderContext* ctx, const LineState& line, int32_t shift, int32_t lx, int32_t y,
                         int32_t d, int32_t e, const uint8_t* grid, uint32_t* dst) {
  const EdgeColumnSource* src = ctx->edge_columns;
  const int32_t map_size = (line.mwr >> 4) & 7;
  const int32_t bat_px = kBatWidthCells[map_size] * 8;
  const int32_t span = src->end_column - src->first_column;
  // The map x that the first captured column showed on this line. Columns are judged by their
  // distance from it around the map.
  const int32_t column0 = line.bg_x + src->first_column - line.start;
  const int32_t c = line.start << shift;
  int32_t from = (src->first_column << shift) - c;
  int32_t to = (src->end_column << shift) - c;
  if (from < d) from = d;
  if (to > e) to = e;
  uint16_t* bg = ctx->bg_line;
  int32_t cached_x = INT32_MIN;
  uint16_t v = 0;
  for (int32_t i = from; i < to; ++i) {
    const int32_t x = (lx + i) >> shift;
    // A map column inside the captured span was already fetched correctly from current VRAM. With
    // column0 = 100, span = 240 and a 512-pixel map, x = 100 is skipped, while x = 99 wraps to 511
    // and is fetched again.
    if (floor_mod(x - column0, bat_px) < span) continue;
    // When scaled, neighbouring output columns share a map x, so the lookup is made once for each
    // run.
    if (x != cached_x) {
      v = render_window_bg_pixel(src, ctx->vram, map_size, column0, x, y, grid);
      cached_x = x;
    }
    bg[i] = v;
    if (dst != nullptr) dst[i] = ctx->bg_argb[v & 0x1FF];
  }
}

// The background of one output row into bg_line over [d, e), and with dst
// (full mode) its colours into dst over the same columns.
void render_row_background(RenderContext* ctx, const LineState& line, int32_t shift, int32_t lx, int32_t y,
                           int32_t d, int32_t e, const uint8_t* grid, uint32_t* dst, bool edges) {
  // The plain row is drawn first and the edge columns then replace parts of it, so the order
  // matters. With the background off there is nothing to replace.
  if (edges && (line.control & 0x80)) {
    render_row_background(ctx, line, shift, lx, y, d, e, grid, dst, false);
    render_edge_columns(ctx, line, shift, lx, y, d, e, grid, dst);
    return;
  }
  uint16_t* bg = ctx->bg_line;
  if (!(line.control & 0x80)) {
    // 256 has a zero colour nibble and no window flag, so sprites set behind the background still
    // show on such a row.
    for (int32_t i = d; i < e; ++i) bg[i] = 256;
    if (dst != nullptr) {
      for (int32_t i = d; i < e; ++i) dst[i] = ctx->bg_argb[256];
    }
    return;
  }
  const int32_t map_size = (line.mwr >> 4) & 7;
  // lx is in output columns, while y is already in map pixels. With shift 2, lx = 6, d = 0 and e =
  // 8 the row needs map pixels 1 to 3, so three are fetched.
  const int32_t first = (d + lx) >> shift;
  const int32_t count = ((e + lx - 1) >> shift) - first + 1;
  if (shift == 0) {
    render_bg_line(ctx->vram, map_size, first, y, count, bg + d, grid);
    if (dst != nullptr) {
      for (int32_t i = d; i < e; ++i) dst[i] = ctx->bg_argb[bg[i] & 0x1FF];
    }
    return;
  }
  render_bg_line(ctx->vram, map_size, first, y, count, ctx->fetch, grid);
  // Output column i shows fetched pixel ((lx + i) >> shift) - first: runs of
  // 1 << shift columns, the first one cut by the fraction.
  const int32_t n = 1 << shift;
  int32_t i = d;
  const uint16_t* src = ctx->fetch;
  // Continuing that example, the first run is 4 - (6 & 3) = 2 columns, the next has 4, and the
  // last is cut to 2 by e.
  int32_t run = n - ((lx + d) & (n - 1));
  while (i < e) {
    const uint16_t v = *src++;
    const int32_t end = i + run < e ? i + run : e;
    if (dst != nullptr) {
      const uint32_t argb = ctx->bg_argb[v & 0x1FF];
      for (int32_t j = i; j < end; ++j) dst[j] = argb;
    }
    for (; i < end; ++i) bg[i] = v;
    run = n;
  }
}

// Builds the window mask for a map size; in use only when it marked a cell,
// and then the window sprites are flagged.
void render_build_grid(RenderContext* ctx, const FrameSnapshot* s, int32_t map_size, GridState* grid) {
  const int32_t n = gamewin_build_mask(&s->windows, kBatWidthCells[map_size], kBatHeightCells[map_size],
                                       ctx->grid.cells);
  if (n != 0) {
    grid->map_size = map_size;
    render_flag_window_sprites(s, ctx->window_sprites);
  } else {
    // With -1 the writes no longer look for cells to settle and the rows are drawn without a mask.
    grid->map_size = -1;
    std::memset(ctx->window_sprites, 0, sizeof ctx->window_sprites);
  }
}

}  // namespace

void render_context_init(RenderContext* ctx, uint32_t* out, int32_t out_width, int32_t out_height) {
  // Clearing leaves the optional pointers null, so masks, equipment, edge columns and sprite flags
  // are off until the caller sets them. The output buffer is only pointed to and must outlive its
  // use here.
  std::memset(ctx, 0, sizeof *ctx);
  ctx->palette_frame = kRenderNoPaletteFrame;
  ctx->out = out;
  ctx->out_width = out_width;
  ctx->out_height = out_height;
}

void render_bg_line(const uint16_t* vram, int32_t map_size, int32_t x, int32_t y, int32_t count, uint16_t* out,
                    const uint8_t* grid_or_null) {
  // Fetches count map pixels from (x, y) on, wrapping both ways, so x and y may have any value. A
  // result has the colour in bits 0-3, the palette in bits 4-7 and 0x400 inside a window. A grid
  // must have been built for this same map size.
  const int32_t w = kBatWidthCells[map_size & 7];
  const int32_t h = kBatHeightCells[map_size & 7];
  const int32_t x_mask = w * 8 - 1;
  const int32_t row_px = floor_mod(y, h * 8);
  const int32_t row = row_px >> 3;
  const int32_t tile_row = row_px & 7;
  const uint16_t* map = vram + w * row;  // below 8,192: inside VRAM
  const uint8_t* grid_row = grid_or_null ? grid_or_null + w * (row & 31) : nullptr;
  const int32_t grid_columns = w < 64 ? w : 64;
  int32_t px = floor_mod(x, w * 8);
  int32_t i = 0;
  while (i < count) {
    const int32_t column = px >> 3;
    const uint16_t entry = map[column];
    // Tiles are 16 words and the address stays below 0x8000, so the top bit of the tile number
    // drops out. Entry 0x3105 is tile 0x105 at word 0x1050 with palette 3, and entry 0x3905 reads
    // the same word.
    const uint32_t tile_word = ((static_cast<uint32_t>(entry) << 4) & 0x7FFF) + static_cast<uint32_t>(tile_row);
    // The first eight words hold planes 0 and 1 in their low and high bytes, the next eight planes
    // 2 and 3 for the same rows.
    const uint16_t lo = vram[tile_word];
    const uint16_t hi = vram[tile_word + 8];  // at most $7FFF
    const uint64_t colours = kPlaneSpread[lo & 0xFF] | kPlaneSpread[lo >> 8] << 1 | kPlaneSpread[hi & 0xFF] << 2 |
                             kPlaneSpread[hi >> 8] << 3;
    uint16_t high = static_cast<uint16_t>((entry >> 12) << 4);
    // The cell is tested as a signed byte, so 0 and values with the top bit set do not count as
    // window.
    if (grid_row != nullptr && static_cast<int8_t>(grid_row[column % grid_columns]) > 0) high |= 0x400;
    const int32_t from = px & 7;
    int32_t n = 8 - from;
    if (n > count - i) n = count - i;
    if (n == 8) {
      for (int32_t j = 0; j < 8; ++j) out[i + j] = static_cast<uint16_t>(high | ((colours >> (8 * j)) & 0x0F));
    } else {
      for (int32_t j = 0; j < n; ++j) {
        out[i + j] = static_cast<uint16_t>(high | ((colours >> (8 * (from + j))) & 0x0F));
      }
    }
    i += n;
    // The mask wraps from the right edge of the map to its left one, which relies on the map width
    // being a power of two.
    px = (px + n) & x_mask;
  }
}

uint16_t render_window_bg_pixel(const EdgeColumnSource* src, const uint16_t* vram, int32_t map_size, int32_t column0,
                                int32_t x, int32_t y, const uint8_t* grid) {
  // Three sources are tried in order: current VRAM for columns the captured frame showed, the
  // previous frame's VRAM for columns that frame showed, then the nearest shown column. VRAM
  // outside the shown span may not hold finished map data for this picture.
  const int32_t bat_px = kBatWidthCells[map_size & 7] * 8;
  const int32_t span = src->end_column - src->first_column;
  const int32_t offset = floor_mod(x - column0, bat_px);
  uint16_t v = 0;
  if (offset < span) {
    render_bg_line(vram, map_size, x, y, 1, &v, grid);
    return v;
  }
  if (src->previous_vram != nullptr && floor_mod(x - src->previous_x, bat_px) < span) {
    // No grid is passed, because the window mask describes the current frame's map.
    render_bg_line(src->previous_vram, map_size, x, y, 1, &v, nullptr);
    return v;
  }
  // The nearer edge of the shown span.
  const int32_t left = bat_px - offset;
  // Both distances run around the map. With 512 map pixels and a span of 240, offset 511 is 1 from
  // the left edge and takes column0; offset 250 is 262 from the left but 11 from the right, and
  // takes the last shown column. A tie goes right.
  const int32_t right = offset - (span - 1);
  render_bg_line(vram, map_size, left < right ? column0 : column0 + span - 1, y, 1, &v, grid);
  return v;
}

const uint16_t* render_equipment_cell(RenderContext* ctx, const uint16_t* vram, const uint16_t* sat_entry,
                                      int32_t index) {
  if (ctx->equipment == nullptr || ctx->snapshot == nullptr || index < 0 || index >= 64) return nullptr;
  // The answer is looked up once per SAT entry and frame, and null is remembered too. render_frame
  // clears the asked flags, so the VRAM and entry at the first request decide for the whole frame.
  if (ctx->equipment_asked[index]) return ctx->equipment_cells[index];
  ctx->equipment_asked[index] = 1;
  ctx->equipment_cells[index] = nullptr;
  const FrameSnapshot* s = ctx->snapshot;
  const ObjectSnapshot* objects = nullptr;
  if (s->objects.mode != kObjectStateNone) {
    objects = &s->objects.snapshot;
  } else if (s->objects.displayed_valid) {
    objects = &s->objects.displayed;
  }
  // Only entries that belong to the hero object get a cell. The hero index is checked first
  // because it goes on to index anim.
  if (objects == nullptr || objects->hero >= kObjectCount || objects->sat_object[index] != objects->hero) {
    return nullptr;
  }
  ctx->equipment_cells[index] =
      equip_hero_cell(ctx->equipment, &s->hero_equipment, s->hero_fades, vram, sat_entry, objects->anim[objects->hero]);
  return ctx->equipment_cells[index];
}

int32_t render_evaluate_sprites(RenderContext* ctx, int32_t shift, int32_t line, bool two_plane,
                                const int32_t* sprite_x, const int32_t* sprite_y, SpriteCell* cells) {
  // render_frame compares the whole array with memcmp to find equal sub-rows, so unused cells must
  // hold zeros and no remains of an earlier row.
  std::memset(cells, 0, sizeof(SpriteCell) * kRenderMaxCells);
  int32_t count = 0;
  for (int32_t i = 0; i < 64; ++i) {
    const uint16_t* e = &ctx->sat[i * 4];
    const uint16_t attributes = e[3];
    const int32_t h = kSpriteHeights[(attributes >> 12) & 3];
    // Positions come from the caller's arrays in output pixels, not from the SAT, which supplies
    // the size, flips, palette and pattern. The height is scaled to match.
    const int64_t top = sprite_y[i];
    if (line < top || line >= top + (static_cast<int64_t>(h) << shift)) continue;
    // Cells are handed out in SAT order, so when they run out it is the higher indices that go
    // missing.
    if (count >= kRenderMaxCells) break;
    int32_t o = static_cast<int32_t>((line - top) >> shift);
    if (attributes & 0x8000) o = h - 1 - o;
    const bool wide = (attributes & 0x0100) != 0;
    // The size bits of the pattern number are ignored: a big sprite starts
    // on a cell boundary of its own size.
    uint16_t mask = static_cast<uint16_t>(~1u);
    // A 32 x 32 sprite with pattern 0x107 loses bits 0, 1 and 2 and starts at 0x100 * 32 = word
    // 0x2000.
    if (wide) mask &= static_cast<uint16_t>(~2u);
    if (h >= 32) mask &= static_cast<uint16_t>(~4u);
    if (h == 64) mask &= static_cast<uint16_t>(~8u);
    // Cells are 64 words and stand in pairs, so 16 rows down adds 128: row 37 lies 2 * 128 + 5 =
    // 261 words past the start. In two-plane mode pattern bit 0 picks the cell's second pair of
    // planes, 32 words on.
    const uint16_t pattern = e[2];
    // 16-bit address arithmetic, as the VDC forms it.
    const uint16_t address =
        static_cast<uint16_t>((o >> 4) * 128 + (o & 15) + (two_plane ? (pattern & 1) * 32 : 0) + (pattern & mask) * 32);
    const int32_t x = sprite_x[i];
    if (!wide) {
      SpriteCell* cell = &cells[count++];
      render_fill_cell(ctx, cell, i, x, attributes, address, two_plane);
      // The equipment cell is 32 rows high: taller sprites never get one.
      if (ctx->equipment != nullptr && o < kHeroCellHeight) {
        const uint16_t* art = render_equipment_cell(ctx, ctx->vram, e, i);
        // o already includes the vertical flip, so the art flips with the sprite. The horizontal
        // flip is left to the drawing of the row.
        if (art != nullptr) cell->equipment = art + o * kHeroCellWidth;
      }
      continue;
    }
    // A flipped wide sprite shows its right pattern cell on the left. The flip within each cell
    // happens when its colours are made.
    const bool hflip = (attributes & 0x0800) != 0;
    const uint16_t right = static_cast<uint16_t>(address + 64);
    render_fill_cell(ctx, &cells[count++], i, x, attributes, hflip ? right : address, two_plane);
    // The second half may be the seventeenth cell: it is dropped.
    if (count >= kRenderMaxCells) break;
    render_fill_cell(ctx, &cells[count++], i, x + (16 << shift), attributes, hflip ? address : right, two_plane);
  }
  return count;
}

void render_frame(RenderContext* ctx, const FrameSnapshot* s, int32_t shift, const int32_t* line_x,
                  const int32_t* row_y, const int32_t* sprite_x, const int32_t* sprite_y, uint32_t* out) {
  // line_x, sprite_x and sprite_y are in output pixels, while row_y gives a map line for each
  // output row. A scale or size outside the limits returns here with out untouched.
  if (shift != 0 && shift != kRenderMaxShift) return;
  if (s->width < 0 || s->width > kFrameMaxWidth || s->height < 0 || s->height > kFrameLines) return;
  render_build_palette(ctx, s);
  // The replay writes into these copies, so the snapshot itself stays as captured and can be drawn
  // again.
  std::memcpy(ctx->vram, s->vram, sizeof ctx->vram);
  std::memcpy(ctx->sat, s->sat, sizeof ctx->sat);
  ctx->snapshot = s;
  std::memset(ctx->equipment_asked, 0, sizeof ctx->equipment_asked);
  // With 0 no background pixel counts as opaque, so the sprites-only picture keeps the parts of
  // sprites the background would cover.
  const uint16_t opaque = ctx->mode == kRenderSpritesOnly ? 0 : 15;
  const int32_t scale = 1 << shift;
  const int32_t stride = s->width << shift;
  // The flag buffer goes with the context's own output, so drawing into another buffer leaves it
  // alone.
  const bool own_output = out == ctx->out && ctx->sprite_flags != nullptr;
  WriteReplay replay;
  render_replay_start(ctx, s, &replay);
  // The window mask, for the first shown line's map size, rebuilt whenever a
  // later shown line has another; the mask stays off when it marks nothing.
  GridState grid{-1};
  // This records the size last tried even when the mask came out empty, which saves building an
  // empty mask again on each line.
  int32_t grid_built_for = -1;
  std::memset(ctx->window_sprites, 0, sizeof ctx->window_sprites);

  for (int32_t l = 0; l < s->height; ++l) {
    const LineState& line = s->lines[l];
    const int32_t map_size = (line.mwr >> 4) & 7;
    if (ctx->grid_enabled && line.shown && map_size != grid_built_for) {
      render_build_grid(ctx, s, map_size, &grid);
      grid_built_for = map_size;
    }
    // It must follow the mask build, so that this line's writes can settle cells, and come before
    // anything on the line is read from VRAM or the SAT.
    render_replay_to(ctx, &replay, grid, l);
    // Columns d to e count from the line's start, clipped to the output and the line width. With
    // start -8, width 272 and an output 256 wide, d is 8 and e is 264, which are output columns 0
    // to 255.
    const int32_t c = line.start * scale;
    const int32_t width = line.width < kLineBufferSize ? line.width : kLineBufferSize;
    const int32_t e = stride - c < (width << shift) ? stride - c : (width << shift);
    const int32_t d = c < 0 ? -c : 0;
    const bool drawn = line.shown && d < e;
    const bool sprites_on = (line.control & 0x40) && ctx->mode != kRenderBackgroundOnly;
    const bool two_plane = ((line.mwr >> 2) & 3) == 1;
    const bool edges = ctx->edge_columns != nullptr && ctx->edge_columns->line_flags != nullptr &&
                       ctx->edge_columns->line_flags[l] != 0;
    int32_t previous_count = -1;
    for (int32_t k = 0; k < scale; ++k) {
      const int32_t r = l * scale + k;
      uint32_t* row = out + static_cast<size_t>(r) * static_cast<size_t>(stride);
      uint8_t* flags = own_output ? ctx->sprite_flags + static_cast<size_t>(r) * static_cast<size_t>(stride) : nullptr;
      if (flags != nullptr) std::memset(flags, 0, static_cast<size_t>(stride));
      if (!drawn) {
        render_image_row(ctx, s, l, shift, row);
        continue;
      }
      int32_t count = 0;
      if (sprites_on) {
        count = render_evaluate_sprites(ctx, shift, (static_cast<int32_t>(line.display_line) << shift) + k, two_plane,
                                        sprite_x, sprite_y, ctx->cells);
      } else {
        // The comparison below reads all the cells even when sprites are off.
        std::memset(ctx->cells, 0, sizeof ctx->cells);
      }
      // A sub-row that would come out the same as the one above is copied.
      if (k > 0 && !ctx->no_row_copy && ctx->mask_count == 0 && row_y[r] == row_y[r - 1] && count == previous_count &&
          std::memcmp(ctx->cells, ctx->previous_cells, sizeof ctx->cells) == 0) {
        // Within a frame line the scroll x, VRAM and registers stay the same, so the map row and
        // the cells decide the result. An equipment row counts too, since the cell holds a pointer
        // to its own row of art. Occlusion masks move by output row and rule copying out.
        std::memcpy(row, row - stride, static_cast<size_t>(stride) * sizeof(uint32_t));
        if (flags != nullptr) std::memcpy(flags, flags - stride, static_cast<size_t>(stride));
        continue;
      }
      std::memcpy(ctx->previous_cells, ctx->cells, sizeof ctx->cells);
      // This is the count as evaluated. It is saved before count can be set to 0 below, so the
      // next sub-row compares like with like.
      previous_count = count;

      // The captured image outside the line's shown part.
      render_image_span(ctx, s, l, shift, row, 0, c + d);
      render_image_span(ctx, s, l, shift, row, c + e, stride);
      // When the line starts left of the output, dst points before the row, so it is to be indexed
      // from d on only.
      uint32_t* dst = row + c;
      render_row_background(ctx, line, shift, line_x[l], row_y[r], d, e,
                            grid.map_size == map_size ? ctx->grid.cells : nullptr,
                            ctx->mode == kRenderFull ? dst : nullptr, edges);
      // The columns the cells can reach.
      int32_t span_from = e, span_to = d;
      // Clearing, masking and compositing are limited to this span. It starts out empty, and cells
      // wholly off one side leave it empty, which drops the sprite work for the row.
      for (int32_t i = 0; i < count; ++i) {
        const int32_t x = ctx->cells[i].x;
        const int64_t right = static_cast<int64_t>(x) + (16 << shift);
        const int32_t a = x > d ? x : d;
        const int32_t b = right < e ? static_cast<int32_t>(right) : e;
        if (a < span_from) span_from = a;
        if (b > span_to) span_to = b;
      }
      if (span_from >= span_to) count = 0;
      if (count > 0) {
        // Words outside the span are left over from earlier rows, so later reads must stay inside
        // it.
        std::memset(ctx->sprite_line + span_from, 0, static_cast<size_t>(span_to - span_from) * sizeof(uint16_t));
        const int32_t sprite_row = (static_cast<int32_t>(line.display_line) << shift) + k;
        const bool masked = ctx->masks != nullptr && ctx->mask_count > 0;
        if (masked) std::memset(ctx->masks_done, 0, sizeof ctx->masks_done);
        // Last to first: the lower SAT index is drawn later and wins.
        for (int32_t i = count - 1; i >= 0; --i) {
          const SpriteCell& cell = ctx->cells[i];
          // Masks due before a cell are those whose bound lies above its SAT index; they erase
          // what is drawn so far. With bound 5 and cells 9, 6 and 3, the mask runs just before 3,
          // clears 9 and 6 and leaves 3 alone.
          if (masked) {
            render_hide_masked_sprites(ctx, ctx->masks, ctx->mask_count, shift, sprite_row, cell.sat_index + 1,
                                       span_from, span_to, ctx->masks_done);
          }
          // This comes after the masks, and a hidden sprite has already used its cells, so hiding
          // it does not let further sprites onto the line.
          if (ctx->hidden_sprites != nullptr && ctx->hidden_sprites[cell.sat_index]) continue;
          if ((cell.planes[0] | cell.planes[1] | cell.planes[2] | cell.planes[3]) == 0 && cell.equipment == nullptr) {
            continue;
          }
          render_draw_cell(ctx, cell, shift, d, e, opaque);
        }
        // Bound 0 takes the masks still waiting, whose bound is not above any index drawn.
        if (masked) {
          render_hide_masked_sprites(ctx, ctx->masks, ctx->mask_count, shift, sprite_row, 0, span_from, span_to,
                                     ctx->masks_done);
        }
      }

      if (ctx->mode == kRenderFull) {
        // The background is drawn; the sprite pixels that show go over it.
        if (flags != nullptr) std::memset(flags + c + d, 0, static_cast<size_t>(e - d));
        if (count == 0) continue;
        for (int32_t i = span_from; i < span_to; ++i) {
          const uint16_t f = ctx->sprite_line[i];
          // A pixel needs 0x200 to show, and inside a window cell also 0x800, so that ordinary
          // sprites stay under the window.
          if (!(f & 0x200) || ((ctx->bg_line[i] & 0x400) && !(f & 0x800))) continue;
          dst[i] = (f & 0x1000) ? render_direct_colour(ctx, f & 0x1FF) : ctx->argb[f & 0x1FF];
          if (flags != nullptr) flags[c + i] = 1;
        }
        continue;
      }
      for (int32_t i = d; i < e; ++i) {
        const uint16_t b = ctx->bg_line[i];
        // Outside the span sprite_line holds old words, so they are read as no sprite.
        const uint16_t f = (count > 0 && i >= span_from && i < span_to) ? ctx->sprite_line[i] : 0;
        const bool sprite = (f & 0x200) && (!(b & 0x400) || (f & 0x800));
        uint32_t argb;
        if (sprite) {
          argb = (f & 0x1000) ? render_direct_colour(ctx, f & 0x1FF) : ctx->argb[f & 0x1FF];
        } else {
          argb = ctx->bg_argb[b & 0x1FF];
        }
        if (ctx->mode == kRenderBackgroundOnly) {
          // Alpha 0x80 marks the transparent background pixels, which keeps them apart from opaque
          // ones of the same colour.
          if ((b & 0x0F) == 0) argb = (argb & 0x00FFFFFFu) | 0x80000000u;
        } else if (ctx->mode == kRenderSpritesOnly) {
          // Sprites in front get full alpha, those that belong behind the background get 0x80, and
          // pixels without a sprite are 0.
          argb = sprite ? ((argb & 0x00FFFFFFu) | ((f & 0x2000) ? 0x80000000u : 0xFF000000u)) : 0;
        }
        dst[i] = argb;
        if (flags != nullptr) flags[c + i] = sprite ? 1 : 0;
      }
    }
  }
}

void render_as_captured(RenderContext* ctx, const FrameSnapshot* s, uint32_t* out) {
  int32_t line_x[kFrameLines];
  int32_t row_y[kFrameLines];
  int32_t sprite_x[64];
  int32_t sprite_y[64];
  for (int l = 0; l < kFrameLines; ++l) {
    line_x[l] = s->lines[l].bg_x;
    row_y[l] = s->lines[l].bg_y;
  }
  for (int i = 0; i < 64; ++i) {
    sprite_x[i] = static_cast<int32_t>(s->sat[i * 4 + 1] & 0x3FF) - 32;
    sprite_y[i] = static_cast<int32_t>(s->sat[i * 4] & 0x3FF) - 64;
  }
  render_frame(ctx, s, 0, line_x, row_y, sprite_x, sprite_y, out);
}

// The redraw goes into ctx->out with the mode and options the context has at the time, and these
// affect whether it can match.
int32_t render_check_redraw(RenderContext* ctx, FrameSnapshot* s) {
  const size_t pixels = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
  int32_t identical = 0;
  if (ctx->out != nullptr && s->width > 0 && s->height > 0 && s->width <= kFrameMaxWidth &&
      s->height <= kFrameLines && pixels <= static_cast<size_t>(ctx->out_width) * static_cast<size_t>(ctx->out_height)) {
    render_as_captured(ctx, s, ctx->out);
    identical = std::memcmp(ctx->out, s->image, pixels * sizeof(uint32_t)) == 0 ? 1 : 0;
  }
  // A frame that does not fit the output is not drawn and counts as not identical, though it is
  // still marked as compared.
  s->redraw_identical = identical;
  s->redraw_compared = 1;
  return identical;
}

void render_hide_masked_sprites(RenderContext* ctx, const OcclusionMask* masks, int32_t count, int32_t shift,
                                int32_t line, int32_t bound, int32_t x_from, int32_t x_to, uint8_t done[64]) {
  // done has 64 entries, so masks past that number are ignored.
  if (count > 64) count = 64;
  for (int32_t m = 0; m < count; ++m) {
    const OcclusionMask& mask = masks[m];
    if (done[m] || mask.sat_bound < bound) continue;
    // A mask is marked even if it misses this line, because it has had its turn for the row. The
    // caller clears done before the next row.
    done[m] = 1;
    const int64_t top = mask.draw_y;
    // rows has 32 entries of 32 bits, so height and width are held to that before they are used as
    // an index or a shift.
    const int32_t height = mask.height < 0 ? 0 : (mask.height > 32 ? 32 : mask.height);
    if (line < top || line >= top + (static_cast<int64_t>(height) << shift)) continue;
    const uint32_t bits = mask.rows[(line - top) >> shift];
    const int32_t width = mask.width < 0 ? 0 : (mask.width > 32 ? 32 : mask.width);
    const int64_t right = static_cast<int64_t>(mask.draw_x) + (static_cast<int64_t>(width) << shift);
    const int32_t from = mask.draw_x > x_from ? mask.draw_x : x_from;
    const int32_t to = right < x_to ? static_cast<int32_t>(right) : x_to;
    for (int32_t col = from; col < to; ++col) {
      uint16_t& pixel = ctx->sprite_line[col];
      // The bit is found in frame pixels: with draw_x 40 and shift 2, column 47 is 7 >> 2 = bit 1.
      // Empty pixels are passed over so that masked_pixels counts just those removed, in output
      // columns.
      if (pixel != 0 && ((bits >> ((col - mask.draw_x) >> shift)) & 1)) {
        pixel = 0;
        ++ctx->masked_pixels;
      }
    }
  }
}

int32_t render_sprite_row_masks(const uint16_t* vram, const uint16_t* sat_entry, bool two_plane, uint32_t* rows,
                                int32_t* height) {
  const uint16_t attributes = sat_entry[3];
  const int32_t h = kSpriteHeights[(attributes >> 12) & 3];
  const bool wide = (attributes & 0x0100) != 0;
  const bool hflip = (attributes & 0x0800) != 0;
  // The pattern address follows the same rules as in render_evaluate_sprites and must change with
  // them, or the masks would no longer match the drawn sprites.
  uint16_t mask = static_cast<uint16_t>(~1u);
  if (wide) mask &= static_cast<uint16_t>(~2u);
  if (h >= 32) mask &= static_cast<uint16_t>(~4u);
  if (h == 64) mask &= static_cast<uint16_t>(~8u);
  const uint16_t pattern = sat_entry[2];
  // rows gets one entry for each sprite line, so the caller needs room for 64. Both flips are
  // already applied: row 0 is the top as shown and bit 0 the leftmost pixel.
  for (int32_t row = 0; row < h; ++row) {
    const int32_t o = (attributes & 0x8000) ? h - 1 - row : row;
    const uint16_t address =
        static_cast<uint16_t>((o >> 4) * 128 + (o & 15) + (two_plane ? (pattern & 1) * 32 : 0) + (pattern & mask) * 32);
    uint32_t bits = 0;
    for (int32_t half = 0; half < (wide ? 2 : 1); ++half) {
      // The left half of a flipped wide sprite is the pattern's right cell.
      const uint16_t cell = static_cast<uint16_t>(address + ((wide && (half == 1) != hflip) ? 64 : 0));
      // A pixel is opaque when at least one plane has its bit set, so the planes are ORed and the
      // colour itself is not needed.
      uint16_t opaque = static_cast<uint16_t>(render_read(vram, cell) | render_read(vram, static_cast<uint16_t>(cell + 16)));
      if (!two_plane) {
        opaque = static_cast<uint16_t>(opaque | render_read(vram, static_cast<uint16_t>(cell + 32)) |
                                       render_read(vram, static_cast<uint16_t>(cell + 48)));
      }
      for (int32_t p = 0; p < 16; ++p) {
        // The leftmost pixel is bit 15 of a pattern word: 0x8000 sets mask bit 0, or bit 15 when
        // flipped. The right half of a wide sprite goes to bits 16 to 31.
        const int32_t bit = hflip ? p : 15 - p;
        if ((opaque >> bit) & 1) bits |= 1u << (p + 16 * half);
      }
    }
    rows[row] = bits;
  }
  *height = h;
  return wide ? 32 : 16;
}

namespace {

// flags[i] |= 1 where the snapshot's SAT entry i equals, all 8 bytes, an
// entry of `list` flagged in `in_window`.
void render_flag_matches(const FrameSnapshot* s, const uint16_t (*list)[4], const uint8_t* in_window,
                         uint8_t flags[64]) {
  for (int32_t i = 0; i < 64; ++i) {
    // An entry that is already flagged is skipped and none is cleared here, so calls with
    // different lists add up. Entries with the same four words are flagged together.
    for (int32_t j = 0; j < 64 && !flags[i]; ++j) {
      if (in_window[j] && std::memcmp(&s->sat[i * 4], list[j], 4 * sizeof(uint16_t)) == 0) flags[i] = 1;
    }
  }
}

}  // namespace

void render_flag_listed_sprites(const FrameSnapshot* s, uint8_t flags[64]) {
  // Without a valid list the result is all zeros, not whatever the caller had there.
  std::memset(flags, 0, 64);
  if (s->windows.sat_valid) render_flag_matches(s, s->windows.sat, s->windows.sprite_in_window, flags);
}

void render_flag_window_sprites(const FrameSnapshot* s, uint8_t flags[64]) {
  // This call clears flags and so must come first; the matches with the previous list are added to
  // its result.
  render_flag_listed_sprites(s, flags);
  if (s->windows.previous_sat_valid) {
    render_flag_matches(s, s->windows.previous_sat, s->windows.previous_sprite_in_window, flags);
  }
}
