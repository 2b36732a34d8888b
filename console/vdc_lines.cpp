// What the VDC puts on a line: sprite evaluation one line ahead, the whole
// line's background and sprites fetched at the start of its display phase,
// the per-dot output, and the frame log kept for the picture pipeline.
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "console/console.h"
#include "console/io_map.h"
#include "console/vce.h"
#include "console/vdc.h"
#include "console/vdc_dots.h"
#include "console/vdc_frame_log.h"
#include "console/vdc_plane_spread.h"

// ---- Output ----

uint16_t vdc_output_pixel(VdcState* vdc) {
  if (vdc->line_active && vdc->horizontal_phase == kVdcHdisplay) {
    uint16_t code;
    if (vdc->burst) {
      code = kBlackPixel;
    } else if (vdc->output_index >= 0 && vdc->output_index < kLineBufferSize) {
      code = vdc_shown_code(vdc->line_buffer[vdc->output_index]);
    } else {
      code = kBorderPixel;
    }
    vdc->output_index++;
    return code;
  }
  return vdc->burst ? kBlackPixel : kBorderPixel;
}

int32_t vdc_fetch_pixels(VdcState* vdc, int32_t n, uint16_t* out) { return vdc_fetch_run(vdc, n, out); }

// ---- Sprite evaluation ----

static constexpr int32_t kSpriteHeight[4] = {16, 32, 64, 64};

// A fetch past VRAM sees the last word the VDC fetched.
static inline uint16_t vdc_fetch_word(VdcState* vdc, uint16_t address) {
  if (address < kVramWords) vdc->bus_latch = vdc->vram[address];
  return vdc->bus_latch;
}

static void vdc_fill_line_sprite(VdcState* vdc, LineSprite* s, int32_t sat_index, uint16_t x, uint16_t attributes,
                                 uint16_t cell, bool two_planes) {
  s->sat_index = sat_index;
  s->x = x;
  s->attributes = attributes;
  s->palette = static_cast<uint8_t>((attributes & 0x0F) << 4);
  s->planes[0] = vdc_fetch_word(vdc, cell);
  s->planes[1] = vdc_fetch_word(vdc, static_cast<uint16_t>(cell + 16));
  if (two_planes) {
    s->planes[2] = 0;
    s->planes[3] = 0;
  } else {
    s->planes[2] = vdc_fetch_word(vdc, static_cast<uint16_t>(cell + 32));
    s->planes[3] = vdc_fetch_word(vdc, static_cast<uint16_t>(cell + 48));
  }
}

// Takes SAT entry i onto the next line (row: its row counted from its top,
// h: its height). Returns false when the line is full: the search stops.
[[gnu::noinline]] static bool vdc_take_sprite(VdcState* vdc, int32_t i, int32_t row, int32_t h) {
  const uint16_t* e = &vdc->sat[i * 4];
  const uint16_t attributes = e[3];
  const bool mode1 = ((vdc->mwr_latched >> 2) & 3) == 1;
  if (vdc->sprite_count >= kLineSpriteCapacity) {
    vdc->overflow_pending = 1;
    return false;
  }
  const bool wide = (attributes & 0x0100) != 0;
  if (attributes & 0x8000) row = h - 1 - row;

  // The size bits of the pattern number are ignored: a big sprite always
  // starts on a cell boundary of its own size.
  uint16_t pattern = static_cast<uint16_t>(e[2] & ~1u);
  if (wide) pattern &= static_cast<uint16_t>(~2u);
  if (h >= 32) pattern &= static_cast<uint16_t>(~4u);
  if (h == 64) pattern &= static_cast<uint16_t>(~8u);
  const uint16_t base = static_cast<uint16_t>(pattern * 32);
  uint16_t a = static_cast<uint16_t>(base + (row >> 4) * 128 + (row & 15));
  if (mode1 && (e[2] & 1)) a = static_cast<uint16_t>(a + 32);

  const uint16_t x = static_cast<uint16_t>(e[1] & 0x3FF);
  if (!wide) {
    vdc_fill_line_sprite(vdc, &vdc->line_sprites[vdc->sprite_count], i, x, attributes, a, mode1);
  } else {
    const bool hflip = (attributes & 0x0800) != 0;
    const uint16_t right_cell = static_cast<uint16_t>(a + 64);
    vdc_fill_line_sprite(vdc, &vdc->line_sprites[vdc->sprite_count], i, x, attributes, hflip ? right_cell : a,
                         mode1);
    // The right half is a second entry and may be the one that overflows.
    vdc->sprite_count++;
    if (vdc->sprite_count >= kLineSpriteCapacity) {
      vdc->overflow_pending = 1;
      return false;
    }
    vdc_fill_line_sprite(vdc, &vdc->line_sprites[vdc->sprite_count], i, static_cast<uint16_t>(x + 16), attributes,
                         hflip ? a : right_cell, mode1);
  }
  vdc->sprite_count++;
  return true;
}

// Bit i set when SAT entry i covers SAT line `line` (the display line + 64):
// y <= line < y + height.
static uint64_t vdc_sprites_on_line(const uint16_t* sat, uint32_t line) {
#if defined(__SSE2__) && defined(__x86_64__)
  // Eight entries at a time in 16-bit lanes; the rows then fit in 16 bits.
  if (line <= 0x3FFF) {
    const __m128i y_mask = _mm_set_epi32(0, 0x3FF, 0, 0x3FF);
    const __m128i three = _mm_set1_epi16(3);
    const __m128i lines = _mm_set1_epi16(static_cast<short>(line));
    uint64_t found = 0;
    for (int32_t group = 0; group < 8; ++group) {
      const __m128i* at = reinterpret_cast<const __m128i*>(sat + group * 32);
      __m128i y[4], size[4];
      for (int32_t k = 0; k < 4; ++k) {
        // Two entries: Y (word 0) and the size bits (word 3, bits 12-13)
        // each alone in the low half of a 64-bit lane.
        const __m128i v = _mm_loadu_si128(at + k);
        y[k] = _mm_and_si128(v, y_mask);
        size[k] = _mm_srli_epi64(v, 60);
      }
      const __m128i ys = _mm_packs_epi32(_mm_packs_epi32(y[0], y[1]), _mm_packs_epi32(y[2], y[3]));
      const __m128i cgy = _mm_and_si128(
          _mm_packs_epi32(_mm_packs_epi32(size[0], size[1]), _mm_packs_epi32(size[2], size[3])), three);
      // Height 16, 32, 64, 64 for size bits 0-3.
      const __m128i h = _mm_add_epi16(
          _mm_set1_epi16(16), _mm_add_epi16(_mm_and_si128(_mm_cmpgt_epi16(cgy, _mm_setzero_si128()), _mm_set1_epi16(16)),
                                            _mm_and_si128(_mm_cmpgt_epi16(cgy, _mm_set1_epi16(1)), _mm_set1_epi16(32))));
      const __m128i row = _mm_sub_epi16(lines, ys);
      const __m128i on = _mm_and_si128(_mm_cmpgt_epi16(row, _mm_set1_epi16(-1)), _mm_cmplt_epi16(row, h));
      const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(on, _mm_setzero_si128())));
      found |= static_cast<uint64_t>(bits & 0xFF) << (8 * group);
    }
    return found;
  }
#endif
  uint64_t found = 0;
  for (int32_t i = 0; i < 64; ++i) {
    const uint16_t* e = &sat[i * 4];
    // In one unsigned compare.
    if (line - (e[0] & 0x3FFu) < static_cast<uint32_t>(kSpriteHeight[(e[3] >> 12) & 3])) found |= 1ull << i;
  }
  return found;
}

void vdc_eval_sprites(VdcState* vdc) {
  // The SAT's Y counts from 64 above the first display line.
  const uint32_t line = static_cast<uint32_t>(vdc->display_line + 64);
  vdc->sprite_count = 0;
  // Find the entries on the line first (every entry on every line), then
  // take them in SAT order.
  for (uint64_t found = vdc_sprites_on_line(vdc->sat, line); found; found &= found - 1) {
    const int32_t i = std::countr_zero(found);
    const uint16_t* e = &vdc->sat[i * 4];
    const int32_t row = static_cast<int32_t>(line - (e[0] & 0x3FFu));
    if (!vdc_take_sprite(vdc, i, row, kSpriteHeight[(e[3] >> 12) & 3])) return;
  }
}

// ---- Background ----

static constexpr int32_t kMapWidth[8] = {32, 64, 128, 128, 32, 64, 128, 128};
static constexpr int32_t kMapHeight[8] = {32, 32, 32, 32, 64, 64, 64, 64};


// The four bytes of a 32-bit value, each in a 16-bit lane of its own.
static inline uint64_t vdc_spread_bytes(uint64_t v) {
  v = (v | v << 16) & 0x0000FFFF0000FFFFull;
  return (v | v << 8) & 0x00FF00FF00FF00FFull;
}

static inline void vdc_store_dots4(uint16_t* out, uint64_t lanes) { std::memcpy(out, &lanes, sizeof lanes); }

// Eight dots of one tile row: byte j of colours (its bits 8j to 8j + 7) and
// the palette bits go to out[j]. With SSE2 one widening does all eight.
static inline void vdc_store_tile(uint16_t* out, uint64_t colours, uint16_t palette) {
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i dots = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(colours)), _mm_setzero_si128());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(dots, _mm_set1_epi16(static_cast<short>(palette))));
#else
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t lanes = palette * 0x0001000100010001ull;
    vdc_store_dots4(out, vdc_spread_bytes(colours & 0xFFFFFFFFu) | lanes);
    vdc_store_dots4(out + 4, vdc_spread_bytes(colours >> 32) | lanes);
  } else {
    for (int32_t i = 0; i < 8; ++i) out[i] = static_cast<uint16_t>(palette | ((colours >> (8 * i)) & 0x0F));
  }
#endif
}

void vdc_fetch_background(VdcState* vdc, int32_t w) {
  if (w > kLineBufferSize) w = kLineBufferSize;
  const int32_t size = (vdc->mwr_latched >> 4) & 7;
  const uint32_t map_w = static_cast<uint32_t>(kMapWidth[size]);
  const uint32_t x_mask = 8 * map_w - 1;
  const uint32_t y = static_cast<uint32_t>(vdc->bg_y) & (8u * static_cast<uint32_t>(kMapHeight[size]) - 1);
  const uint32_t map_row = (y >> 3) * map_w;  // below 8,192: inside VRAM
  const uint32_t tile_row = y & 7;
  uint32_t x = vdc->bg_x & x_mask;
  uint16_t* out = vdc->line_buffer;
  int32_t left = w;
  // One tile row: its eight colours (byte j is dot j) and its palette bits.
  auto fetch_tile = [vdc, map_row, tile_row](uint32_t column, uint16_t* palette) {
    const uint16_t entry = vdc->vram[column + map_row];
    const uint32_t tile_word = (entry & 0x7FFu) * 16 + tile_row;  // at most $7FF7: inside VRAM
    const uint16_t lo = vdc->vram[tile_word];
    const uint16_t hi = vdc->vram[tile_word + 8];
    vdc->bus_latch = hi;
    *palette = static_cast<uint16_t>((entry >> 12) << 4);
    return kPlaneSpread[lo & 0xFF] | kPlaneSpread[lo >> 8] << 1 | kPlaneSpread[hi & 0xFF] << 2 |
           kPlaneSpread[hi >> 8] << 3;
  };
  auto store_part = [](uint16_t* to, uint64_t colours, uint16_t palette, int32_t from, int32_t n) {
    for (int32_t i = 0; i < n; ++i) to[i] = static_cast<uint16_t>(palette | ((colours >> (8 * (from + i))) & 0x0F));
  };
  // The scroll off a tile edge: the first tile's right part.
  if (x & 7) {
    const int32_t from = static_cast<int32_t>(x & 7);
    const int32_t n = 8 - from < left ? 8 - from : left;
    uint16_t palette;
    const uint64_t colours = fetch_tile(x >> 3, &palette);
    store_part(out, colours, palette, from, n);
    out += n;
    left -= n;
    x = (x + static_cast<uint32_t>(n)) & x_mask;
  }
  // Whole tiles, each stored in one step.
  while (left >= 8) {
    uint16_t palette;
    const uint64_t colours = fetch_tile(x >> 3, &palette);
    vdc_store_tile(out, colours, palette);
    out += 8;
    left -= 8;
    x = (x + 8) & x_mask;
  }
  // The last tile's left part.
  if (left > 0) {
    uint16_t palette;
    const uint64_t colours = fetch_tile(x >> 3, &palette);
    store_part(out, colours, palette, 0, left);
  }
}

// ---- Sprite line ----

void vdc_fetch_sprite_line(VdcState* vdc, int32_t w) {
  if (w > kLineBufferSize) w = kLineBufferSize;
  const int32_t count = vdc->sprite_count < kLineSpriteCapacity ? vdc->sprite_count : kLineSpriteCapacity;
  if (count <= 0) return;
  int32_t lo = w;
  int32_t hi = -1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t sx = static_cast<int32_t>(vdc->line_sprites[i].x) - 32;
    if (sx + 15 < 0 || sx >= w) continue;
    const int32_t l = sx > 0 ? sx : 0;
    const int32_t r = sx + 15 < w - 1 ? sx + 15 : w - 1;
    if (l < lo) lo = l;
    if (r > hi) hi = r;
  }
  if (hi < lo) return;
  uint16_t* sprites = vdc->sprite_buffer;
  uint16_t* line = vdc->line_buffer;
  for (int32_t x = lo; x <= hi; ++x) sprites[x] = 0;

  // Last to first, so the lowest SAT number ends on top.
  for (int32_t i = count - 1; i >= 0; --i) {
    const LineSprite& s = vdc->line_sprites[i];
    const int32_t sx = static_cast<int32_t>(s.x) - 32;
    if (sx + 15 < 0 || sx >= w) continue;
    if ((s.planes[0] | s.planes[1] | s.planes[2] | s.planes[3]) == 0) continue;
    const bool hflip = (s.attributes & 0x0800) != 0;
    const bool in_front = (s.attributes & 0x0080) != 0;
    const int32_t k0 = sx < 0 ? -sx : 0;
    const int32_t k1 = w - 1 - sx < 15 ? w - 1 - sx : 15;
    for (int32_t k = k0; k <= k1; ++k) {
      const int32_t bit = hflip ? k : 15 - k;
      const uint16_t colour = static_cast<uint16_t>(((s.planes[0] >> bit) & 1) | ((s.planes[1] >> bit) & 1) << 1 |
                                                    ((s.planes[2] >> bit) & 1) << 2 | ((s.planes[3] >> bit) & 1) << 3);
      if (colour == 0) continue;
      const int32_t x = sx + k;
      if (s.sat_index == 0 && (sprites[x] & 0x0F) != 0 && (vdc->regs[kVdcCr] & kVdcCrCollisionIrq)) {
        vdc_raise_status(vdc, kVdcStatusCollision);
      }
      if (!in_front && (line[x] & 0x0F) != 0) {
        sprites[x] = static_cast<uint16_t>(0x100 | colour);  // behind the background: keeps lower sprites out
      } else {
        sprites[x] = static_cast<uint16_t>(0x300 | s.palette | colour);
      }
    }
  }
  for (int32_t x = lo; x <= hi; ++x) {
    if (sprites[x] & 0x200) line[x] = static_cast<uint16_t>(sprites[x] & ~0x200);
  }
}

// ---- Frame log ----

VdcFrameLog* vdc_frame_log_create() {
  VdcFrameLog* log = static_cast<VdcFrameLog*>(std::calloc(1, sizeof(VdcFrameLog)));
  if (log) log->last_line = -1;
  return log;
}

void vdc_frame_log_destroy(VdcFrameLog* log) {
  if (!log) return;
  std::free(log->spare);
  std::free(log);
}

// The log that rows and writes go to now: the main log, or its spare while
// the main log is published (null when the spare cannot be had).
static VdcFrameLog* vdc_frame_log_target(VdcFrameLog* main) {
  if (!main->published) return main;
  if (!main->spare) main->spare = vdc_frame_log_create();
  return main->spare;
}

static void vdc_record_row(VdcState* vdc, int32_t w) {
  const VceState* vce = vdc->vce;
  const int32_t ww = vce->window_end - vce->window_start;
  if (!vce->visible || ww <= 0 || vdc->burst) return;
  // This dot is the line's first display pixel; the VCE has not counted it yet.
  const int32_t start = vce->pixel + 1 - vce->window_start;
  const int32_t pixels_before = vce->frame_pixels - (start > 0 ? start : 0);
  // A negative count would divide to row 0: such a line is not in the frame.
  if (pixels_before < 0) return;
  const int32_t row = pixels_before / ww;
  if (row >= kFrameLogRows || start >= ww) return;
  VdcFrameLog* log = vdc_frame_log_target(vdc->frame_log);
  if (!log) return;
  if (log->last_line < 0 || row <= log->last_line) {
    std::memset(log->lines, 0, sizeof log->lines);
    std::memcpy(log->vram_copy, vdc->vram, sizeof log->vram_copy);
    std::memcpy(log->sat_copy, vdc->sat, sizeof log->sat_copy);
    log->write_count = 0;
    log->overflow = 0;
  }
  log->last_line = row;
  LineState& l = log->lines[row];
  l.shown = 1;
  l.control = static_cast<uint8_t>(vdc->cr_latched & (kVdcCrBackground | kVdcCrSprites));
  l.start = static_cast<int16_t>(start);
  l.width = static_cast<uint16_t>(w);
  l.bg_x = vdc->bg_x;
  l.bg_y = static_cast<uint16_t>(vdc->bg_y);
  l.mwr = vdc->mwr_latched;
  l.display_line = static_cast<uint16_t>(vdc->display_line);
}

void vdc_record_line(VdcState* vdc) {
  int32_t w = vdc->hdw * 8 + 8;
  if (w > kLineBufferSize) w = kLineBufferSize;
  if (vdc->frame_log) vdc_record_row(vdc, w);
  if (!(vdc->cr_latched & kVdcCrBackground)) {
    for (int32_t i = 0; i < w; ++i) vdc->line_buffer[i] = kBorderPixel;
  }
  if (vdc->burst) return;
  if (vdc->cr_latched & kVdcCrBackground) vdc_fetch_background(vdc, w);
  if (vdc->cr_latched & kVdcCrSprites) vdc_fetch_sprite_line(vdc, w);
}

void vdc_log_write(VdcState* vdc, uint16_t address, uint16_t value) {
  if (!vdc->frame_log) return;
  VdcFrameLog* log = vdc_frame_log_target(vdc->frame_log);
  // Before the frame's first row the write is already in the VRAM copy that
  // row will take.
  if (!log || log->last_line < 0) return;
  if (log->write_count >= kWriteLogCapacity) {
    log->overflow = 1;
    return;
  }
  log->writes[log->write_count++] = {address, value, static_cast<uint16_t>(log->last_line + 1)};
}

void vdc_frame_log_publish(VdcState* vdc) {
  VdcFrameLog* log = vdc->frame_log;
  if (!log) return;
  log->published = 1;
  if (log->spare) log->spare->last_line = -1;
}

void vdc_frame_log_begin_frame(VdcState* vdc) {
  VdcFrameLog* log = vdc->frame_log;
  if (!log || !log->published) return;
  log->published = 0;
  VdcFrameLog* spare = log->spare;
  if (spare && spare->last_line >= 0) {
    // The step that ended the frame ran on into the next one: what it
    // recorded there is the new frame's log so far.
    std::memcpy(log, spare, sizeof *log);
    log->spare = spare;
    log->published = 0;
    spare->last_line = -1;
  }
}
