// Everything the launcher shows, drawn in software into 0xAARRGGBB buffers.
#pragma once
#include <cstdint>

#include "launch/launcher_state.h"
#include "launch/logo_glow.h"

struct ContentBox {
  int x, y, w, h;
};

// Pictures (launcher_picture.cpp).
int launcher_load_jpeg(const char* path, uint32_t** out_pixels, int* out_width, int* out_height);
int launcher_find_content_box(const uint32_t* pixels, int width, int height, ContentBox* box);
void launcher_downscale_box(const uint32_t* source, int stride, ContentBox box, uint32_t* destination,
                            int width, int height);
void launcher_dither_thumbnail(uint32_t* pixels, int grey);
int launcher_make_thumbnail(LauncherState* state, int index, const uint32_t* pixels, int width, int height);

// The night scene (launcher_backdrop.cpp).
void launcher_draw_backdrop(LauncherState* state);
struct LauncherRandom {
  uint32_t state;
};
double launcher_random_next(LauncherRandom* random);
void launcher_draw_rough_edge(uint32_t* image, LauncherRandom* random, int base, double amplitude,
                              uint32_t colour, int column_width);

// The canvas (launcher_canvas.cpp).
void launcher_draw_canvas(const LauncherState* state, uint32_t* pixels);
void launcher_draw_info_box(uint32_t* pixels);

// Text layers (launcher_text.cpp). Mode 0: banner, title or message; mode 1:
// the help line.
void launcher_draw_text(const LauncherState* state, uint32_t* pixels, int width, int height, int mode);
void launcher_draw_shadow_text(uint32_t* pixels, int width, int height, const char* text, int length,
                               int x, int y, uint32_t colour, const uint32_t* row_colours);
void launcher_glow_banner(uint32_t* pixels, int width, int height, int banner_x, int banner_y,
                          int32_t tick);

// The logo glow (launcher_glow.cpp).
uint32_t* launcher_tint_logo(const LauncherState* state, int width, int* out_rows);
void launcher_dilate_max(uint8_t* mask, uint8_t* temp, int width, int height, int radius);
void launcher_box_blur3(uint8_t* mask, uint8_t* temp, int width, int height, int radius);
int launcher_make_logo_glow(LogoGlow* glow, const LauncherState* state, int width, int box_height);
const uint32_t* launcher_animate_logo_glow(LogoGlow* glow, int32_t tick);

// Shared by the drawing files.
constexpr uint32_t kLauncherNavy = 0xFF000024u;
constexpr uint32_t kLauncherYellow = 0xFFFFDA48u;
constexpr uint8_t kDitherMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr uint8_t kLevelTable[8] = {0x00, 0x24, 0x48, 0x6D, 0x91, 0xB6, 0xDA, 0xFF};
// The shine sweep's position for a tick, shared by the banner and the logo.
double launcher_sweep_position(int32_t tick);
// Moves a pixel's red and green towards 255 and blue towards 240 by e (0..1).
uint32_t launcher_brighten(uint32_t pixel, double e);
// Fills a rectangle, clipped to the image.
void launcher_fill_rect(uint32_t* pixels, int width, int height, int x, int y, int w, int h, uint32_t colour);
