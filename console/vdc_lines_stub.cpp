// Stand-ins for the VDC line output until the real one is merged: every
// display dot shows the line buffer (colour 0 as the common background, the
// border past its end), the background-off fill is $100, no sprites are
// chosen and no frame log is kept. Delete this file when vdc_lines.cpp lands.
#include "console/vce.h"
#include "console/vdc.h"

uint16_t vdc_output_pixel(VdcState* vdc) {
  if (vdc->line_active && vdc->horizontal_phase == kVdcHdisplay) {
    uint16_t code = kBorderPixel;
    if (vdc->burst) {
      code = kBlackPixel;
    } else if (vdc->output_index < kLineBufferSize) {
      code = vdc->line_buffer[vdc->output_index];
      if ((code & 0x0F) == 0) code = 0;
    }
    vdc->output_index++;
    return code;
  }
  return vdc->burst ? kBlackPixel : kBorderPixel;
}

int32_t vdc_fetch_pixels(VdcState* vdc, int32_t n, uint16_t* out) {
  int32_t bulk = vdc_bulk_dots(vdc);
  int32_t k = n < bulk ? n : bulk;
  if (k <= 0) return 0;
  for (int32_t i = 0; i < k; ++i) out[i] = vdc_output_pixel(vdc);
  vdc->line_dots += k;
  vdc->horizontal_count -= k;
  if (vdc->event_countdown > 0) vdc->event_countdown -= k;
  return k;
}

void vdc_eval_sprites(VdcState* vdc) { vdc->sprite_count = 0; }

void vdc_record_line(VdcState* vdc) {
  int32_t w = vdc->hdw * 8 + 8;
  if (w > kLineBufferSize) w = kLineBufferSize;
  if ((vdc->cr_latched & 0x80) == 0) {
    for (int32_t i = 0; i < w; ++i) vdc->line_buffer[i] = kBorderPixel;
  }
}

void vdc_fetch_background(VdcState*, int32_t) {}
void vdc_fetch_sprite_line(VdcState*, int32_t) {}
void vdc_log_write(VdcState*, uint16_t, uint16_t) {}
void vdc_frame_log_publish(VdcState*) {}
