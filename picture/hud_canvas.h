// A drawing target for the HUD below a cropped view: canvas pixels of scale
// x scale output pixels, with an optional brightness table.
#pragma once
#include <cstdint>

#include "picture/hud_glyph.h"

struct HudCapture;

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
  HudGlyphFn glyph;  // the text's glyphs; null: no text
  void* glyph_context;
};

// One canvas pixel in colour (its R, G and B through the brightness table
// when there is one); ignored outside the canvas.
void layout_plot(const HudCanvas* canvas, int32_t x, int32_t y, uint32_t colour);
