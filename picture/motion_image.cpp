/*
 * Turns a display fraction between two console frames into offsets, and those into a picture at
 * 4x. motion_compute_params works in frame pixels, measuring camera, lines and sprites against the
 * current frame, and ends by having masks chosen for the same fraction. motion_render_image rounds
 * the results to quarter pixels, each one output pixel, lends masks, hidden sprites and edge
 * columns to the context for a single render_frame call, then restores the context's own. A frame
 * whose redraw was not identical skips all this and is only enlarged.
 */
#include "picture/motion_image.h"

#include <cmath>
#include <cstring>

#include "picture/motion_masks.h"
#include "picture/render.h"

int32_t motion_compute_params(MotionTracker* t, const FrameSnapshot* s, double f, MotionParams* out) {
  std::memset(out, 0, sizeof *out);
  const double a = f < 0 ? 0 : (f > 1 ? 1 : f);
  out->valid = s->redraw_identical == 1 ? 1 : 0;
  if (!out->valid) return 0;
  // d is the share of the motion still to come, so positions are worked backwards from the current
  // frame: fraction 0.25 gives d = 0.75. Without interpolation d is 0 and the current positions
  // stand.
  const double d = t->interpolate ? 1.0 - a : 0.0;
  const TrackerBlock& cur = t->current;
  const TrackerBlock& prev = t->previous;
  if (t->camera_found) {
    out->camera_found = 1;
    const double cx = t->walk_smoothing ? cur.cam_fx : cur.acc_x;
    const double cy = t->walk_smoothing ? cur.cam_fy : cur.acc_y;
    const double px = t->walk_smoothing ? prev.cam_fx : prev.acc_x;
    const double py = t->walk_smoothing ? prev.cam_fy : prev.acc_y;
    // The offset is taken against acc_x even when the smoothed path supplies the position. With
    // acc_x 100, a previous 96 and d 0.75 the camera stands at 97, so cam_dx is -3.
    out->cam_dx = (cx - (cx - px) * d) - cur.acc_x;
    out->cam_dy = (cy - (cy - py) * d) - cur.acc_y;
  }
  const int32_t height = s->height < kFrameLines ? s->height : kFrameLines;
  for (int32_t l = 0; l < height; ++l) {
    // With a camera, lines that are not camera lines keep the zero offset from the memset and stay
    // at their captured scroll.
    if (!t->camera_found) {
      out->line_dx[l] = -t->run_dx[l] * d;
      out->line_dy[l] = -t->run_dy[l] * d;
    } else if (t->camera_lines[l]) {
      out->line_dx[l] = out->cam_dx;
      out->line_dy[l] = out->cam_dy;
    }
    out->line_camera[l] = t->camera_found && t->camera_lines[l] ? 1 : 0;
    // A BAT 32 cells high repeats after 256 rows anyway; camera lines wrap at 256 whatever the
    // BAT's height.
    out->line_wrap_256[l] = kBatHeightCells[(s->lines[l].mwr >> 4) & 7] == 32 || out->line_camera[l] ? 1 : 0;
  }
  const ObjectSnapshot& o = s->objects.snapshot;
  for (int32_t i = 0; i < 64; ++i) {
    double x = static_cast<int32_t>(s->sat[i * 4 + 1] & 0x3FF) - 32;
    double y = static_cast<int32_t>(s->sat[i * 4] & 0x3FF) - 64;
    if (t->camera_found && i < o.sat_used) {
      const int32_t obj = o.sat_object[i];
      const bool present = obj < 64 && cur.present[obj];
      out->sprite_follow[i] = present && cur.persist[obj] ? 1 : 0;
      if (out->sprite_follow[i]) {
        // Rounded to quarter pixels exactly as the scroll of camera lines and the mask positions
        // are, so a sprite fixed to the background steps together with it. A cam_dx of -2.9
        // becomes -3.0 and moves the sprite 3 pixels right.
        x -= motion_nearest(4 * out->cam_dx) / 4.0;
        y -= motion_nearest(4 * out->cam_dy) / 4.0;
      } else if (present) {
        double ox = t->walk_smoothing ? cur.fx[obj] : cur.x[obj];
        double oy = t->walk_smoothing ? cur.fy[obj] : cur.y[obj];
        const double px = t->walk_smoothing ? prev.fx[obj] : prev.x[obj];
        const double py = t->walk_smoothing ? prev.fy[obj] : prev.y[obj];
        // An object that was absent before, or moved more than kMaxMotionStep on either axis, is
        // not interpolated: sliding it would show it at places between two unrelated positions.
        if (t->interpolate && prev.present[obj] && std::fabs(ox - px) <= kMaxMotionStep &&
            std::fabs(oy - py) <= kMaxMotionStep) {
          ox -= (ox - px) * d;
          oy -= (oy - py) * d;
        }
        // Only the difference from the object's current position is added, so every SAT entry of
        // one object shifts alike. From 40 to 48 at d 0.75 the object stands at 42, and its
        // entries move by -6.
        x += ox - cur.x[obj];
        y += oy - cur.y[obj];
      }
    }
    out->sprite_x[i] = x;
    out->sprite_y[i] = y;
  }
  motion_choose_masks(t, s, a, out);
  return 1;
}

namespace {

// Each pixel of the captured image as a 4 x 4 block.
void motion_replicate(const FrameSnapshot* s, uint32_t* out) {
  const int32_t w = s->width;
  for (int32_t y = 0; y < s->height; ++y) {
    uint32_t* row = out + static_cast<size_t>(y) * 4 * (w * 4);
    const uint32_t* src = s->image + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t k = 0; k < 4; ++k) row[x * 4 + k] = src[x];
    }
    // The first of the four output rows is complete by now and serves as the source of the other
    // three.
    for (int32_t k = 1; k < 4; ++k) std::memcpy(row + k * w * 4, row, static_cast<size_t>(w) * 4 * sizeof(uint32_t));
  }
}

}  // namespace

uint32_t* motion_render_image(MotionTracker* t, RenderContext* ctx, const FrameSnapshot* s, double f) {
  // The window thread's own: one image at a time.
  static MotionParams params;
  static int32_t line_x[kFrameLines];
  static int32_t row_y[kFrameLines * 4];
  static int32_t sprite_x[64];
  static int32_t sprite_y[64];
  uint32_t* out = ctx->out;
  // Without a buffer, or with a size outside the limits, nothing is drawn and the context's output
  // size keeps its old value.
  if (out == nullptr || s->width <= 0 || s->height <= 0 || s->width > kFrameMaxWidth || s->height > kFrameLines) {
    return out;
  }
  ctx->out_width = s->width * 4;
  ctx->out_height = s->height * 4;
  if (!motion_compute_params(t, s, f, &params)) {
    motion_replicate(s, out);
    return out;
  }
  for (int32_t l = 0; l < s->height; ++l) {
    const LineState& line = s->lines[l];
    line_x[l] = motion_nearest(4 * params.line_dx[l]) + 4 * line.bg_x;
    const int32_t b = motion_nearest(4 * params.line_dy[l]);
    for (int32_t k = 0; k < 4; ++k) {
      // Each of the four output rows of a line picks its own source row, and floor keeps negative
      // offsets in order: b = -3 gives -1, -1, -1, 0, where integer division would give 0 for all
      // four.
      const int32_t v = static_cast<int32_t>(std::floor((b + k) / 4.0));
      // The wrap changes only the low eight bits: bg_y 250 with v 10 reads row 4, and bg_y 506
      // reads row 260.
      row_y[l * 4 + k] = params.line_wrap_256[l] ? ((line.bg_y & ~0xFF) | ((line.bg_y + v) & 0xFF)) : line.bg_y + v;
    }
  }
  for (int32_t i = 0; i < 64; ++i) {
    sprite_x[i] = motion_nearest(4 * params.sprite_x[i]);
    sprite_y[i] = motion_nearest(4 * params.sprite_y[i]);
  }
  // The masks in use, placed in quarter pixels against the camera offset.
  const int32_t cam_qx = motion_nearest(4 * params.cam_dx);
  const int32_t cam_qy = motion_nearest(4 * params.cam_dy);
  int32_t mask_count = 0;
  const int32_t slots = t->masks.slot_count < 64 ? t->masks.slot_count : 64;
  for (int32_t k = 0; k < slots; ++k) {
    if (!params.mask_used[k]) continue;
    // A copy is placed, so the cached mask stays as it is for the next display time. The used
    // masks are packed together because the context takes an array and a count.
    OcclusionMask& m = t->render_masks[mask_count++];
    m = t->masks.slots[k];
    m.draw_x = 4 * m.x - cam_qx;
    m.draw_y = 4 * m.y - cam_qy;
  }
  // The hidden sprites: the context's own and this time's.
  static uint8_t hidden[64];
  bool any_hidden = false;
  for (int32_t i = 0; i < 64; ++i) {
    hidden[i] = (ctx->hidden_sprites != nullptr && ctx->hidden_sprites[i]) || params.sprite_hidden[i] ? 1 : 0;
    any_hidden = any_hidden || hidden[i];
  }
  // The context is changed for this one call only. The pointers set below lead into the tracker
  // and into static storage, so they are put back right after render_frame.
  OcclusionMask* const saved_masks = ctx->masks;
  const int32_t saved_mask_count = ctx->mask_count;
  const uint8_t* const saved_hidden = ctx->hidden_sprites;
  const EdgeColumnSource* const saved_edges = ctx->edge_columns;
  if (mask_count > 0) {
    ctx->masks = t->render_masks;
    ctx->mask_count = mask_count;
  }
  if (any_hidden) ctx->hidden_sprites = hidden;
  // The columns the captured frame did not show, on a wide enough frame.
  if (params.camera_found && t->edge_columns.line_flags != nullptr && s->width >= 312) {
    ctx->edge_columns = &t->edge_columns;
  }
  render_frame(ctx, s, 2, line_x, row_y, sprite_x, sprite_y, out);
  ctx->masks = saved_masks;
  ctx->mask_count = saved_mask_count;
  ctx->hidden_sprites = saved_hidden;
  ctx->edge_columns = saved_edges;
  if (params.camera_found && s->width >= 312) {
    // The sides of the playfield (frame columns outside 24..311) stay as
    // captured on camera lines.
    const int32_t stride = s->width * 4;
    for (int32_t l = 0; l < s->height; ++l) {
      if (!params.line_camera[l]) continue;
      const uint32_t* src = s->image + static_cast<size_t>(l) * s->width;
      for (int32_t k = 0; k < 4; ++k) {
        uint32_t* row = out + static_cast<size_t>(l * 4 + k) * stride;
        // 96 and 1248 are frame columns 24 and 312 in output pixels, and x >> 2 leads back to the
        // captured pixel.
        for (int32_t x = 0; x < 96; ++x) row[x] = src[x >> 2];
        for (int32_t x = 1248; x < stride; ++x) row[x] = src[x >> 2];
      }
    }
  }
  return out;
}
