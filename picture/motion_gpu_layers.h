// The preparing side of GPU smooth motion: one frame decomposed into the
// textures' pixels (gpu_motion_layers.h) once per prepared frame, so that the
// window thread only draws rectangles for every displayed image.
#pragma once
#include <cstdint>

#include "picture/frame_snapshot.h"
#include "picture/gpu_motion_layers.h"
#include "picture/motion_tracker.h"
#include "picture/render_context.h"

// What motion_gpu_limit_line_sprites gives each SAT entry.
constexpr uint8_t kGpuSpriteShown = 0;
constexpr uint8_t kGpuSpriteBeyondLimit = 1;
constexpr uint8_t kGpuSpriteFirstHalf = 2;  // only its first 16 pixels

// Builds the layers of s (header.built 1 on success). Does nothing unless
// enabled and 0 < width <= 512, 0 < height <= 242. With parameters that are
// not valid the layers hold the frame alone and are still built; lines with
// different starts or sprite-line offsets, more than 32 runs, 96 pieces or
// 1,024 strip rows leave them unbuilt. ctx lends its window grid and its
// equipment cache; t is only read (its parameters are computed on a copy).
void motion_gpu_build_layers(GpuMotionLayers* L, bool enabled, const MotionTracker* t, RenderContext* ctx,
                             const FrameSnapshot* s, bool window_mask);

// One displayed row of a sprite (0 = its top row as shown) decoded from
// vram: out[p] is pixel p from the left, 0x100 | palette << 4 | colour, or 0
// where transparent; flips and two-plane mode applied, pattern addresses in
// 16-bit arithmetic as the VDC forms them (past VRAM reads 0). Returns the
// width (16 or 32); out holds 32.
int32_t motion_gpu_decode_sprite_row(const uint16_t* vram, const uint16_t* sat_entry, int32_t row, bool two_plane,
                                     uint16_t out[32]);

// The 16-cell limit of one sprite line, over SAT entries 0..63: each entry
// gets kGpuSpriteShown, kGpuSpriteBeyondLimit (arriving with 16 cells taken,
// and every covering entry after the first cut) or kGpuSpriteFirstHalf (a
// 32-wide entry whose second half would be the 17th cell). Entries that do
// not cover the line get kGpuSpriteShown.
void motion_gpu_limit_line_sprites(const uint16_t* sat, int32_t sprite_line, uint8_t out[64]);

// Row r (relative to the run's first line, -17 .. lines + 16) of run `run`'s
// background strip into its three planes, from vram and the window grid
// (or null). Camera lines take the pixels outside frame columns 24..311
// from render_window_bg_pixel when the tracker has an edge-column source.
void motion_gpu_build_bg_strip(GpuMotionLayers* L, const FrameSnapshot* s, const MotionTracker* t,
                               const uint16_t* vram, const uint8_t* grid, int32_t run, int32_t r);
