// The preparation's visual-equipment step: the captured frame drawn again
// with the hero's equipment art, the art's pixels written into the frame.
#pragma once
#include <cstdint>

struct EquipmentCache;
struct FrameSnapshot;
struct RenderContext;

// Draws s as captured with the cache's art and sets s's redraw flags (the
// drawing against s->image). When the cache handed out cells, draws s again
// without the art and writes the pixels that differ into s->image and
// `working` (both width x height). `scratch` holds one picture. Returns the
// pixels written; 0 also when the context's buffer cannot hold the frame.
int32_t prep_visual_equipment(RenderContext* ctx, EquipmentCache* cache, FrameSnapshot* s, uint32_t* working,
                              uint32_t* scratch);
