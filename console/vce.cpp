#include "console/vce.h"

#include <array>
#include <cstring>

#include "console/console.h"
#include "console/vdc.h"
#include "console/vdc_dots.h"

const VceLineTiming vce_line_timing[4] = {
    {4, 342, 48, 304},
    {3, 455, 72, 413},
    {2, 683, 120, 632},
    {2, 683, 120, 632},
};

static constexpr std::array<uint32_t, 512> vce_build_colour_cache() {
  std::array<uint32_t, 512> table{};
  for (uint32_t i = 0; i < 512; ++i) table[i] = vce_colour_to_argb(i);
  return table;
}

// Filled at compile time: no first-use build, so no race between consoles.
constexpr std::array<uint32_t, 512> vce_colour_cache = vce_build_colour_cache();

// The ARGB of a colour-picture value v at v & kShownMask: black where the
// black bit is set, else the colour of bits 0-8, so one load replaces the
// test and the choice per pixel.
static_assert(kBlackPixel > 0x1FF && (kBlackPixel & (kBlackPixel - 1)) == 0, "the black bit lies above the colour");
constexpr uint32_t kShownMask = kBlackPixel | 0x1FFu;
static constexpr std::array<uint32_t, kShownMask + 1> vce_build_shown_argb() {
  std::array<uint32_t, kShownMask + 1> table{};
  for (uint32_t v = 0; v <= kShownMask; ++v) table[v] = (v & kBlackPixel) ? 0xFF000000u : vce_colour_to_argb(v & 0x1FF);
  return table;
}
static constexpr std::array<uint32_t, kShownMask + 1> vce_shown_argb = vce_build_shown_argb();

void vce_reset(VceState* vce) {
  vce->control = 0;
  vce->colour_address = 0;
  std::memset(vce->palette, 0, sizeof vce->palette);
  vce->dot_clock = 0;
  vce->clocks_per_pixel = 4;
  vce->lines_263 = 0;
  vce->line_clock = 0;
  vce->line = 0;
  vce->pixel = 0;
  vce->visible = 0;
  vce->window_start = vce_line_timing[0].window_start;
  vce->window_end = vce_line_timing[0].window_end;
  vce->frame_pixels = 0;
  vce->colour_filled = 0;
  std::memset(vce->previous_index_frame, 0, sizeof vce->previous_index_frame);
  std::memset(vce->argb_frame, 0, sizeof vce->argb_frame);
  vce->width = 256;
  vce->height = 242;
  vce->frames = 0;
}

// The colour of a stored dot's index-picture code under the palette now.
static inline uint16_t vce_dot_colour(const VceState* vce, uint16_t index) {
  return (index & kBlackPixel) ? kBlackPixel : vce->palette[index & 0x1FF];
}

// Writes the colour picture of the dots stored since it was last written,
// with the palette they were shown in: run before the palette changes and
// before the frame's dots are forgotten.
static void vce_fill_colours(VceState* vce) {
  const int32_t n = vce->frame_pixels < kFramePixelCapacity ? vce->frame_pixels : kFramePixelCapacity;
  for (int32_t i = vce->colour_filled; i < n; ++i) vce->colour_frame[i] = vce_dot_colour(vce, vce->index_frame[i]);
  vce->colour_filled = n;
}

void vce_port_write(VceState* vce, uint32_t offset, uint8_t value) {
  switch (offset & 7) {
    case 0: {
      vce->control = value;
      vce->dot_clock = value & 3;
      const VceLineTiming& t = vce_line_timing[vce->dot_clock];
      vce->clocks_per_pixel = t.clocks_per_pixel;
      vce->lines_263 = (value >> 2) & 1;
      vce->window_start = t.window_start;
      vce->window_end = t.window_end;
      break;
    }
    case 2:
      vce->colour_address = static_cast<uint16_t>((vce->colour_address & 0x100) | value);
      break;
    case 3:
      vce->colour_address = static_cast<uint16_t>((vce->colour_address & 0xFF) | (value & 1) << 8);
      break;
    case 4: {
      vce_fill_colours(vce);
      uint16_t& entry = vce->palette[vce->colour_address & 0x1FF];
      entry = static_cast<uint16_t>((entry & 0x100) | value);
      break;
    }
    case 5: {
      vce_fill_colours(vce);
      uint16_t& entry = vce->palette[vce->colour_address & 0x1FF];
      entry = static_cast<uint16_t>((entry & 0xFF) | (value & 1) << 8);
      vce->colour_address = (vce->colour_address + 1) & 0x1FF;
      break;
    }
    default:
      break;
  }
}

uint8_t vce_port_read(VceState* vce, uint32_t offset) {
  switch (offset & 7) {
    case 4:
      return static_cast<uint8_t>(vce->palette[vce->colour_address & 0x1FF]);
    case 5: {
      uint8_t bit = (vce->palette[vce->colour_address & 0x1FF] >> 8) & 1;
      vce->colour_address = (vce->colour_address + 1) & 0x1FF;
      return static_cast<uint8_t>(0xFE | bit);
    }
    default:
      return 0xFF;
  }
}

void vce_finish_frame(VceState* vce) {
  int32_t n = vce->frame_pixels;
  if (n > kFramePixelCapacity) n = kFramePixelCapacity;
  // The ARGB picture and the copy of the index picture in one pass, four
  // pixels at a time; first where the colour picture is written already.
  const uint16_t* index = vce->index_frame;
  uint16_t* colour = vce->colour_frame;
  uint32_t* argb = vce->argb_frame;
  uint16_t* previous = vce->previous_index_frame;
  const int32_t filled = vce->colour_filled < n ? vce->colour_filled : n;
  int32_t i = 0;
  for (; i + 4 <= filled; i += 4) {
    uint64_t four;
    std::memcpy(&four, index + i, sizeof four);
    std::memcpy(previous + i, &four, sizeof four);
    argb[i] = vce_shown_argb[colour[i] & kShownMask];
    argb[i + 1] = vce_shown_argb[colour[i + 1] & kShownMask];
    argb[i + 2] = vce_shown_argb[colour[i + 2] & kShownMask];
    argb[i + 3] = vce_shown_argb[colour[i + 3] & kShownMask];
  }
  for (; i < filled; ++i) {
    argb[i] = vce_shown_argb[colour[i] & kShownMask];
    previous[i] = index[i];
  }
  // The rest: colour and ARGB of each index code from two tables built for
  // this palette. Code e stands for e & kShownMask: black where the black
  // bit is set, else palette entry e & $1FF (vce_dot_colour).
  uint16_t code_colour[kShownMask + 1];
  uint32_t code_argb[kShownMask + 1];
  for (uint32_t e = 0; e <= kShownMask; ++e) {
    code_colour[e] = vce_dot_colour(vce, static_cast<uint16_t>(e));
    code_argb[e] = vce_shown_argb[code_colour[e] & kShownMask];
  }
  for (; i < n && (i & 3); ++i) {
    const uint16_t e = index[i];
    previous[i] = e;
    colour[i] = code_colour[e & kShownMask];
    argb[i] = code_argb[e & kShownMask];
  }
  for (; i + 4 <= n; i += 4) {
    uint64_t four;
    std::memcpy(&four, index + i, sizeof four);
    std::memcpy(previous + i, &four, sizeof four);
    const uint32_t e0 = index[i] & kShownMask, e1 = index[i + 1] & kShownMask;
    const uint32_t e2 = index[i + 2] & kShownMask, e3 = index[i + 3] & kShownMask;
    colour[i] = code_colour[e0];
    colour[i + 1] = code_colour[e1];
    colour[i + 2] = code_colour[e2];
    colour[i + 3] = code_colour[e3];
    argb[i] = code_argb[e0];
    argb[i + 1] = code_argb[e1];
    argb[i + 2] = code_argb[e2];
    argb[i + 3] = code_argb[e3];
  }
  for (; i < n; ++i) {
    const uint16_t e = index[i];
    previous[i] = e;
    colour[i] = code_colour[e & kShownMask];
    argb[i] = code_argb[e & kShownMask];
  }
  vce->colour_filled = n;
  vce->width = vce->window_end - vce->window_start;
  vce->height = vce->width > 0 ? vce->frame_pixels / vce->width : 0;
  vce->frames++;
}

static inline void vce_store_one(VceState* vce, int32_t fp, uint16_t code) {
  const uint16_t index = code & 0x1FF;
  const bool black = (code & kBlackPixel) != 0;
  vce->index_frame[fp] = black ? kBlackPixel : index;
}

// Stores (or only counts) a run of dots just handed over by the VDC.
static inline void vce_store_dots(VceState* vce, const uint16_t* codes, int32_t k, int32_t dots_per_line) {
  const int32_t first = vce->pixel + 1;
  const int32_t last = vce->pixel + k;
  if (last >= dots_per_line) {
    // The position wraps inside the run (only the 455th dot of dot clock 1):
    // dot by dot.
    int32_t pixel = vce->pixel;
    for (int32_t i = 0; i < k; ++i) {
      if (++pixel == dots_per_line) pixel = 0;
      if (vce->visible && pixel >= vce->window_start && pixel < vce->window_end &&
          vce->frame_pixels < kFramePixelCapacity) {
        vce_store_one(vce, vce->frame_pixels++, codes[i]);
      }
    }
    vce->pixel = pixel;
    return;
  }
  vce->pixel = last;
  if (!vce->visible) return;
  // Positions first..last are consecutive: store the part inside the window.
  const int32_t from = first > vce->window_start ? first : vce->window_start;
  const int32_t to = last + 1 < vce->window_end ? last + 1 : vce->window_end;
  int32_t n = to - from;
  const int32_t room = kFramePixelCapacity - vce->frame_pixels;
  if (n > room) n = room;
  if (n <= 0) return;
  const uint16_t* src = codes + (from - first);
  const int32_t fp = vce->frame_pixels;
  for (int32_t i = 0; i < n; ++i) vce_store_one(vce, fp + i, src[i]);
  vce->frame_pixels = fp + n;
}

// How many of the next `want` dots to ask for at once, and where they go
// (*out): straight into the index picture when the run lies inside the
// window (no copy through a buffer), nowhere when none of them is stored,
// else into `codes` for vce_store_dots. Runs are cut at the window's edges;
// cutting a run changes nothing the VDC does.
static inline int32_t vce_plan_run(VceState* vce, int32_t want, uint16_t* codes, uint16_t** out) {
  *out = nullptr;
  if (!vce->visible) return want;
  const int32_t first = vce->pixel + 1;
  const int32_t last = vce->pixel + want;
  // A run that wraps to position 0 starts past the window, and the dots
  // after the wrap lie before it.
  if (first >= vce->window_end) return want;
  if (first < vce->window_start) {
    if (last < vce->window_start) return want;
    want = vce->window_start - first;
    return want;
  }
  if (last >= vce->window_end) want = vce->window_end - first;
  *out = want <= kFramePixelCapacity - vce->frame_pixels ? vce->index_frame + vce->frame_pixels : codes;
  return want;
}

// A run of dots none of which is stored: only the position moves (wrapping
// to 0 after the last dot of the line, as in vce_store_dots).
static inline void vce_skip_dots(VceState* vce, int32_t k, int32_t dots_per_line) {
  const int32_t last = vce->pixel + k;
  vce->pixel = last >= dots_per_line ? last - dots_per_line : last;
}

// k dots the VDC has just written into the index picture at frame_pixels
// (their colours come later, see colour_frame).
static inline void vce_store_direct(VceState* vce, int32_t k) {
  vce->frame_pixels += k;
  vce->pixel += k;
}

// Line end: the VDC's bookkeeping, the forced vertical sync, the line count
// and the frame end. Returns 1 when line 255 just finished.
static int vce_line_end(VceState* vce, VdcState* vdc) {
  const int32_t total = vce->lines_263 ? 263 : 262;
  vdc_vce_line_end(vdc, vce->lines_263);
  if (vce->line == total - 4) {
    vdc_force_vsync(vdc);
  } else if (vce->line == total - 1) {
    vce_fill_colours(vce);
    vce->frame_pixels = 0;
    vce->colour_filled = 0;
  }
  int ended = 0;
  vce->line++;
  if (vce->line >= total) {
    vce->line = 0;
  } else if (vce->line == kVceLastVisibleLine + 1) {
    vce_finish_frame(vce);
    vce->frame_pixels = 0;
    vce->colour_filled = 0;
    ended = 1;
    vdc_frame_log_publish(vdc);
  }
  vce->visible = (vce->line >= 14 && vce->line <= kVceLastVisibleLine) ? 1 : 0;
  return ended;
}

// Division by the clocks per dot (2, 3 or 4) without a hardware divide: this
// runs at every video event.
static inline int32_t vce_div(int32_t value, int32_t c) {
  switch (c) {
    case 2:
      return value / 2;
    case 3:
      return value / 3;
    default:
      return value / 4;
  }
}
static inline int32_t vce_mod(int32_t value, int32_t c) { return value - vce_div(value, c) * c; }

int vce_run_batched(VceState* vce, VdcState* vdc, int64_t clocks, int32_t max_batch) {
  if (clocks <= 0) return 0;
  if (max_batch < 1) max_batch = 1;
  if (max_batch > kVceMaxBatch) max_batch = kVceMaxBatch;
  uint16_t codes[kVceMaxBatch];
  int ended = 0;
  int64_t remaining = clocks;
  while (remaining > 0) {
    const VceLineTiming& t = vce_line_timing[vce->dot_clock & 3];
    // The table row equals clocks_per_pixel; it also holds for a record never reset.
    const int32_t c = t.clocks_per_pixel;
    const int32_t e = c - vce_mod(vce->line_clock, c);
    const int32_t to_end = kLineClocks - vce->line_clock;
    const int64_t span = remaining < to_end ? remaining : to_end;
    if (e > span) {
      vce->line_clock += static_cast<int32_t>(span);
      remaining -= span;
    } else {
      int32_t n = vce_div(static_cast<int32_t>(span) - e, c) + 1;
      vce->line_clock += e;
      remaining -= e;
      while (n > 0) {
        uint16_t* out = codes;
        // A dot the VDC must step on its own (a phase change, a line event,
        // DMA) goes straight to the single-dot path.
        int32_t got = 0;
        if (vdc_bulk_dots(vdc) > 0) {
          const int32_t want = vce_plan_run(vce, n < max_batch ? n : max_batch, codes, &out);
          got = vdc_fetch_run(vdc, want, out);
        }
        if (got <= 0) {
          codes[0] = vdc_next_pixel(vdc);
          got = 1;
          vce_store_dots(vce, codes, got, t.dots_per_line);
        } else if (out == codes) {
          vce_store_dots(vce, codes, got, t.dots_per_line);
        } else if (out) {
          vce_store_direct(vce, got);
        } else {
          vce_skip_dots(vce, got, t.dots_per_line);
        }
        n -= got;
        // The clock stands on the run's last dot; the next run starts c later.
        int32_t step = c * (got - 1) + (n > 0 ? c : 0);
        vce->line_clock += step;
        remaining -= step;
      }
    }
    if (vce->line_clock >= kLineClocks) {
      vce->line_clock = 0;
      vce->pixel = 0;
      ended |= vce_line_end(vce, vdc);
    }
  }
  return ended;
}

int vce_run(VceState* vce, VdcState* vdc, int64_t clocks) {
  return vce_run_batched(vce, vdc, clocks, kVceMaxBatch);
}
