#include "picture/render.h"

#include <cstring>

#include "console/vce.h"
#include "console/vdc_plane_spread.h"

namespace {

// A pattern address with bit 15 set lies past VRAM and reads 0.
inline uint16_t render_read(const uint16_t* vram, uint16_t address) {
  return (address & 0x8000) ? 0 : vram[address];
}

inline int32_t floor_mod(int32_t v, int32_t m) {
  const int32_t r = v % m;
  return r < 0 ? r + m : r;
}

void render_build_palette(RenderContext* ctx, const FrameSnapshot* s) {
  if (s->frame == ctx->palette_frame && ctx->palette_from_snapshot == ctx->palette_from_snapshot_used) return;
  if (ctx->palette_from_snapshot) {
    std::memcpy(ctx->argb, s->argb_palette, sizeof ctx->argb);
  } else {
    for (int i = 0; i < 512; ++i) ctx->argb[i] = vce_colour_cache[s->palette[i] & 0x1FF];
  }
  for (int i = 0; i < 512; ++i) ctx->bg_argb[i] = (i & 0x0F) ? ctx->argb[i] : ctx->argb[0];
  ctx->palette_frame = s->frame;
  ctx->palette_from_snapshot_used = ctx->palette_from_snapshot;
}

// A 9-bit direct colour through the level tables in use.
uint32_t render_direct_colour(const RenderContext* ctx, uint32_t colour) {
  if (!ctx->palette_from_snapshot) return vce_colour_cache[colour & 0x1FF];
  const FrameSnapshot* s = ctx->snapshot;
  return 0xFF000000u | static_cast<uint32_t>(s->level_red[(colour >> 3) & 7]) << 16 |
         static_cast<uint32_t>(s->level_green[(colour >> 6) & 7]) << 8 | s->level_blue[colour & 7];
}

// Replays the logged writes in log order. A log whose lines never go down
// (every log the console makes) is walked once; any other is searched for
// the writes not yet applied at each line.
struct WriteReplay {
  const WriteLogEntry* writes;
  int32_t count;
  int32_t next;
  bool in_order;
};

inline void render_apply_write(RenderContext* ctx, const WriteLogEntry& w) {
  if (w.address & kWriteLogSatBase) {
    ctx->sat[w.address & 0xFF] = w.value;
  } else {
    ctx->vram[w.address] = w.value;
  }
}

void render_replay_start(RenderContext* ctx, const FrameSnapshot* s, WriteReplay* r) {
  int32_t count = s->write_count;
  if (count < 0) count = 0;
  if (count > kWriteLogCapacity) count = kWriteLogCapacity;
  r->writes = s->writes;
  r->count = count;
  r->next = 0;
  r->in_order = true;
  for (int32_t i = 1; i < count && r->in_order; ++i) r->in_order = s->writes[i].line >= s->writes[i - 1].line;
  if (!r->in_order) std::memset(ctx->write_applied, 0, static_cast<size_t>(count));
}

void render_replay_to(RenderContext* ctx, WriteReplay* r, int32_t line) {
  if (r->in_order) {
    while (r->next < r->count && r->writes[r->next].line <= line) render_apply_write(ctx, r->writes[r->next++]);
    return;
  }
  for (int32_t i = r->next; i < r->count; ++i) {
    if (!ctx->write_applied[i] && r->writes[i].line <= line) {
      render_apply_write(ctx, r->writes[i]);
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
  const uint32_t* src = s->image + static_cast<size_t>(line) * static_cast<size_t>(w);
  if (shift == 0) {
    std::memcpy(row, src, static_cast<size_t>(w) * sizeof(uint32_t));
    return;
  }
  const int32_t n = 1 << shift;
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t k = 0; k < n; ++k) row[x * n + k] = src[x];
  }
}

inline void render_fill_cell(const RenderContext* ctx, SpriteCell* cell, int32_t index, int32_t x,
                             uint16_t attributes, uint16_t address, bool two_plane) {
  cell->sat_index = index;
  cell->x = x;
  cell->attributes = attributes;
  cell->palette = static_cast<uint16_t>((attributes & 0x0F) << 4);
  cell->planes[0] = render_read(ctx->vram, address);
  cell->planes[1] = render_read(ctx->vram, static_cast<uint16_t>(address + 16));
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
  const uint16_t p0 = cell.planes[0], p1 = cell.planes[1], p2 = cell.planes[2], p3 = cell.planes[3];
  const uint64_t left = kPlaneSpread[p0 >> 8] | kPlaneSpread[p1 >> 8] << 1 | kPlaneSpread[p2 >> 8] << 2 |
                        kPlaneSpread[p3 >> 8] << 3;
  const uint64_t right = kPlaneSpread[p0 & 0xFF] | kPlaneSpread[p1 & 0xFF] << 1 | kPlaneSpread[p2 & 0xFF] << 2 |
                         kPlaneSpread[p3 & 0xFF] << 3;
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

// Draws one cell into the sprite line over output columns [d, e).
void render_draw_cell(RenderContext* ctx, const SpriteCell& cell, int32_t shift, int32_t d, int32_t e,
                      uint16_t opaque) {
  const int32_t x = cell.x;
  const int32_t from = x > d ? x : d;
  const int64_t right = static_cast<int64_t>(x) + (16 << shift);
  const int32_t to = right < e ? static_cast<int32_t>(right) : e;
  if (from >= to) return;
  uint8_t colours[16];
  render_cell_colours(cell, colours);
  const bool behind = (cell.attributes & 0x0080) == 0;
  const uint16_t extra = (ctx->mode == kRenderSpritesOnly && behind) ? 0x2000 : 0;
  const uint16_t front = static_cast<uint16_t>(0x300 | cell.palette | extra);
  uint16_t* sprites = ctx->sprite_line;
  const uint16_t* bg = ctx->bg_line;
  for (int32_t col = from; col < to; ++col) {
    const uint16_t c = colours[(col - x) >> shift];
    if (c == 0) continue;
    if (behind && (bg[col] & opaque) != 0) {
      sprites[col] = static_cast<uint16_t>(0x100 | c);
    } else {
      sprites[col] = static_cast<uint16_t>(front | c);
    }
  }
}

// The background of one output row into bg_line over [d, e).
void render_row_background(RenderContext* ctx, const LineState& line, int32_t shift, int32_t lx, int32_t y,
                           int32_t d, int32_t e) {
  uint16_t* bg = ctx->bg_line;
  if (!(line.control & 0x80)) {
    for (int32_t i = d; i < e; ++i) bg[i] = 256;
    return;
  }
  const int32_t map_size = (line.mwr >> 4) & 7;
  const int32_t first = (d + lx) >> shift;
  const int32_t count = ((e + lx - 1) >> shift) - first + 1;
  if (shift == 0) {
    render_bg_line(ctx->vram, map_size, first, y, count, bg + d, nullptr);
    return;
  }
  render_bg_line(ctx->vram, map_size, first, y, count, ctx->fetch, nullptr);
  for (int32_t i = d; i < e; ++i) bg[i] = ctx->fetch[((lx + i) >> shift) - first];
}

}  // namespace

void render_context_init(RenderContext* ctx, uint32_t* out, int32_t out_width, int32_t out_height) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->palette_frame = kRenderNoPaletteFrame;
  ctx->out = out;
  ctx->out_width = out_width;
  ctx->out_height = out_height;
}

void render_bg_line(const uint16_t* vram, int32_t map_size, int32_t x, int32_t y, int32_t count, uint16_t* out,
                    const uint8_t* grid_or_null) {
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
    const uint32_t tile_word = ((static_cast<uint32_t>(entry) << 4) & 0x7FFF) + static_cast<uint32_t>(tile_row);
    const uint16_t lo = vram[tile_word];
    const uint16_t hi = vram[tile_word + 8];  // at most $7FFF
    const uint64_t colours = kPlaneSpread[lo & 0xFF] | kPlaneSpread[lo >> 8] << 1 | kPlaneSpread[hi & 0xFF] << 2 |
                             kPlaneSpread[hi >> 8] << 3;
    uint16_t high = static_cast<uint16_t>((entry >> 12) << 4);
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
    px = (px + n) & x_mask;
  }
}

int32_t render_evaluate_sprites(RenderContext* ctx, int32_t shift, int32_t line, bool two_plane,
                                const int32_t* sprite_x, const int32_t* sprite_y, SpriteCell* cells) {
  std::memset(cells, 0, sizeof(SpriteCell) * kRenderMaxCells);
  int32_t count = 0;
  for (int32_t i = 0; i < 64; ++i) {
    const uint16_t* e = &ctx->sat[i * 4];
    const uint16_t attributes = e[3];
    const int32_t h = kSpriteHeights[(attributes >> 12) & 3];
    const int64_t top = sprite_y[i];
    if (line < top || line >= top + (static_cast<int64_t>(h) << shift)) continue;
    if (count >= kRenderMaxCells) break;
    int32_t o = static_cast<int32_t>((line - top) >> shift);
    if (attributes & 0x8000) o = h - 1 - o;
    const bool wide = (attributes & 0x0100) != 0;
    // The size bits of the pattern number are ignored: a big sprite starts
    // on a cell boundary of its own size.
    uint16_t mask = static_cast<uint16_t>(~1u);
    if (wide) mask &= static_cast<uint16_t>(~2u);
    if (h >= 32) mask &= static_cast<uint16_t>(~4u);
    if (h == 64) mask &= static_cast<uint16_t>(~8u);
    const uint16_t pattern = e[2];
    // 16-bit address arithmetic, as the VDC forms it.
    const uint16_t address =
        static_cast<uint16_t>((o >> 4) * 128 + (o & 15) + (two_plane ? (pattern & 1) * 32 : 0) + (pattern & mask) * 32);
    const int32_t x = sprite_x[i];
    if (!wide) {
      render_fill_cell(ctx, &cells[count++], i, x, attributes, address, two_plane);
      continue;
    }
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
  if (shift != 0 && shift != kRenderMaxShift) return;
  if (s->width < 0 || s->width > kFrameMaxWidth || s->height < 0 || s->height > kFrameLines) return;
  render_build_palette(ctx, s);
  std::memcpy(ctx->vram, s->vram, sizeof ctx->vram);
  std::memcpy(ctx->sat, s->sat, sizeof ctx->sat);
  ctx->snapshot = s;
  std::memset(ctx->equipment_asked, 0, sizeof ctx->equipment_asked);
  const uint16_t opaque = ctx->mode == kRenderSpritesOnly ? 0 : 15;
  const int32_t scale = 1 << shift;
  const int32_t stride = s->width << shift;
  const bool own_output = out == ctx->out && ctx->sprite_flags != nullptr;
  WriteReplay replay;
  render_replay_start(ctx, s, &replay);

  for (int32_t l = 0; l < s->height; ++l) {
    render_replay_to(ctx, &replay, l);
    const LineState& line = s->lines[l];
    const int32_t c = line.start * scale;
    const int32_t width = line.width < kLineBufferSize ? line.width : kLineBufferSize;
    const int32_t e = stride - c < (width << shift) ? stride - c : (width << shift);
    const int32_t d = c < 0 ? -c : 0;
    const bool drawn = line.shown && d < e;
    const bool sprites_on = (line.control & 0x40) && ctx->mode != kRenderBackgroundOnly;
    const bool two_plane = ((line.mwr >> 2) & 3) == 1;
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
        std::memset(ctx->cells, 0, sizeof ctx->cells);
      }
      // A sub-row that would come out the same as the one above is copied.
      if (k > 0 && ctx->mask_count == 0 && row_y[r] == row_y[r - 1] && count == previous_count &&
          std::memcmp(ctx->cells, ctx->previous_cells, sizeof ctx->cells) == 0) {
        std::memcpy(row, row - stride, static_cast<size_t>(stride) * sizeof(uint32_t));
        if (flags != nullptr) std::memcpy(flags, flags - stride, static_cast<size_t>(stride));
        continue;
      }
      std::memcpy(ctx->previous_cells, ctx->cells, sizeof ctx->cells);
      previous_count = count;

      render_image_row(ctx, s, l, shift, row);
      render_row_background(ctx, line, shift, line_x[l], row_y[r], d, e);
      if (count > 0) {
        std::memset(ctx->sprite_line + d, 0, static_cast<size_t>(e - d) * sizeof(uint16_t));
        // Last to first: the lower SAT index is drawn later and wins.
        for (int32_t i = count - 1; i >= 0; --i) {
          const SpriteCell& cell = ctx->cells[i];
          if (ctx->hidden_sprites != nullptr && ctx->hidden_sprites[cell.sat_index]) continue;
          if ((cell.planes[0] | cell.planes[1] | cell.planes[2] | cell.planes[3]) == 0 && cell.equipment == nullptr) {
            continue;
          }
          render_draw_cell(ctx, cell, shift, d, e, opaque);
        }
      }

      uint32_t* dst = row + c;
      if (count == 0 && ctx->mode == kRenderFull) {
        for (int32_t i = d; i < e; ++i) dst[i] = ctx->bg_argb[ctx->bg_line[i] & 0x1FF];
        if (flags != nullptr) std::memset(flags + c + d, 0, static_cast<size_t>(e - d));
        continue;
      }
      for (int32_t i = d; i < e; ++i) {
        const uint16_t b = ctx->bg_line[i];
        const uint16_t f = count > 0 ? ctx->sprite_line[i] : 0;
        const bool sprite = (f & 0x200) && (!(b & 0x400) || (f & 0x800));
        uint32_t argb;
        if (sprite) {
          argb = (f & 0x1000) ? render_direct_colour(ctx, f & 0x1FF) : ctx->argb[f & 0x1FF];
        } else {
          argb = ctx->bg_argb[b & 0x1FF];
        }
        if (ctx->mode == kRenderBackgroundOnly) {
          if ((b & 0x0F) == 0) argb = (argb & 0x00FFFFFFu) | 0x80000000u;
        } else if (ctx->mode == kRenderSpritesOnly) {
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

int32_t render_check_redraw(RenderContext* ctx, FrameSnapshot* s) {
  const size_t pixels = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
  int32_t identical = 0;
  if (ctx->out != nullptr && s->width > 0 && s->height > 0 && s->width <= kFrameMaxWidth &&
      s->height <= kFrameLines && pixels <= static_cast<size_t>(ctx->out_width) * static_cast<size_t>(ctx->out_height)) {
    render_as_captured(ctx, s, ctx->out);
    identical = std::memcmp(ctx->out, s->image, pixels * sizeof(uint32_t)) == 0 ? 1 : 0;
  }
  s->redraw_identical = identical;
  s->redraw_compared = 1;
  return identical;
}
