// The logo's glow prepared for one box size: the tinted logo and the three
// masks stay until the size changes; only the composite runs per tick.
#pragma once
#include <cstdint>

struct LogoGlow {
  int logo_width;
  int logo_rows;
  int padding;
  int width;   // logo_width + 2 x padding
  int height;  // logo_rows + 2 x padding
  uint32_t* colour;  // the tinted logo placed at (padding, padding); width x height
  uint8_t* outline;
  uint8_t* shadow;
  uint8_t* glow;
  uint32_t* output;
};

// Frees the buffers and zeroes the record.
void launcher_free_logo_glow(LogoGlow* glow);
