// A game window's screen box in camera-relative pixels, x1 and y1 exclusive.
#pragma once
#include <cstdint>

struct WindowBox {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
};
