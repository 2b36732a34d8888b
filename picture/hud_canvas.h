// A drawing target for the HUD below a cropped view: canvas pixels of scale
// x scale output pixels, with an optional brightness table.
#pragma once
#include <cstdint>

struct HudCapture;
struct ViewLayout;

struct HudCanvas {
  uint32_t* pixels;  // ARGB
  int32_t width;     // canvas pixels
  int32_t height;
  int32_t scale;         // output pixels per canvas pixel
  int32_t source_scale;  // of the console picture being read
  const uint8_t* brightness;  // 256 entries, or null
  int32_t stride;      // output pixels per row; 0: width x scale
  int32_t row_offset;  // output rows before the canvas's first row
  const HudCapture* hud;
};

// One canvas pixel in colour (its R, G and B through the brightness table
// when there is one); ignored outside the canvas.
void layout_plot(const HudCanvas* canvas, int32_t x, int32_t y, uint32_t colour);

// The HUD's elements redrawn below a cropped view from the layout's HUD
// capture. The re-layout of the elements is not in this tree yet: the band
// keeps its background alone, as for a frame without a valid capture.
void layout_relayout_hud(const uint32_t* source, int32_t source_width, int32_t source_scale, const ViewLayout* layout,
                         uint32_t* out, int32_t out_scale);

// The Original mode's marks under the HUD's gauge runs, from the layout's
// capture. Not in this tree yet: nothing is marked.
void layout_mark_original_hud(const ViewLayout* layout, uint32_t* out, int32_t out_scale);
