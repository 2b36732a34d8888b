/*
 * Finds which pixels show equipment art by drawing the frame twice, with and without the art, and
 * comparing the two pictures.
 */
#include "frontend/prep_equipment.h"

#include <cstring>

#include "game/equipment_cache.h"
#include "picture/frame_snapshot.h"
#include "picture/render.h"

int32_t prep_visual_equipment(RenderContext* ctx, EquipmentCache* cache, FrameSnapshot* s, uint32_t* working,
                              uint32_t* scratch) {
  if (s->width < 1 || s->height < 1 || s->width > kFrameMaxWidth || s->height > kFrameLines) return 0;
  const size_t pixels = static_cast<size_t>(s->width) * static_cast<size_t>(s->height);
  if (ctx->out == nullptr || pixels > static_cast<size_t>(ctx->out_width) * static_cast<size_t>(ctx->out_height)) {
    return 0;
  }
  // The counter is read before and after the first drawing; if it has not moved, no art was used
  // and the second drawing is skipped.
  const uint32_t given = cache->cells_given;
  EquipmentCache* const before = ctx->equipment;
  ctx->equipment = cache;
  render_as_captured(ctx, s, ctx->out);
  // The previous cache goes back before the second drawing, which must not use this one.
  ctx->equipment = before;
  // The second drawing overwrites ctx->out, so the first is kept in scratch.
  std::memcpy(scratch, ctx->out, pixels * sizeof(uint32_t));
  int32_t written = 0;
  if (cache->cells_given != given) {
    // Without the art the drawing is the console's own picture: where the
    // two differ, the art shows.
    render_as_captured(ctx, s, ctx->out);
    for (size_t p = 0; p < pixels; ++p) {
      if (scratch[p] == ctx->out[p]) continue;
      s->image[p] = scratch[p];
      working[p] = scratch[p];
      ++written;
    }
  }
  // This runs after the art went into s->image, so art pixels do not count as differences.
  s->redraw_identical = std::memcmp(scratch, s->image, pixels * sizeof(uint32_t)) == 0 ? 1 : 0;
  s->redraw_compared = 1;
  return written;
}
