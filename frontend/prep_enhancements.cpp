/*
 * Carries the enemy HP bars and reward popups through the preparation of one frame. The update
 * comes first and works on the frame's snapshot; the blend then draws the overlays held in the
 * same EnhancementState into the working image. That state persists across frames, so a frame that
 * does not qualify clears it instead of leaving old overlays behind.
 */
#include "frontend/prep_enhancements.h"

#include "frontend/prep.h"
#include "frontend/prep_view.h"
#include "game/enh.h"
#include "picture/enh_update.h"
#include "picture/layout.h"

namespace {
constexpr int32_t kPlayfieldKind = 1;
}

void prep_enh_update(EnhancementState* e, FrameSnapshot* snapshot, const PrepInput* in,
                     const PresentationParams* params, bool fixes) {
  const int32_t bars = params->display.enemy_hp_bars;
  const int32_t popups = params->display.reward_popups;
  if ((bars != 0 || popups != 0) && fixes && in->program_kind == kPlayfieldKind) {
    e->hp_bars = bars;
    e->popup_mode = popups;
    enh_update(e, snapshot);
  } else {
    enh_clear(e, bars, popups);
  }
}

void prep_enh_blend(EnhancementState* e, const PrepInput* in, const PresentationParams* params, uint32_t* image,
                    int32_t width, int32_t height) {
  double pixel_aspect = 1.0, display_aspect = 0.0;
  prep_view_aspects(in, params, &pixel_aspect, &display_aspect);
  // Squeezed popups are drawn only where the assembled image is composed
  // at 4x: a frame too small for a layout, or no texture for it, keeps
  // them here.
  e->popups_squeezed =
      in->program_kind == kPlayfieldKind && params->has_assembled_texture && width >= kLayoutMinFrameWidth &&
      height >= kLayoutMinFrameHeight &&
      layout_fill_squeezes_hud(static_cast<CropMode>(params->display.crop), pixel_aspect, display_aspect);
  // The popups_squeezed flag is set before this return, so it is current for this frame even when
  // there is no overlay to draw.
  if (e->overlays.count <= 0) return;
  const int32_t clip[4] = {0, 0, width, height};
  enh_blend_overlays(e, nullptr, nullptr, image, width, 1, 0, 0, clip,
                     e->popups_squeezed ? kOverlayMaskBars : kOverlayMaskAll);
}
