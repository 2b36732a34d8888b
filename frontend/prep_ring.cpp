/*
 * Feeds the sprite ring with one frame and hands its results on: image pointers to the view state,
 * masks to the motion tracker. The step reads the boxes stored in prep->view, so the view state
 * has to be updated first. The images live in the frame slot, while the ring itself persists in
 * PrepState between frames.
 */
#include "frontend/prep_ring.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "frontend/prep.h"
#include "frontend/prep_view.h"
#include "picture/layout.h"
#include "picture/render.h"

namespace {

// The tracker applies no ring masks until a boxed frame hands it some.
void clear_tracker_masks(MotionTracker* t) {
  t->ring_masks = nullptr;
  t->ring_mask_count = 0;
  t->ring_frame = -1;
}

// The snapshot's background alone, every pixel opaque: the colours the
// ring puts where sprites covered the windows.
void background_render(RenderContext* ctx, FrameSnapshot* snapshot, uint32_t* out) {
  // The context is shared with later drawings, so its mode is put back after this one.
  const int32_t mode = ctx->mode;
  ctx->mode = kRenderBackgroundOnly;
  render_as_captured(ctx, snapshot, out);
  ctx->mode = mode;
  const size_t pixels = static_cast<size_t>(snapshot->width) * static_cast<size_t>(snapshot->height);
  for (size_t i = 0; i < pixels; ++i) out[i] |= 0xFF000000u;
}

}  // namespace

bool prep_ring_wanted(const PrepInput* in, const PresentationParams* params, bool fixes) {
  if (!fixes) return false;
  double pixel_aspect = 0;
  double display_aspect = 0;
  prep_view_aspects(in, params, &pixel_aspect, &display_aspect);
  return layout_fill_squeezes_hud(static_cast<CropMode>(params->display.crop), pixel_aspect, display_aspect) != 0;
}

void prep_ring_step(PrepState* prep, FrameSlot* s, bool wanted, EquipmentCache* equipment) {
  SpriteRing* ring = &prep->ring;
  if (!wanted) {
    ring_clear(ring);
    clear_tracker_masks(&prep->tracker);
    return;
  }
  const uint64_t start = SDL_GetTicksNS();
  FrameSnapshot* snapshot = &s->snapshot;
  ViewState* view = &prep->view;
  ScreenBox boxes[kLayoutBoxMax];
  // The stored count is clamped to 0..kLayoutBoxMax, which keeps the loop inside both box arrays.
  const int32_t n = view->box_count < 0 ? 0 : (view->box_count > kLayoutBoxMax ? kLayoutBoxMax : view->box_count);
  for (int32_t i = 0; i < n; ++i) {
    const LayoutBox& b = view->boxes[i];
    boxes[i] = ScreenBox{b.x0 + kPlayfieldX, b.y0 + kPlayfieldY, b.x1 + kPlayfieldX, b.y1 + kPlayfieldY};
  }
  // All lines start unmarked and stay so when the snapshot has no object state to take a camera
  // from.
  uint8_t camera_lines[kFrameLines] = {};
  const ObjectFrameState& objects = snapshot->objects;
  if (objects.mode != kObjectStateNone) {
    motion_mark_camera_lines(snapshot, objects.camera_x, objects.camera_y, camera_lines);
  }
  if (n > 0) background_render(&ring->ctx, snapshot, s->ring_render);
  // ring_render is passed twice, as the background picture to read and as the image to write. With
  // no boxes it has not been drawn for this frame.
  const int32_t result = ring_redraw(ring, snapshot, n, boxes, equipment, s->ring_background, s->ring_sprites,
                                     s->ring_render, s->ring_render, camera_lines);
  if (result == kRingStored) {
    clear_tracker_masks(&prep->tracker);
  } else {
    view->ring_background = result == kRingImagesWithBg ? s->ring_background : nullptr;
    view->ring_sprites = s->ring_sprites;
    view->ring_windows = s->ring_render;
    // The tracker is given the ring's own masks, and ring_frame ties them to this snapshot's frame
    // number.
    prep->tracker.ring_masks = ring->masks;
    prep->tracker.ring_mask_count = ring->mask_count;
    prep->tracker.ring_frame = snapshot->frame;
  }
  timing_stat_add(&prep->ring_time, SDL_GetTicksNS() - start);
}
