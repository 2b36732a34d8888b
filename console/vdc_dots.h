// The VDC's dot output in runs, inline so that the VCE's run loop holds it
// without a call per run.
#pragma once
#include <cstdint>
#include <cstring>

#include "console/vdc.h"

// A code with colour 0 shows the common background colour, whatever palette.
inline uint16_t vdc_shown_code(uint16_t code) { return (code & 0x0F) ? code : 0; }

// vdc_shown_code over n codes, four at a time in one 64-bit word: a lane is
// kept when its colour bits are not all zero. No lane carries into the next,
// so the result does not depend on the byte order.
inline void vdc_shown_codes(const uint16_t* in, uint16_t* out, int32_t n) {
  constexpr uint64_t kColourBits = 0x000F000F000F000Full;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t v;
    std::memcpy(&v, in + i, sizeof v);
    const uint64_t coloured = ((v & kColourBits) + kColourBits) >> 4 & 0x0001000100010001ull;
    v &= coloured * 0xFFFFu;
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i < n; ++i) out[i] = vdc_shown_code(in[i]);
}

// n copies of one code, four at a time.
inline void vdc_fill_codes(uint16_t* out, uint16_t code, int32_t n) {
  const uint64_t four = code * 0x0001000100010001ull;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(out + i, &four, sizeof four);
  for (; i < n; ++i) out[i] = code;
}

// vdc_fetch_pixels; with out null the dots are only counted (the VCE stores
// none of them).
inline int32_t vdc_fetch_run(VdcState* vdc, int32_t n, uint16_t* out) {
  const int32_t bulk = vdc_bulk_dots(vdc);
  const int32_t k = n < bulk ? n : bulk;
  if (k <= 0) return 0;
  // No phase change falls inside the run, so one rule covers all k dots.
  if (!out) {
    if (vdc->line_active && vdc->horizontal_phase == kVdcHdisplay) vdc->output_index += k;
  } else if (vdc->line_active && vdc->horizontal_phase == kVdcHdisplay && !vdc->burst) {
    const int32_t idx = vdc->output_index;
    int32_t i = 0;
    if (idx >= 0 && idx < kLineBufferSize) {
      i = k < kLineBufferSize - idx ? k : kLineBufferSize - idx;
      vdc_shown_codes(vdc->line_buffer + idx, out, i);
    }
    vdc_fill_codes(out + i, kBorderPixel, k - i);
    vdc->output_index += k;
  } else {
    vdc_fill_codes(out, vdc->burst ? kBlackPixel : kBorderPixel, k);
    if (vdc->line_active && vdc->horizontal_phase == kVdcHdisplay) vdc->output_index += k;
  }
  vdc->line_dots += k;
  vdc->horizontal_count -= k;
  if (vdc->event_countdown > 0) vdc->event_countdown -= k;
  return k;
}
