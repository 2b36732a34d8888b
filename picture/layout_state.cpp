// The border crop's per-frame state: kind and hold, freeze, boxes and their
// union, the whole-playfield request and the pan that follows the windows.
#include "picture/layout.h"

namespace {

// Tracks, frame by frame, which border kind is in effect, which window boxes are shown and where
// the cropped view looks. The state update settles the kind and boxes first; the show-all update
// and the camera then read the kind, union and boxes it leaves behind. Pan values are quarters of
// a playfield pixel, while boxes are whole pixels with inclusive edges.
bool big_enough(int32_t frame_width, int32_t frame_height) {
  return frame_width >= kLayoutMinFrameWidth && frame_height >= kLayoutMinFrameHeight;
}

// Division rounding toward minus infinity.
int32_t floor_div(int32_t a, int32_t b) {
  const int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool panning_mode(CropMode mode) { return mode == kCropWide || mode == kCropFill; }

// The pan target along one axis: 0 while the box lies inside the centred
// view, else the move that brings it in with up to 2 pixels to spare.
int32_t axis_target(int32_t lo, int32_t hi, int32_t view, int32_t whole) {
  // j is the first visible pixel of the centred view. For a view of 160 in 240 it is 40, so pixels
  // 40 to 199 are visible. The caller must rule out boxes larger than the view.
  const int32_t j = (whole - view) / 2;
  if (lo >= j && hi <= j + view - 1) return 0;
  int32_t k = (view - (hi - lo + 1)) / 2;
  if (k > 2) k = 2;
  // A box from 30 to 45 with 2 to spare needs the view to start at 28, so the target is 4 * (28 -
  // 40) = -48.
  if (lo - k < j) return 4 * (lo - k - j);
  // The extra 4 is one pixel for the inclusive edge: a box ending at 205 needs 207 visible, which
  // is 8 pixels or 32.
  if (hi + k > j + view - 1) return 4 * (hi + k - j - view) + 4;
  return 0;
}

// Moves at most 8 quarters, two pixels, per call, so a target of -48 is reached from 0 in six
// calls.
int32_t step_toward(int32_t value, int32_t target) {
  if (target > value + 8) return value + 8;
  if (target < value - 8) return value - 8;
  return target;
}

}  // namespace

void layout_update_view_state(ViewState* s, int32_t frame_width, int32_t frame_height) {
  ++s->frames;
  // The ring pointers do not outlast a frame; they must be set again after this call.
  s->ring_background = nullptr;
  s->ring_sprites = nullptr;
  s->ring_windows = nullptr;
  bool held = false;
  if (s->holding) {
    // While the same kind keeps being detected it is reported as 0. The first different one ends
    // the hold and is handled normally in the same frame.
    if (s->detected_kind == s->held_kind) {
      s->kind = 0;
      held = true;
    } else {
      s->holding = 0;
    }
  }
  if (!held) {
    s->kind = s->detected_kind;
    if (s->kind == 1) {
      // Reads frozen_level from the previous frame, so it has to come before the reset below. Step
      // 7 without a freeze before it does not start a hold.
      if (s->brighten_steps == 7 && s->frozen_level != 0) {
        // The brightening ran to white: keep the border out of the picture
        // until the screen changes.
        s->kind = 0;
        s->holding = 1;
        s->held_kind = 1;
        s->union_valid = 0;
      } else if (s->brighten_steps >= 1 && s->brighten_steps <= 6) {
        ++s->bordered_frames;
        s->frozen_level = s->brighten_steps;
        s->fade_target = 0;
        // Returns early so that boxes, union and its age stay as they were while the brightening
        // runs.
        return;
      }
    }
  }
  s->frozen_level = 0;
  if (s->kind == 1) ++s->bordered_frames;
  int32_t windows = 0;
  if (s->kind == 1) {
    windows = s->window_box_count < 0 ? 0 : (s->window_box_count > kLayoutBoxMax ? kLayoutBoxMax : s->window_box_count);
    if (big_enough(frame_width, frame_height)) {
      layout_collect_boxes(s, windows);
    } else {
      s->box_count = 0;
    }
  } else {
    s->box_count = 0;
  }
  if (windows > 0) {
    s->union_valid = 1;
    s->union_age = 0;
    s->union_box = layout_box_extent(s->window_boxes, windows);
  } else if (s->union_valid) {
    // The age advances just in frames of kind 1 without windows. The union survives kViewUnionHold
    // - 1 of them and is dropped on the next; another kind drops it at once.
    if (s->kind == 1 && ++s->union_age < kViewUnionHold) {
      // still held
    } else {
      s->union_valid = 0;
    }
  }
  s->fade_target = s->kind == 1 && big_enough(frame_width, frame_height) ? s->fade_level : 0;
}

void layout_collect_boxes(ViewState* s, int32_t count) {
  if (count < 0) count = 0;
  if (count > kLayoutBoxMax) count = kLayoutBoxMax;
  const int32_t previous = s->box_count;
  for (int32_t i = 0; i < count; ++i) s->boxes[i] = s->window_boxes[i];
  s->box_count = count;
  // The centre is set when boxes appear after none and then stays put, so boxes that change size
  // do not move the point they are shrunk about.
  if (previous != 0 || count == 0) return;
  const LayoutBox u = layout_box_extent(s->boxes, count);
  // The added 1 accounts for the inclusive edge: 40 to 79 gives 60.
  s->box_centre_x = (u.x0 + u.x1 + 1) / 2;
  s->box_centre_y = (u.y0 + u.y1 + 1) / 2;
}

void layout_update_show_all(ViewState* s) {
  const bool black = s->fade_target >= 7 && s->fade >= kLayoutFadeMax && s->untracked == 0;
  if (s->torn_window && s->kind == 1) {
    const bool fading_out = s->fade_target >= 7 && s->fade <= kLayoutFadeMax - 1 && s->untracked == 0;
    // A torn window does not start the whole-playfield request during a fade-out, but it keeps a
    // running one alive and restarts its count.
    if (s->show_all || !fading_out) {
      s->show_all = 1;
      s->show_all_frames = 0;
    }
  } else if (s->show_all) {
    // Without a torn window the request ends on another kind, full black, a freeze or after
    // kViewShowAllMax further frames.
    if (s->kind != 1 || black || s->frozen_level != 0 || ++s->show_all_frames > kViewShowAllMax) {
      s->show_all = 0;
    }
  }
}

void layout_follow_camera(ViewState* s, CropMode mode) {
  int32_t w = 0;
  int32_t h = 0;
  layout_view_size(mode, s->pixel_aspect, s->display_aspect, &w, &h, nullptr);
  const bool pans = panning_mode(mode);
  int32_t whole = s->show_all && pans;
  int32_t tx = 0;
  int32_t ty = 0;
  if (s->union_valid && !whole && pans) {
    const bool squeezed = layout_fill_squeezes_hud(mode, s->pixel_aspect, s->display_aspect);
    LayoutBox box = s->union_box;
    if (squeezed && s->box_count > 0) {
      // The extent the box redraw shows: the stored boxes grown by one pixel
      // and shrunk to 3/4 about their centre.
      const LayoutBox e = layout_box_extent(s->boxes, s->box_count < kLayoutBoxMax ? s->box_count : kLayoutBoxMax);
      const int32_t cx = s->box_centre_x;
      const int32_t cy = s->box_centre_y;
      // With the centre at 120 and boxes from 80 to 159 the result is 89 to 150. Flooring a
      // negative offset rounds both edges outward.
      box.x0 = cx + floor_div(3 * (e.x0 - cx - 1), 4);
      box.x1 = cx - floor_div(3 * (cx - e.x1 - 2), 4) - 1;
      box.y0 = cy + floor_div(3 * (e.y0 - cy - 1), 4);
      box.y1 = cy - floor_div(3 * (cy - e.y1 - 2), 4) - 1;
    }
    // Windows within two columns of the playfield's side, or too large for the view, cannot be
    // framed by panning, so the whole playfield is requested.
    if (s->union_box.x0 < 2 || s->union_box.x1 > kPlayfieldWidth - 3 || box.x1 - box.x0 + 1 > w ||
        box.y1 - box.y0 + 1 > h) {
      whole = 1;
    } else if (squeezed && s->box_count == 0) {
      // With no stored boxes the shrunk extent is unknown, so the pan stays where it is.
      tx = s->pan_x;
      ty = s->pan_y;
    } else {
      tx = axis_target(box.x0, box.x1, w, kPlayfieldWidth);
      ty = axis_target(box.y0, box.y1, h, kPlayfieldHeight);
    }
  }
  s->whole_playfield = whole;
  if (!whole && pans) {
    // Without a valid union the targets are 0 and the view drifts back to the centre in steps; the
    // other branch resets it at once.
    s->pan_x = step_toward(s->pan_x, tx);
    s->pan_y = step_toward(s->pan_y, ty);
  } else {
    s->pan_x = 0;
    s->pan_y = 0;
  }
}
