// GPU smooth motion on the window thread: the textures of a frame's layers
// (picture/gpu_motion_layers.h) uploaded once, then for every displayed image
// textured rectangles at the display time's offsets, at integer factors
// (a, b), into the assembled image; overlays on it and the crop layout from
// it. SDL's 2D renderer with a custom erase blend: a renderer that refuses
// the blend (the software one) leaves the path unusable and the CPU path
// draws instead.
#pragma once
#include <cstdint>

#include <SDL3/SDL_render.h>

#include "game/overlay_list.h"
#include "picture/frame_snapshot.h"
#include "picture/gpu_motion_layers.h"
#include "picture/motion_params.h"

struct EnhancementState;
struct ViewLayout;

struct GpuMotion {
  SDL_Renderer* renderer;
  int32_t usable;
  SDL_BlendMode erase_blend;
  // Colour stays; the destination's alpha is multiplied by the source's:
  // keeps a layer only under the source's opaque pixels.
  SDL_BlendMode keep_blend;
  SDL_Texture* frame;
  SDL_Texture* strips;
  SDL_Texture* cells;
  SDL_Texture* layers[4];
  SDL_Texture* assembled;
  SDL_Texture* laid_out;
  SDL_Texture* masks;
  SDL_Texture* overlays;
  int32_t layer_width, layer_height;
  int32_t assembled_width, assembled_height;
  int32_t laid_out_width, laid_out_height;
  GpuMotionHeader uploaded;  // frame -1 until the first upload
  int32_t uploads;
  int32_t assembled_images;
  int32_t refused;
  // The display time's parameters, computed by the window loop before it
  // assembles (motion_compute_params on the slot's tracker).
  MotionParams params;
  // The display time's overlay positions (console pixels), set by the
  // window loop with the parameters.
  double overlay_x[kOverlayMax];
  double overlay_y[kOverlayMax];
};

// Zeroes the record and makes the streaming textures; returns usable: 1 when
// all four exist, the cell and mask textures take the erase blend and the
// strip texture the keep blend. When not usable nothing of it is left.
int32_t motion_gpu_create(GpuMotion* g, SDL_Renderer* r);

// Every texture of the record destroyed and the record zeroed.
void motion_gpu_destroy(GpuMotion* g);

// The layers of a newly shown slot into the textures (only when built); the
// header is kept either way.
void motion_gpu_upload(GpuMotion* g, const GpuMotionLayers* L);

// The image of g->params at factors a, b into the assembled texture
// ((a width) x (b height)); 1 when it holds it. Refused (and counted)
// unless usable, the uploaded layers are built and belong to s's frame,
// a > 0 and b > 0, and the targets can be had.
int32_t motion_gpu_assemble(GpuMotion* g, const FrameSnapshot* s, int32_t a, int32_t b);

// Layer k (0 every sprite, 1 those in front, 2 window sprites, 3 window
// sprites in front) at factors a, b, with the occlusion masks in use.
void motion_gpu_draw_sprite_layer(GpuMotion* g, int32_t k, int32_t a, int32_t b);

// A piece's background from strip plane `plane` into dst, at the display
// time's offsets of its first line (clamped to 16 pixels each way).
void motion_gpu_draw_bg_run(GpuMotion* g, const GpuPiece* piece, int32_t plane, int32_t a, int32_t b,
                            const SDL_FRect* dst);

// The overlay list at g->overlay_x/y onto the assembled texture, clipped to
// the playfield; popups drawn at output scale shrink to 3/4. Nothing without
// overlays or an assembled image; the overlay atlas is made on first use.
void motion_gpu_draw_overlays(GpuMotion* g, const EnhancementState* e, int32_t a, int32_t b);

// The layout's rectangles of the assembled image at a, b into the laid-out
// texture, with `top` (its region top_scale times the layout's size) blended
// over the whole; the texture, or null.
SDL_Texture* motion_gpu_apply_layout(GpuMotion* g, const ViewLayout* v, SDL_Texture* top, int32_t top_scale,
                                     int32_t a, int32_t b);
