// Where the renderer takes the background columns that the captured frame
// did not show, while smooth motion moves the camera lines.
#pragma once
#include <cstdint>

struct EdgeColumnSource {
  const uint8_t* line_flags;  // per line, 1 = the line scrolls with the camera
  int32_t first_column;       // 24
  int32_t end_column;         // 312
  const uint16_t* previous_vram;  // or null
  int32_t previous_x;             // the previous frame's BG x at frame column 24
};
