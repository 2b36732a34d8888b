/*
 * Fills the view state of the border crop from a frame and the output settings. The inputs are
 * written first, the per-frame update then steps the fade and the whole-playfield request, and the
 * follow step adds the HUD and aspects before moving the camera. The view state is kept across
 * frames, so values a frame does not supply have to be reset or deliberately kept.
 */
#include "frontend/prep_view.h"

#include <cstring>

#include "frontend/menufont.h"
#include "frontend/prep.h"
#include "frontend/presentation.h"
#include "game/fade_smooth.h"
#include "game/fade_snapshot.h"
#include "game/game_window_tear.h"
#include "picture/frame_snapshot.h"
#include "picture/layout.h"

namespace {

// A pixel of 3.5 clocks counts as square; 4 clocks give 4 / 3.5, a pixel aspect of about 1.14.
constexpr double kTvClocks = 3.5;
constexpr int32_t kAspectSquare = 1;
constexpr int32_t kAspectStretch = 2;

// The HUD's text is drawn in the menu font.
int hud_glyph(void*, int character, uint8_t rows[8]) { return menufont_find_glyph(character, rows); }

}  // namespace

// The scale is inverted: a min_level of 2 gives 5, a negative one gives the full 7, and 8 or more
// gives 0.
int32_t prep_fade_level(const FadeSnapshot* fade) {
  if (fade->min_level < 0) return 7;
  if (fade->min_level >= 8) return 0;
  return 7 - fade->min_level;
}

int32_t prep_brighten_steps(const FadeSnapshot* fade) {
  return fade->max_steps < 0 ? 0 : (fade->max_steps > 7 ? 7 : fade->max_steps);
}

void prep_view_inputs(ViewState* view, const PrepInput* in, const FrameSnapshot* snapshot) {
  view->detected_kind = in->program_kind == 1 || in->program_kind == 2 ? in->program_kind : 0;
  view->fade_level = prep_fade_level(&in->fade);
  view->brighten_steps = prep_brighten_steps(&in->fade);
  view->untracked = in->fade.untracked;
  // Without a captured table the one from an earlier frame stays in use, together with its valid
  // flag.
  if (in->fade.table_captured) {
    static_assert(sizeof view->fade_table == sizeof in->fade.table, "the game's fade table");
    std::memcpy(view->fade_table, in->fade.table, sizeof view->fade_table);
    view->fade_table_valid = 1;
  }
  // Both are reset before the null check, so a frame without a snapshot does not keep the previous
  // frame's windows.
  view->torn_window = 0;
  view->window_box_count = 0;
  if (!snapshot) return;
  int32_t boxes[kWindowBoxMax][4];
  int32_t torn = 0;
  const int32_t lines = snapshot->height < kFrameLines ? snapshot->height : kFrameLines;
  const int32_t n = gamewin_decide_tear(&snapshot->windows, snapshot->lines, lines, boxes, &torn);
  view->torn_window = torn;
  // Frame pixels into playfield pixels, kept only when something is left.
  for (int32_t i = 0; i < n; ++i) {
    LayoutBox b;
    // For example, the frame box 20,30 to 60,50 becomes 0,4 to 35,22: the left edge would be -3
    // and is clamped to 0.
    b.x0 = boxes[i][0] - 23 > 0 ? boxes[i][0] - 23 : 0;
    b.x1 = boxes[i][2] - 25 < 287 ? boxes[i][2] - 25 : 287;
    b.y0 = boxes[i][1] - 26 > 0 ? boxes[i][1] - 26 : 0;
    b.y1 = boxes[i][3] - 28 < 127 ? boxes[i][3] - 28 : 127;
    // A box wholly left of the playfield, say with its right edge at 10, gets x1 = -15 against x0
    // = 0 and is dropped.
    if (b.x0 <= b.x1 && b.y0 <= b.y1) view->window_boxes[view->window_box_count++] = b;
  }
}

void prep_view_update(ViewState* view, int32_t width, int32_t height, int32_t smooth_fades) {
  layout_update_view_state(view, width, height);
  view->smooth_fades = smooth_fades;
  // The fade is stepped once per call, so calling this twice for one frame would advance it twice.
  view->fade = fade_step_channel(&view->fade_channel, view->fade_target, smooth_fades != 0);
  layout_update_show_all(view);
}

void prep_view_aspects_for(int32_t clocks_per_pixel, int32_t aspect, int32_t output_width, int32_t output_height,
                           double* pixel_aspect, double* display_aspect) {
  *pixel_aspect = aspect == kAspectSquare ? 1.0 : clocks_per_pixel / kTvClocks;
  // Stretch is tested first, so it gives -1 even when the output height is 0.
  if (aspect == kAspectStretch) {
    *display_aspect = -1.0;
  } else if (output_height == 0) {
    *display_aspect = 0.0;
  } else {
    *display_aspect = static_cast<double>(output_width) / output_height;
  }
}

void prep_view_aspects(const PrepInput* in, const PresentationParams* params, double* pixel_aspect,
                       double* display_aspect) {
  prep_view_aspects_for(in->clocks_per_pixel, params->display.aspect, params->output_width, params->output_height,
                        pixel_aspect, display_aspect);
}

void prep_view_follow(ViewState* view, const PrepInput* in, const PresentationParams* params) {
  view->hud_copy = in->hud;
  view->hud_glyph = hud_glyph;
  view->hud_glyph_context = nullptr;
  view->counter_valid = 1;
  view->counter_value = in->hud_counter_gap;
  prep_view_aspects(in, params, &view->pixel_aspect, &view->display_aspect);
  // The camera step comes last because the HUD copy, counter and aspects it may need are set
  // above.
  layout_follow_camera(view, static_cast<CropMode>(params->display.crop));
}
