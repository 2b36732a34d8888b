/*
 * Splits a captured frame into layers that can be moved separately: the frame with its redrawn
 * spans blanked, background strips, sprite cells and occlusion masks, tied together by a header.
 * The build computes motion at both ends of the step, groups lines into runs and pieces, then
 * walks the lines from the top while replaying logged memory writes. Sprites and strips are
 * decoded from the working VRAM and SAT copies, so the replay must reach a line before that line
 * is decoded. header.built stays 0 when a limit is exceeded, and the other contents count only
 * once it is 1.
 */
#include "picture/motion_gpu_layers.h"

#include <cstring>

#include "game/game_window_mask.h"
#include "picture/edge_column_source.h"
#include "picture/motion_image.h"
#include "picture/render.h"

namespace {

// A pattern address with bit 15 set lies past VRAM and reads 0.
inline uint16_t vram_read(const uint16_t* vram, uint16_t address) { return (address & 0x8000) ? 0 : vram[address]; }

// A 9-bit direct colour through the snapshot's level tables.
inline uint32_t direct_colour(const FrameSnapshot* s, uint32_t c) {
  // Green is in bits 6 to 8, red in bits 3 to 5 and blue in bits 0 to 2; alpha is always full.
  // 0x1C0 is green level 7 with red and blue at level 0.
  return 0xFF000000u | static_cast<uint32_t>(s->level_red[(c >> 3) & 7]) << 16 |
         static_cast<uint32_t>(s->level_green[(c >> 6) & 7]) << 8 | s->level_blue[c & 7];
}

// The logged writes replayed in log order up to a line, as the renderer
// does: a log whose lines never go down is walked once, any other searched.
struct Replay {
  const WriteLogEntry* writes;
  int32_t count;
  // Every entry below this index has been applied.
  int32_t next;
  bool in_order;
};

void replay_start(GpuMotionLayers* L, const FrameSnapshot* s, Replay* r) {
  // The replay changes these copies, and the snapshot keeps its captured state.
  std::memcpy(L->vram, s->vram, sizeof L->vram);
  std::memcpy(L->sat, s->sat, sizeof L->sat);
  int32_t count = s->write_count < 0 ? 0 : (s->write_count > kWriteLogCapacity ? kWriteLogCapacity : s->write_count);
  r->writes = s->writes;
  r->count = count;
  r->next = 0;
  r->in_order = true;
  for (int32_t i = 1; i < count && r->in_order; ++i) r->in_order = s->writes[i].line >= s->writes[i - 1].line;
  // Only the searched replay reads these flags, so an ordered log can leave them stale.
  if (!r->in_order) std::memset(L->write_applied, 0, static_cast<size_t>(count));
}

inline void apply_write(GpuMotionLayers* L, const WriteLogEntry& w) {
  if (w.address & kWriteLogSatBase) {
    // Eight bits cover the whole table: 64 entries of 4 words.
    L->sat[w.address & 0xFF] = w.value;
  } else {
    L->vram[w.address & 0x7FFF] = w.value;
  }
}

// Must be called with lines that never go down, since an applied write is not undone.
void replay_to(GpuMotionLayers* L, Replay* r, int32_t line) {
  if (r->in_order) {
    while (r->next < r->count && r->writes[r->next].line <= line) apply_write(L, r->writes[r->next++]);
    return;
  }
  for (int32_t i = r->next; i < r->count; ++i) {
    if (!L->write_applied[i] && r->writes[i].line <= line) {
      apply_write(L, r->writes[i]);
      L->write_applied[i] = 1;
    }
  }
  while (r->next < r->count && L->write_applied[r->next]) ++r->next;
}

// The columns a shown line draws: [x0, x1) of the frame.
void line_columns(const LineState& line, int32_t frame_width, int32_t* x0, int32_t* x1) {
  const int32_t width = line.width < kGpuFrameWidth ? line.width : kGpuFrameWidth;
  *x0 = line.start > 0 ? line.start : 0;
  // The end is the smaller of frame_width and start + width. A line that starts beyond the frame
  // gets x1 below x0, which the caller takes as nothing to draw.
  const int32_t rest = frame_width - line.start;
  *x1 = line.start + (rest < width ? rest : width);
}

// The row (BAT pixel row) a line shows, as the strip of its run sees it.
bool rows_follow(const LineState& previous, const LineState& line, bool wrap_256) {
  if (wrap_256) {
    // Only the low byte wraps here, so row 0x1FF is followed by 0x100.
    return (line.bg_y & ~0xFF) == (previous.bg_y & ~0xFF) && (line.bg_y & 0xFF) == ((previous.bg_y + 1) & 0xFF);
  }
  // Without that wrap the rows go round at the map's height: in a map of 256 rows, row 0 follows
  // row 255.
  const int32_t rows = kBatHeightCells[(line.mwr >> 4) & 7] * 8;
  return (previous.bg_y + 1) % rows == line.bg_y % rows;
}

// One displayed row of SAT entry i into its cell, with at most `limit`
// pixels (32, 16 or 0).
void decode_into_cell(GpuMotionLayers* L, RenderContext* ctx, const FrameSnapshot* s, int32_t i, int32_t row,
                      bool two_plane, int32_t limit) {
  const uint16_t* entry = &L->sat[i * 4];
  uint16_t values[32];
  const int32_t width = motion_gpu_decode_sprite_row(L->vram, entry, row, two_plane, values);
  const int32_t height = kSpriteHeights[(entry[3] >> 12) & 3];
  if (row < 0 || row >= height) return;
  // A 16-wide hero sprite is drawn with his equipment when the cache has it.
  if (ctx != nullptr && ctx->equipment != nullptr && width == 16 && row < kGpuCellHeight / 2) {
    const uint16_t* art = render_equipment_cell(ctx, L->vram, entry, i);
    if (art != nullptr) {
      // The cell's rows are as shown; the art's pixels are drawn flipped with X flip.
      const int32_t o = (entry[3] & 0x8000) ? height - 1 - row : row;
      for (int32_t p = 0; p < 16; ++p) {
        const uint16_t v = art[o * 16 + ((entry[3] & 0x0800) ? 15 - p : p)];
        // Bit 15 marks a direct colour, as opposed to the palette indexes the decoder returns. It
        // also keeps art whose colour bits are all 0 opaque.
        values[p] = v != 0 ? static_cast<uint16_t>(0x8000 | (v & 0x1FF)) : 0;
      }
    }
  }
  // Cells lie eight to a row in SAT order: entry 10 is in column 2 of the second cell row.
  uint32_t* out = L->cell_pixels + static_cast<size_t>((i / 8) * kGpuCellHeight + row) * kGpuCellsWidth +
                  (i % 8) * kGpuCellWidth;
  for (int32_t p = 0; p < width; ++p) {
    // Pixels past the limit are written as 0, not skipped, so they also clear what an earlier line
    // left in this row.
    const uint16_t v = p < limit ? values[p] : 0;
    if (v == 0) {
      out[p] = 0;
      continue;
    }
    out[p] = (v & 0x8000) ? direct_colour(s, v & 0x1FF) : s->argb_palette[v & 0x1FF];
    L->header.has_pixels[i] = 1;
  }
}

}  // namespace

// Fills out with palette indexes, 0 for transparent, and returns the sprite's width in pixels. A
// row outside the sprite gives an all-transparent result with the width still correct.
int32_t motion_gpu_decode_sprite_row(const uint16_t* vram, const uint16_t* sat_entry, int32_t row, bool two_plane,
                                     uint16_t out[32]) {
  const uint16_t attributes = sat_entry[3];
  const int32_t h = kSpriteHeights[(attributes >> 12) & 3];
  const bool wide = (attributes & 0x0100) != 0;
  const bool hflip = (attributes & 0x0800) != 0;
  std::memset(out, 0, 32 * sizeof(uint16_t));
  if (row < 0 || row >= h) return wide ? 32 : 16;
  const int32_t o = (attributes & 0x8000) ? h - 1 - row : row;
  // The size bits of the pattern number are ignored, as the VDC does.
  uint16_t mask = static_cast<uint16_t>(~1u);
  if (wide) mask &= static_cast<uint16_t>(~2u);
  if (h >= 32) mask &= static_cast<uint16_t>(~4u);
  if (h == 64) mask &= static_cast<uint16_t>(~8u);
  const uint16_t pattern = sat_entry[2];
  // Each 16 rows of height take 128 words and each pattern number 32: row 20 of a tall sprite lies
  // 128 + 4 words past its base. In two-plane mode the pattern's lowest bit picks the second pair
  // of planes. The sum wraps at 16 bits.
  const uint16_t address =
      static_cast<uint16_t>((o >> 4) * 128 + (o & 15) + (two_plane ? (pattern & 1) * 32 : 0) + (pattern & mask) * 32);
  // Sprite colours are in the upper half of the palette: palette 3 with colour 5 gives 0x135.
  const uint16_t palette = static_cast<uint16_t>(0x100 | (attributes & 0x0F) << 4);
  for (int32_t half = 0; half < (wide ? 2 : 1); ++half) {
    // The left half of a flipped wide sprite is the pattern's right cell.
    const uint16_t cell = static_cast<uint16_t>(address + ((wide && (half == 1) != hflip) ? 64 : 0));
    const uint16_t p0 = vram_read(vram, cell);
    const uint16_t p1 = vram_read(vram, static_cast<uint16_t>(cell + 16));
    const uint16_t p2 = two_plane ? 0 : vram_read(vram, static_cast<uint16_t>(cell + 32));
    const uint16_t p3 = two_plane ? 0 : vram_read(vram, static_cast<uint16_t>(cell + 48));
    for (int32_t p = 0; p < 16; ++p) {
      // The highest bit is the leftmost pixel unless the sprite is flipped.
      const int32_t bit = hflip ? p : 15 - p;
      const int32_t c = ((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1 | ((p2 >> bit) & 1) << 2 | ((p3 >> bit) & 1) << 3;
      out[16 * half + p] = c != 0 ? static_cast<uint16_t>(palette | c) : 0;
    }
  }
  return wide ? 32 : 16;
}

void motion_gpu_limit_line_sprites(const uint16_t* sat, int32_t sprite_line, uint8_t out[64]) {
  int32_t cells = 0;
  bool cut = false;
  for (int32_t i = 0; i < 64; ++i) {
    out[i] = kGpuSpriteShown;
    const uint16_t attributes = sat[i * 4 + 3];
    const int32_t y = static_cast<int32_t>(sat[i * 4] & 0x3FF) - 64;
    const int32_t h = kSpriteHeights[(attributes >> 12) & 3];
    if (sprite_line < y || sprite_line >= y + h) continue;
    const int32_t need = (attributes & 0x0100) ? 2 : 1;
    if (cut || cells >= 16) {
      out[i] = kGpuSpriteBeyondLimit;
      cut = true;
    } else if (cells + need > 16) {
      // After 15 narrow sprites a wide one has a single cell left, so its first 16 pixels are
      // drawn and every later sprite on the line is dropped.
      out[i] = kGpuSpriteFirstHalf;
      cells = 16;
      cut = true;
    } else {
      cells += need;
    }
  }
}

// Draws strip row r of a run, counted from the run's first line; r is negative in the margin
// above. It needs params_start and the run's strip_row to be set already.
void motion_gpu_build_bg_strip(GpuMotionLayers* L, const FrameSnapshot* s, const MotionTracker* t,
                               const uint16_t* vram, const uint8_t* grid, int32_t run, int32_t r) {
  const GpuRun& R = L->header.runs[run];
  const LineState& first = s->lines[R.first_line];
  const int32_t map_size = (first.mwr >> 4) & 7;
  const bool wrap = L->params_start.line_wrap_256[R.first_line] != 0;
  // In a wrapping line, bg_y 0x1FE with r = 3 gives row 0x101.
  const int32_t y = wrap ? ((first.bg_y & ~0xFF) | ((first.bg_y + r) & 0xFF)) : first.bg_y + r;
  const int32_t width = first.width < kGpuFrameWidth ? first.width : kGpuFrameWidth;
  const int32_t count = width + 2 * kGpuStripMargin;
  const int32_t x = first.bg_x - kGpuStripMargin;
  render_bg_line(vram, map_size, x, y, count, L->line, grid);
  // Camera lines: the columns outside the playfield that the captured frame
  // did not show, as the CPU image takes them.
  const EdgeColumnSource* edges = &t->edge_columns;
  if (L->params_start.line_camera[R.first_line] && s->width >= 312 && edges->line_flags != nullptr) {
    // The background x that falls on frame column 24, the first playfield column; columns 24 to
    // 311 keep the normal pixels.
    const int32_t column0 = first.bg_x + 24 - first.start;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t column = first.start + i - kGpuStripMargin;
      if (column >= 24 && column <= 311) continue;
      L->line[i] = render_window_bg_pixel(edges, vram, map_size, column0, x + i, y, grid);
    }
  }
  uint32_t* row = L->strip_pixels + static_cast<size_t>(R.strip_row + r + kGpuStripMargin) * kGpuStripWidth;
  // The build does not clear the strips as a whole, so pixels of an earlier build would otherwise
  // show through the transparent ones.
  std::memset(row, 0, kGpuStripWidth * sizeof(uint32_t));
  const uint32_t* argb = s->argb_palette;
  const bool planes = L->header.window_planes != 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t v = L->line[i];
    const bool colour = (v & 0x0F) != 0;
    const uint32_t c = colour ? argb[v & 0x1FF] : argb[0];
    if (colour) row[i] = c;
    // Pixels with bit 0x400 are repeated in two planes further right. The second plane shows
    // colour 0 as the backdrop, the third leaves it transparent.
    if (planes && (v & 0x400)) {
      row[kGpuStripPlaneWidth + i] = c;
      if (colour) row[2 * kGpuStripPlaneWidth + i] = c;
    }
  }
}

void motion_gpu_build_layers(GpuMotionLayers* L, bool enabled, const MotionTracker* t, RenderContext* ctx,
                             const FrameSnapshot* s, bool window_mask) {
  GpuMotionHeader& h = L->header;
  // Cleared before the checks, so a rejected frame cannot pass for the previous build.
  h.built = 0;
  if (!enabled || s->width <= 0 || s->width > kGpuFrameWidth || s->height <= 0 || s->height > kGpuFrameHeight) {
    return;
  }
  std::memset(&h, 0, sizeof h);
  h.frame = s->frame;
  h.width = s->width;
  h.height = s->height;
  L->strip_rows = 0;
  const int32_t width = s->width;
  const int32_t height = s->height;
  std::memcpy(L->frame_pixels, s->image, static_cast<size_t>(width) * height * sizeof(uint32_t));
  // The parameters count mask misses in the tracker they are given: a
  // scratch copy keeps the preparation's tracker as it is. One build at a
  // time (the preparation mutex).
  static MotionTracker scratch;
  std::memcpy(&scratch, t, sizeof scratch);
  motion_compute_params(&scratch, s, 0.0, &L->params_start);
  motion_compute_params(&scratch, s, 1.0, &L->params_end);
  const MotionParams& p0 = L->params_start;
  const MotionParams& p1 = L->params_end;

  // The masks, in every built frame.
  const int32_t mask_count = t->masks.slot_count < 0 ? 0 : (t->masks.slot_count > 64 ? 64 : t->masks.slot_count);
  h.mask_count = mask_count;
  std::memcpy(h.masks, t->masks.slots, static_cast<size_t>(mask_count) * sizeof(OcclusionMask));
  std::memset(L->mask_pixels, 0, sizeof L->mask_pixels);
  for (int32_t j = 0; j < mask_count; ++j) {
    for (int32_t r = 0; r < 32; ++r) {
      uint32_t* row = L->mask_pixels + static_cast<size_t>(r) * kGpuMaskAtlasWidth + 32 * j;
      // Bit 0 is the leftmost pixel. Masks are 32 pixels apart but 16 wide, so the gap between
      // them stays 0.
      for (int32_t k = 0; k < 16; ++k) row[k] = ((h.masks[j].rows[r] >> k) & 1) ? 0xFFFFFFFFu : 0;
    }
  }
  // Without valid motion the result is still complete: the untouched frame and the masks, with no
  // runs or pieces.
  if (!p0.valid) {
    h.built = 1;
    return;
  }

  // Every shown line must share the start and the sprite-line offset.
  int32_t first_shown = -1;
  for (int32_t l = 0; l < height; ++l) {
    const LineState& line = s->lines[l];
    if (!line.shown) continue;
    const int32_t offset = static_cast<int32_t>(line.display_line) - l;
    if (first_shown < 0) {
      first_shown = l;
      h.line_start = line.start;
      h.sprite_line_offset = offset;
    } else if (line.start != h.line_start || offset != h.sprite_line_offset) {
      // The header holds one start and one offset for the whole frame, so a frame that mixes them
      // is given up with built still 0.
      return;
    }
    if (line.width > kGpuFrameWidth) return;
  }

  // Runs, pieces and the redrawn areas set to the backdrop colour.
  const bool clamp = p0.camera_found && width >= 312;
  int32_t previous_run = -1;  // the run of line l - 1
  for (int32_t l = 0; l < height; ++l) {
    const LineState& line = s->lines[l];
    int32_t x0 = 0, x1 = 0;
    if (line.shown) line_columns(line, width, &x0, &x1);
    if (clamp && p0.line_camera[l]) {
      if (x0 < 24) x0 = 24;
      if (x1 > 312) x1 = 312;
    }
    if (!line.shown || x0 >= x1) {
      // A line that draws nothing ends the run, so the next line cannot join across the gap.
      previous_run = -1;
      continue;
    }
    int32_t run = -1;
    if (line.control & 0x80) {
      if (previous_run >= 0) {
        const LineState& prev = s->lines[l - 1];
        // Lines share a run only if their scroll, size and motion agree at both ends of the step
        // and their rows follow on, because one strip is moved as a whole.
        const bool same = ((prev.mwr >> 4) & 7) == ((line.mwr >> 4) & 7) && prev.start == line.start &&
                          prev.bg_x == line.bg_x && prev.width == line.width &&
                          p0.line_dx[l] == p0.line_dx[l - 1] && p0.line_dy[l] == p0.line_dy[l - 1] &&
                          p1.line_dx[l] == p1.line_dx[l - 1] && p1.line_dy[l] == p1.line_dy[l - 1] &&
                          p0.line_wrap_256[l] == p0.line_wrap_256[l - 1] &&
                          p0.line_camera[l] == p0.line_camera[l - 1] && rows_follow(prev, line, p0.line_wrap_256[l]);
        if (same) run = previous_run;
      }
      if (run < 0) {
        if (h.run_count >= kGpuMaxRuns) return;
        run = h.run_count++;
        h.runs[run] = GpuRun{l, l + 1, 0, line.start};
      }
      h.runs[run].end_line = l + 1;
    }
    previous_run = run;
    const int32_t sprites = (line.control & 0x40) ? 1 : 0;
    GpuPiece* last = h.piece_count > 0 ? &h.pieces[h.piece_count - 1] : nullptr;
    // The end_line test keeps a piece from reaching over skipped lines.
    if (last != nullptr && last->end_line == l && last->x0 == x0 && last->x1 == x1 && last->run == run &&
        last->sprites_on == sprites) {
      last->end_line = l + 1;
    } else {
      if (h.piece_count >= kGpuMaxPieces) return;
      h.pieces[h.piece_count++] = GpuPiece{l, l + 1, x0, x1, run, sprites};
    }
    uint32_t* row = L->frame_pixels + static_cast<size_t>(l) * width;
    // The background and sprites of this span come from their own layers, so their captured pixels
    // must not remain here.
    for (int32_t x = x0; x < x1; ++x) row[x] = s->argb_palette[0];
  }

  // Strip rows: each run has its lines and 17 rows of margin above and below.
  int32_t rows = 0;
  for (int32_t k = 0; k < h.run_count; ++k) {
    h.runs[k].strip_row = rows;
    rows += h.runs[k].end_line - h.runs[k].first_line + 2 * kGpuStripMargin;
    // Too many strip rows end the build before anything is written to the strips.
    if (rows > kGpuStripRows) return;
  }
  L->strip_rows = rows;

  // The window mask of the first shown line's map size.
  if (window_mask && ctx != nullptr && first_shown >= 0) {
    const int32_t map_size = (s->lines[first_shown].mwr >> 4) & 7;
    if (gamewin_build_mask(&s->windows, kBatWidthCells[map_size], kBatHeightCells[map_size], ctx->grid.cells) != 0) {
      render_flag_window_sprites(s, h.window_sprite);
      h.window_planes = 1;
    }
  }
  const uint8_t* grid = h.window_planes ? ctx->grid.cells : nullptr;

  for (int32_t i = 0; i < 64; ++i) {
    // Read from the captured SAT, before any logged write is replayed.
    const uint16_t attributes = s->sat[i * 4 + 3];
    h.priority[i] = (attributes & 0x80) ? 1 : 0;
    h.sprite_width[i] = (attributes & 0x0100) ? 32 : 16;
    h.sprite_height[i] = kSpriteHeights[(attributes >> 12) & 3];
  }
  // Only displayed rows are decoded below, so all others must start out transparent.
  std::memset(L->cell_pixels, 0, sizeof L->cell_pixels);
  if (ctx != nullptr) {
    ctx->snapshot = s;
    std::memset(ctx->equipment_asked, 0, sizeof ctx->equipment_asked);
  }

  // The first and last shown lines with sprites also take the rows of the
  // sprites above and below them, so sprites moving in have their pixels.
  int32_t first_sprites = -1, last_sprites = -1;
  for (int32_t l = 0; l < height; ++l) {
    if (s->lines[l].shown && (s->lines[l].control & 0x40)) {
      if (first_sprites < 0) first_sprites = l;
      last_sprites = l;
    }
  }
  Replay replay;
  replay_start(L, s, &replay);
  uint8_t limits[64];
  int32_t run_of_line = -1;
  for (int32_t l = 0; l < height; ++l) {
    // Writes logged for line l take effect before that line is decoded.
    replay_to(L, &replay, l);
    const LineState& line = s->lines[l];
    if (!line.shown) continue;
    if (line.control & 0x40) {
      const bool two_plane = ((line.mwr >> 2) & 3) == 1;
      const int32_t sprite_line = line.display_line;
      motion_gpu_limit_line_sprites(L->sat, sprite_line, limits);
      for (int32_t i = 0; i < 64; ++i) {
        // A hidden sprite gets no pixels, yet it has already taken its cells in the line limit
        // above.
        if (ctx != nullptr && ctx->hidden_sprites != nullptr && ctx->hidden_sprites[i]) continue;
        const int32_t y = static_cast<int32_t>(L->sat[i * 4] & 0x3FF) - 64;
        const int32_t sh = kSpriteHeights[(L->sat[i * 4 + 3] >> 12) & 3];
        const int32_t o = sprite_line - y;
        const int32_t limit = limits[i] == kGpuSpriteBeyondLimit ? 0 : (limits[i] == kGpuSpriteFirstHalf ? 16 : 32);
        if (o >= 0 && o < sh) decode_into_cell(L, ctx, s, i, o, two_plane, limit);
        if (l == first_sprites) {
          // With o = 10 this adds rows 0 to 9, and a sprite wholly above the line gets all its
          // rows. The line limit does not apply to these rows, so they are decoded in full.
          for (int32_t r = 0; r < (o < sh ? o : sh); ++r) decode_into_cell(L, ctx, s, i, r, two_plane, 32);
        }
        if (l == last_sprites) {
          // With o = 3 this starts at row 4; a sprite that begins below the line has a negative o
          // and gets every row.
          for (int32_t r = o + 1 > 0 ? o + 1 : 0; r < sh; ++r) decode_into_cell(L, ctx, s, i, r, two_plane, 32);
        }
      }
    }
    // The strip rows of this line, drawn with its VRAM.
    run_of_line = -1;
    for (int32_t k = 0; k < h.run_count && run_of_line < 0; ++k) {
      if (l >= h.runs[k].first_line && l < h.runs[k].end_line) run_of_line = k;
    }
    if (run_of_line < 0) continue;
    const GpuRun& R = h.runs[run_of_line];
    const int32_t lines = R.end_line - R.first_line;
    // The run's end lines also draw the margins. In a run of five lines, the first draws rows -17
    // to 0 and the last rows 4 to 21; a run of one line draws both margins.
    const int32_t from = l == R.first_line ? -kGpuStripMargin : l - R.first_line;
    const int32_t to = l == R.end_line - 1 ? lines - 1 + kGpuStripMargin : l - R.first_line;
    for (int32_t r = from; r <= to; ++r) motion_gpu_build_bg_strip(L, s, t, L->vram, grid, run_of_line, r);
  }
  // Set last, so every early return above leaves the build marked as unusable.
  h.built = 1;
}
