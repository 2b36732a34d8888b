// The HUD canvas and the HUD passes called by the composition.
#include "picture/hud_canvas.h"
#include "picture/view_layout.h"

void layout_plot(const HudCanvas* c, int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= c->width || y >= c->height) return;
  if (c->brightness) {
    const uint8_t* t = c->brightness;
    colour = (colour & 0xFF000000u) | static_cast<uint32_t>(t[(colour >> 16) & 0xFF]) << 16 |
             static_cast<uint32_t>(t[(colour >> 8) & 0xFF]) << 8 | t[colour & 0xFF];
  }
  const int64_t stride = c->stride ? c->stride : static_cast<int64_t>(c->width) * c->scale;
  uint32_t* p = c->pixels + (static_cast<int64_t>(c->scale) * y + c->row_offset) * stride +
                static_cast<int64_t>(c->scale) * x;
  for (int32_t r = 0; r < c->scale; ++r, p += stride) {
    for (int32_t k = 0; k < c->scale; ++k) p[k] = colour;
  }
}

void layout_relayout_hud(const uint32_t* source, int32_t source_width, int32_t source_scale, const ViewLayout* layout,
                         uint32_t* out, int32_t out_scale) {
  (void)source;
  (void)source_width;
  (void)source_scale;
  (void)layout;
  (void)out;
  (void)out_scale;
}

void layout_mark_original_hud(const ViewLayout* layout, uint32_t* out, int32_t out_scale) {
  (void)layout;
  (void)out;
  (void)out_scale;
}
