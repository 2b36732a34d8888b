/*
 * Works out how the camera and the objects moved since the previous frame, so that a picture can
 * be drawn at a fraction between the two. motion_track moves the current block to previous, looks
 * for lines that scroll with the camera and takes one of two paths: object positions, walk
 * smoothing and occlusion masks, or plain scroll deltas per run of lines. motion_object_offset
 * later only reads the two blocks. Call motion_tracker_reset first and motion_track in frame
 * order, because the accumulated camera, the walk records and the masks carry over from call to
 * call.
 */
#include "picture/motion_tracker.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "picture/motion_masks.h"
#include "picture/occlusion.h"
#include "picture/playfield_lines.h"
#include "picture/render.h"

namespace {

// Smoothed world positions of this frame's walking objects.
struct WalkResult {
  uint8_t smoothed[64];
  double x[64];
  double y[64];
};

// The walk records of one tracked frame, as motion_track takes them.
void motion_walks(MotionTracker* t, const ObjectSnapshot& o, bool jump, WalkResult* out) {
  std::memset(out, 0, sizeof *out);
  const TrackerBlock& prev = t->previous;
  const TrackerBlock& cur = t->current;
  for (int32_t slot = 0; slot < kWalkSlots; ++slot) {
    WalkRecord& r = t->walks[slot];
    const int32_t obj = o.enemy_object[slot];
    const int32_t period = o.enemy_a[slot];
    const int32_t partner = o.enemy_b[slot];
    const int32_t j = o.enemy_c[slot];
    // A period of 0 must stop here because it divides below, and j above 8 would give a negative
    // phase.
    if (obj >= 64 || period == 0 || o.state_byte == 0 || !cur.present[obj] || j > 8) {
      r.active = 0;
      continue;
    }
    // This ends the old walk only. The same object may still start a new one below, in this same
    // frame, if it stands still with j at 8.
    if ((r.active && r.object != obj) || jump || !prev.present[obj]) r.active = 0;
    // Accumulated camera plus screen position is a world position, so an object the camera keeps
    // at one screen spot still counts as moved.
    const int32_t wx = cur.acc_x + cur.x[obj];
    const int32_t wy = cur.acc_y + cur.y[obj];
    const bool moved = wx != prev.x[obj] + prev.acc_x || wy != prev.y[obj] + prev.acc_y;
    if (!moved && j == 8) {
      r = WalkRecord{};
      r.active = 1;
      r.object = obj;
      r.samples = 1;
      r.phase[0] = 0;
      r.wx[0] = wx;
      r.wy[0] = wy;
      // Rounds up: state_byte 2, period 3 and partner 0 give (16 + 3 - 0 - 1) / 3 = 6 steps.
      r.steps_expected = (o.state_byte * 8 + period - partner - 1) / period;
      r.first_x = cur.x[obj];
      r.first_y = cur.y[obj];
      r.x_same = r.y_same = 1;
      continue;
    }
    const int32_t phase = 8 - j;
    // Phases must rise strictly, since the line through the samples divides by their differences.
    // The bound on samples keeps room for the one added below. A frame without movement ends the
    // walk.
    bool goes_on = r.active && moved && r.steps_done < r.steps_expected && r.samples >= 1 &&
                   r.samples <= kWalkSamples - 1 && phase > r.phase[r.samples - 1];
    if (goes_on) {
      const int32_t last = r.samples - 1;
      const int32_t step = std::abs(wx - r.wx[last]) + std::abs(wy - r.wy[last]);
      // At most 2 pixels per phase, both axes summed: from phase 2 to 4 a move of 4 goes on, a
      // move of 5 ends the walk.
      goes_on = step <= 2 * (phase - r.phase[last]);
    }
    if (!goes_on) {
      r.active = 0;
      continue;
    }
    if (cur.x[obj] != r.first_x) r.x_same = 0;
    if (cur.y[obj] != r.first_y) r.y_same = 0;
    r.steps_done += 1;
    r.phase[r.samples] = phase;
    r.wx[r.samples] = wx;
    r.wy[r.samples] = wy;
    r.samples += 1;
    // The even phase of the steps done, on the line through the samples.
    const double p = static_cast<double>(r.steps_done) * 8.0 / static_cast<double>(r.steps_expected + 1);
    double sx = r.wx[0], sy = r.wy[0];
    if (r.samples > 1) {
      // Finds the segment holding p. With 3 steps expected and 1 done, p is 8 / 4 = 2; samples x
      // 100 at phase 0 and 104 at phase 4 then give x 102. Past the last sample the last segment
      // is extended.
      int32_t i = 1;
      while (i < r.samples - 1 && p > r.phase[i]) ++i;
      const double span = r.phase[i] - r.phase[i - 1];
      const double u = span != 0 ? (p - r.phase[i - 1]) / span : 0.0;
      sx = r.wx[i - 1] + (r.wx[i] - r.wx[i - 1]) * u;
      sy = r.wy[i - 1] + (r.wy[i] - r.wy[i - 1]) * u;
    }
    // A smoothed position more than 3 pixels off on either axis is dropped for this frame, but the
    // record goes on.
    if (std::fabs(sx - wx) <= 3.0 && std::fabs(sy - wy) <= 3.0) {
      out->smoothed[obj] = 1;
      out->x[obj] = sx;
      out->y[obj] = sy;
    }
  }
}

void motion_clear_walks(MotionTracker* t) { std::memset(t->walks, 0, sizeof t->walks); }

}  // namespace

void motion_tracker_reset(MotionTracker* t) {
  std::memset(t, 0, sizeof *t);
  t->walk_smoothing = 1;
  // 0 is a valid object number, so "none" has to be -1.
  t->followed = -1;
  t->ring_frame = -1;
}

int32_t motion_mark_camera_lines(const FrameSnapshot* s, int32_t cam_x, int32_t cam_y, uint8_t flags[kFrameLines]) {
  int32_t n = 0;
  for (int32_t i = 0; i < kFrameLines; ++i) {
    const LineState& l = s->lines[i];
    // The scroll is compared modulo 512 across and modulo 256 down, so a camera x of 520 matches a
    // bg_x of 8.
    flags[i] = l.shown && (l.control & 0x80) && !(l.bg_y & 0x100) && ((l.bg_x - cam_x) & 511) == 0 &&
                       ((l.bg_y - i - cam_y + kPlayfieldFirstLine) & 255) == 0
                   ? 1
                   : 0;
    n += flags[i];
  }
  return n;
}

void motion_line_run_deltas(MotionTracker* t, const FrameSnapshot* prev_or_null, const FrameSnapshot* s) {
  std::memset(t->run_dx, 0, sizeof t->run_dx);
  std::memset(t->run_dy, 0, sizeof t->run_dy);
  int32_t i = 0;
  while (i < kFrameLines) {
    const LineState& first = s->lines[i];
    if (!first.shown) {
      ++i;
      continue;
    }
    int32_t end = i + 1;
    while (end < kFrameLines) {
      const LineState& k = s->lines[end];
      // A run is a stretch of lines showing one unbroken piece of background: same X scroll and
      // control, and a Y scroll that grows by 1 per line.
      if (!k.shown || k.bg_x != first.bg_x || k.control != first.control ||
          ((k.bg_y - first.bg_y - (end - i)) & 255) != 0) {
        break;
      }
      ++end;
    }
    int32_t dx = 0, dy = 0;
    if (prev_or_null != nullptr && prev_or_null->height == s->height) {
      const int32_t m = (i + end) / 2;
      const LineState& now = s->lines[m];
      const LineState& before = prev_or_null->lines[m];
      if (now.shown && (now.control & 0x80) && before.shown && (before.control & 0x80)) {
        dx = motion_dx9(now.bg_x, before.bg_x);
        dy = motion_dy8(now.bg_y, before.bg_y);
        if (std::abs(dx) > kMaxMotionStep || std::abs(dy) > kMaxMotionStep) dx = dy = 0;
      }
    }
    for (int32_t k = i; k < end; ++k) {
      t->run_dx[k] = dx;
      t->run_dy[k] = dy;
    }
    i = end;
  }
}

void motion_track(MotionTracker* t, const FrameSnapshot* prev_or_null, const FrameSnapshot* s) {
  ++t->calls;
  t->masks.slot_count = 0;
  t->masks.tracked_count = 0;
  t->edge_columns.line_flags = nullptr;
  // Must come before any exit, and current is not cleared: a frame with an unchanged seq then has
  // equal blocks and shows no movement.
  t->previous = t->current;
  const bool consecutive = prev_or_null != nullptr;
  const ObjectFrameState& state = s->objects;
  const ObjectSnapshot& o = state.snapshot;
  if (state.mode != 0 && motion_mark_camera_lines(s, o.camera_x, o.camera_y, t->camera_lines) > 0) {
    ++t->camera_frames;
    t->camera_found = 1;
    // Stays true without a consecutive frame or a valid previous block, so there is no
    // interpolation from unrelated positions.
    bool jump = true;
    int32_t dx = 0, dy = 0;
    if (consecutive && t->previous.valid) {
      if (o.seq == t->previous.seq) {
        // The game did not advance its objects: nothing moves.
        t->interpolate = 1;
        // Zero movement keeps the carried masks in place for this frame. The tracked objects it
        // finds are dropped again right after.
        occlusion_prepare_frame(&t->masks, s, t->camera_lines, 0, 0, true);
        t->masks.tracked_count = 0;
        motion_collect_masks(t, s);
        return;
      }
      dx = motion_dx9(o.camera_x, t->previous.camera_x);
      dy = motion_dy8(o.camera_y, t->previous.camera_y);
      jump = std::abs(dx) > kMaxMotionStep || std::abs(dy) > kMaxMotionStep;
    }
    TrackerBlock& cur = t->current;
    cur.valid = 1;
    cur.seq = o.seq;
    cur.camera_x = o.camera_x;
    cur.camera_y = o.camera_y;
    if (jump) {
      cur.acc_x = o.camera_x;
      cur.acc_y = o.camera_y;
      motion_clear_walks(t);
    } else {
      // acc_x and acc_y do not wrap as the scroll does: a camera x going from 510 to 2 adds 4, so
      // 510 becomes 514. After a jump they restart at the raw camera.
      cur.acc_x = t->previous.acc_x + dx;
      cur.acc_y = t->previous.acc_y + dy;
    }
    t->interpolate = jump ? 0 : 1;
    for (int32_t i = 0; i < 64; ++i) {
      cur.present[i] = o.present[i];
      cur.x[i] = static_cast<int16_t>(o.x[i]);
      cur.y[i] = static_cast<int16_t>(o.y[i]);
    }
    WalkResult walk;
    motion_walks(t, o, jump, &walk);

    // The followed hero: his walk offset moves the camera target.
    double offset_x = 0, offset_y = 0;
    int32_t best_x = 64, best_y = 64;
    for (const WalkRecord& r : t->walks) {
      if (!r.active || r.object >= 64 || !walk.smoothed[r.object] || r.object != o.hero) continue;
      const int32_t wx = cur.acc_x + cur.x[r.object];
      const int32_t wy = cur.acc_y + cur.y[r.object];
      // The camera follows the hero on an axis where his screen position stood still while his
      // world position changed. Only then does his smoothing move the camera too; each axis is
      // decided alone.
      if (r.object < best_x && r.x_same && wx != r.wx[0]) {
        offset_x = walk.x[r.object] - wx;
        best_x = r.object;
      }
      if (r.object < best_y && r.y_same && wy != r.wy[0]) {
        offset_y = walk.y[r.object] - wy;
        best_y = r.object;
      }
    }
    t->followed = best_x < 64 ? best_x : (best_y < 64 ? best_y : -1);
    // Camera and hero shift together, which keeps him still on screen. With acc_x 40, x 64 and
    // smoothed x 102 the offset is 102 - 104 = -2, so cam_fx is 38 and fx is 102 - 38 = 64.
    cur.cam_fx = cur.acc_x + offset_x;
    cur.cam_fy = cur.acc_y + offset_y;
    for (int32_t i = 0; i < 64; ++i) {
      if (walk.smoothed[i]) {
        cur.fx[i] = walk.x[i] - cur.cam_fx;
        cur.fy[i] = walk.y[i] - cur.cam_fy;
      } else if (o.flags[i] & 0x20) {
        // Takes the camera's offset back out, so that fx + cam_fx still equals x + acc_x. Objects
        // without flag 0x20 keep their screen position instead.
        cur.fx[i] = cur.x[i] - offset_x;
        cur.fy[i] = cur.y[i] - offset_y;
      } else {
        cur.fx[i] = cur.x[i];
        cur.fy[i] = cur.y[i];
      }
      cur.persist[i] = cur.present[i] && t->previous.present[i] && o.remap[i] < 64 ? 1 : 0;
    }
    // Runs after a jump as well, because it also records the sprite masks that the next frame may
    // carry on.
    occlusion_prepare_frame(&t->masks, s, t->camera_lines, dx, dy, !jump);
    if (t->interpolate && prev_or_null != nullptr && prev_or_null->objects.mode != kObjectStateNone) {
      motion_request_masks(t, s);
    } else {
      t->masks.tracked_count = 0;
    }
    motion_collect_masks(t, s);

    // Edge columns: while interpolating, the previous frame's VRAM for the
    // columns the captured frame did not show.
    EdgeColumnSource& e = t->edge_columns;
    e.line_flags = t->camera_lines;
    e.first_column = 24;
    e.end_column = 312;
    e.previous_vram = nullptr;
    e.previous_x = 0;
    if (t->interpolate && prev_or_null != nullptr) {
      int32_t first = -1;
      for (int32_t l = 0; l < kFrameLines && first < 0; ++l) {
        if (t->camera_lines[l]) first = l;
      }
      // first is never -1 here, as this path needs at least one camera line.
      const LineState& now = s->lines[first];
      const LineState& before = prev_or_null->lines[first];
      // With different map sizes the same BAT address would mean another cell, so the old VRAM is
      // used only when they agree.
      if (before.shown && ((before.mwr >> 4) & 7) == ((now.mwr >> 4) & 7)) {
        std::memcpy(t->edge_vram, prev_or_null->vram, sizeof t->edge_vram);
        e.previous_vram = t->edge_vram;
        // The scroll position at column 24: a bg_x of 100 on a line starting at 32 gives 92.
        e.previous_x = before.bg_x - before.start + 24;
      }
    }
    t->interpolated_frames += t->interpolate;
    return;
  }
  t->camera_found = 0;
  std::memset(t->camera_lines, 0, sizeof t->camera_lines);
  motion_clear_walks(t);
  // Makes the next camera frame count as a jump, since these positions will be out of date by
  // then.
  t->current.valid = 0;
  t->followed = -1;
  motion_line_run_deltas(t, consecutive ? prev_or_null : nullptr, s);
  t->interpolate = consecutive ? 1 : 0;
  motion_collect_masks(t, s);
}

void motion_object_offset(const MotionTracker* t, int32_t object, double fraction, bool smoothed, double* x,
                          double* y) {
  const TrackerBlock& cur = t->current;
  const TrackerBlock& prev = t->previous;
  const int32_t o = object & 63;
  // The share of the last step still to be undone: 0 at fraction 1, and 1 at fraction 0, which is
  // the previous frame.
  const double b = t->interpolate ? 1.0 - fraction : 0.0;
  double ox = smoothed ? cur.fx[o] : cur.x[o];
  double oy = smoothed ? cur.fy[o] : cur.y[o];
  const double px = smoothed ? prev.fx[o] : prev.x[o];
  const double py = smoothed ? prev.fy[o] : prev.y[o];
  // An object that moved more than 16 pixels on either axis is drawn at its new place, but the
  // camera part below is still interpolated.
  if (t->interpolate && prev.present[o] && std::fabs(ox - px) <= kMaxMotionStep &&
      std::fabs(oy - py) <= kMaxMotionStep) {
    ox -= (ox - px) * b;
    oy -= (oy - py) * b;
  }
  // Smoothed objects need the smoothed camera. At fraction 0.25, with the camera going from 100 to
  // 104 and the object staying at 50, x is 101 + 50 - 104 = 47.
  const double cx = smoothed ? cur.cam_fx : cur.acc_x;
  const double cy = smoothed ? cur.cam_fy : cur.acc_y;
  const double pcx = smoothed ? prev.cam_fx : prev.acc_x;
  const double pcy = smoothed ? prev.cam_fy : prev.acc_y;
  *x = (cx - (cx - pcx) * b) + ox - cur.acc_x;
  *y = (cy - (cy - pcy) * b) + oy - cur.acc_y;
}
