/*
 * Works out for each shown line the scroll and control bits the split should have given it, and
 * corrects the lines that differ. The corrected line states are stored in the snapshot first,
 * since the redraw reads them from there; then the span from the first to the last corrected line
 * is copied into the image.
 */
#include "picture/motion_late_scroll.h"

#include <cstring>

#include "picture/playfield_lines.h"
#include "picture/render.h"

int32_t motion_fix_late_scroll(RenderContext* ctx, FrameSnapshot* s, int32_t* playfield_lines, int32_t* hud_lines) {
  *playfield_lines = 0;
  *hud_lines = 0;
  const WindowSplit& split = s->window_split;
  if (split.kind == 0 || s->width <= 0 || s->height <= kStatusBarFirstLine) return 0;
  // The game's copy of the VDC control register: background off.
  if (!(split.end_byte & 0x80)) return -1;
  if (s->width > kFrameMaxWidth || s->height > kFrameLines) return 0;
  const size_t pixels = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
  if (ctx->out == nullptr || pixels > static_cast<size_t>(ctx->out_width) * static_cast<size_t>(ctx->out_height)) {
    return 0;
  }
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t i = kPlayfieldFirstLine; i < s->height; ++i) {
    LineState& line = s->lines[i];
    if (!line.shown || !(line.control & 0x80)) continue;
    int32_t x;
    int32_t y;
    uint8_t control;
    if (i < kStatusBarFirstLine) {
      x = split.start_scroll & 0x3FF;
      y = split.start_byte + (i - kPlayfieldFirstLine);
      // Past the playfield's 256 rows the game has moved on to the scroll
      // it set at the update.
      if (y > 255 && split.updated) {
        x = split.update_scroll & 0x3FF;
        y -= 256;
      }
      control = static_cast<uint8_t>((split.end_byte & 0xC0) | 0x40);
    } else {
      x = split.end_word_a & 0x3FF;
      y = i + split.end_word_b - (kStatusBarFirstLine - 1);
      control = static_cast<uint8_t>(split.end_byte & 0x80);
    }
    // Rows that differ only by multiples of the BAT's height show the same.
    const int32_t bat_rows = kBatHeightCells[(line.mwr >> 4) & 7] * 8;
    // Only bits that matter are compared. In a BAT of 32 cells, 256 rows, y 260 and bg_y 4 differ
    // by exactly one height and count as equal.
    const bool differs = ((y ^ line.bg_y) & (bat_rows - 1)) != 0 || ((x ^ line.bg_x) & 0x3FF) != 0 ||
                         ((control ^ line.control) & 0xC0) != 0;
    if (!differs) continue;
    line.bg_x = static_cast<uint16_t>(x);
    line.bg_y = static_cast<uint16_t>(y);
    line.control = control;
    ++*(i < kStatusBarFirstLine ? playfield_lines : hud_lines);
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return 0;
  // The whole frame is drawn, but only the span is copied; unchanged lines inside it are copied
  // too.
  render_as_captured(ctx, s, ctx->out);
  const size_t row = static_cast<size_t>(s->width);
  std::memcpy(s->image + static_cast<size_t>(first) * row, ctx->out + static_cast<size_t>(first) * row,
              static_cast<size_t>(last - first + 1) * row * sizeof(uint32_t));
  return 1;
}
