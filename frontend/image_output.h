// Image output: one presented window image from a prepared one. The image is
// uploaded, scaled into its rectangle, optionally dumped to a BMP file and
// presented at the time the pacing plan chose.
#pragma once
#include <cstdint>

#include "frontend/display_settings.h"
#include "frontend/pacing.h"
#include "frontend/timing_stat.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct EnhancementState;
struct ViewLayout;
struct ViewState;
struct WindowState;

constexpr int kUploadWidth = 2048;
constexpr int kUploadHeight = 968;
constexpr int kDumpKeepMax = 4096;
constexpr uint64_t kDumpKeepBytes = 0x60000000;  // 1.5 GiB
constexpr int kOutputHistogramBuckets = 16;
constexpr int kDumpPathSize = 1100;
constexpr int kDeadlineBuckets = 16;
constexpr int kAdvancedBuckets = 5;
constexpr int kMotionScale = 4;  // the CPU smooth-motion image is drawn at 4x

struct OutputRect {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
};

struct ScreenDump {
  SDL_Surface* surface;
  char* path;
};

// Called after each timed present with the present's start and end and the
// drawing time (the pacing clock's estimates and the vertical-blank estimate
// follow them).
using OutputPresentHook = void (*)(void* ctx, uint64_t present_start, uint64_t present_end, double drawing_ns,
                                   int new_frame);

struct ImageOutput {
  // Set by the window loop for the image being drawn.
  int32_t timed_request;         // present at planned_present_ns and count it
  uint64_t planned_present_ns;   // the pacing clock's planned present time
  uint64_t draw_start_ns;        // when this image's drawing began
  int32_t new_frame;             // the image carries a new console frame
  OutputPresentHook present_hook;
  void* present_ctx;
  int32_t frame_timing;  // --frame-timing: mark the GPU timing measurement

  // --screen-dump FIRST COUNT DIR (folder null: off).
  const char* dump_folder;
  int32_t dump_first;
  int32_t dump_count;
  int32_t dump_counter;       // the published counter of the frame drawn, set by the window loop
  int32_t dump_menu;          // the options menu is over the image
  int32_t dump_last_counter;  // -1 before the first dump
  int32_t dump_repeat;
  ScreenDump* kept;  // kDumpKeepMax entries, allocated on first use
  int32_t kept_count;
  uint64_t kept_bytes;
  int32_t dump_failures;

  // Drawing statistics for the timing reports.
  int64_t timed_presents;
  uint64_t draw_sum_ns;
  uint64_t draw_max_ns;
  int64_t draw_over_3ms;
  int64_t draw_histogram[kOutputHistogramBuckets];     // ms, images with a new console frame
  int64_t present_histogram[kOutputHistogramBuckets];  // ms the present call itself took
  // Counted by the window loop for the same reports.
  TimingStat upload;                              // new frame on the window (texture upload)
  int64_t deadline_histogram[kDeadlineBuckets];   // ms from needing a newer frame to the deadline
  int64_t advanced_histogram[kAdvancedBuckets];   // periods the plan advanced
  PacingHistogram on_screen;                      // each new frame after the first 120
  int64_t cropped_images;     // new frames drawn from a slot's layout
  int64_t cropped_with_menu;  // of those, with the options menu open
};

// A fresh record: no dumps, nothing timed.
void output_init(ImageOutput* out, const char* dump_folder, int32_t dump_first, int32_t dump_count);

// The image rectangle in a win_w x win_h window for a src_w x src_h image
// and the integer pre-scale factors, by the aspect and integer-scale choices.
void output_rect(int win_w, int win_h, int src_w, int src_h, int clocks_per_pixel, const DisplaySettings* settings,
                 OutputRect* rect, int* fx, int* fy);

// The options menu's box over an image rectangle in a window of height
// win_h: menu_lines lines of an image out_h lines high, kept inside a margin
// of win_h / 20 and shrunk (centred) when taller than the room left.
OutputRect output_menu_box(const OutputRect* image, int win_h, int out_h, int menu_lines);

// Uploads width x height pixels at the texture's origin with the right
// column and the bottom row repeated once (where the upload buffer has room),
// so that filtering at the edges reads the image's own colours. -1 (nothing
// uploaded) for an image outside 1..2048 x 1..968.
int output_copy_rows(SDL_Texture* texture, const uint32_t* pixels, int width, int height);

// Draws and presents one image. When fy >= 1 the texture holds the image of
// out_w x out_h enlarged by the integer factors fx, fy (GPU smooth motion);
// otherwise it holds the image at fx times out_w x out_h. menu_texture (or
// null) is the options menu canvas, out_w wide and menu_lines lines high,
// laid over the image. Below a cropped layout's image the window gets the
// HUD background colour. Then the dump and the present.
void output_draw_image(ImageOutput* out, WindowState* window, SDL_Texture* texture, int out_w, int out_h, int fx,
                       int fy, int clocks_per_pixel, SDL_Texture* menu_texture, int menu_lines,
                       const ViewLayout* layout);

// Presents: at once, or, when the window loop asked for a timed present, at
// the planned time with the drawing statistics counted.
void output_present(ImageOutput* out, SDL_Renderer* renderer);

// --screen-dump: the window image of a published frame in [FIRST,
// FIRST+COUNT) is read back and kept (or written at once past the memory
// budget) as "%s/%c%06ld_%ld.bmp".
void output_capture_dump(ImageOutput* out, SDL_Renderer* renderer);

// Writes one read-back image as BMP; a failed write is reported. 0 or -1.
int output_write_dump(SDL_Surface* surface, const char* path);

// Shutdown: every kept dump is written and freed. Returns the failures.
int output_save_dumps(ImageOutput* out);

// The layout of a width x height frame shown through view with crop and
// the HUD background, its fade taken from the view; returns the scale it is
// composed at (1, 2 or 4), 0 when no layout applies.
int output_build_layout(const ViewState* view, int crop, int hud_background, int width, int height,
                        ViewLayout* layout);

// Composes a layout from pixels (width console pixels wide, at source_scale)
// into output at scale and fades it: a cropped view's HUD band, or an
// uncropped layout outside its playfield. From a 1x frame composed at 4x,
// the squeezed popups of enhancements are blended in before the fade.
void output_compose_layout(const uint32_t* pixels, int width, int source_scale, const ViewLayout* layout,
                           uint32_t* output, int scale, const EnhancementState* enhancements = nullptr,
                           const double* pos_x = nullptr, const double* pos_y = nullptr);

// A slot's assembled (cropped) image of a width x height frame and its
// layout, composed and faded by the view state; returns the composition
// scale (1, 2 or 4), 0 when assemble is clear or no layout applies. At
// scale 4 the popups the preparation left out while the HUD is squeezed
// are blended in (at their own positions when pos_x/pos_y are null).
int output_assemble_image(const uint32_t* pixels, int width, int height, const ViewState* view, int crop,
                          int hud_background, int assemble, uint32_t* output, ViewLayout* layout,
                          const EnhancementState* enhancements = nullptr, const double* pos_x = nullptr,
                          const double* pos_y = nullptr);

// The CPU smooth-motion image of a width x height frame (at 4x): with
// assemble set and a layout, composed and faded at 4x into output with its
// layout, returning 4; otherwise faded in place outside the playfield by the
// view's fade, returning 0.
int output_motion_image(uint32_t* image, int width, int height, const ViewState* view, int crop,
                        int hud_background, int assemble, uint32_t* output, ViewLayout* layout);

// The one record of the window thread.
ImageOutput* image_output();
