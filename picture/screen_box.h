// A rectangle of the frame, in frame columns and lines (both ends inside).
#pragma once
#include <cstdint>

struct ScreenBox {
  int32_t x0;
  int32_t first_line;
  int32_t x1;
  int32_t last_line;
};
