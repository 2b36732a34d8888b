/*
 * Measures how evenly object 0 walks by turning its position in each tracked frame into a distance
 * from the previous one. The update sorts the distances into a histogram of tenths of a pixel and
 * counts one-frame stops, and the print takes the histogram's peak as the rhythm. The reset has to
 * run first, because it sets the span of frames the update accepts.
 */
#include "picture/walk_rhythm.h"

#include <cmath>
#include <cstring>

#include "picture/motion_tracker.h"

void motion_walk_rhythm_reset(WalkRhythm* r, int32_t first, int32_t end) {
  std::memset(r, 0, sizeof *r);
  r->first_frame = first;
  r->end_frame = end;
  r->movements[0] = r->movements[1] = -1;
  r->first_stop = -1;
}

void motion_walk_rhythm_update(WalkRhythm* r, const MotionTracker* t, int32_t frame) {
  if (frame < r->first_frame || frame >= r->end_frame) return;
  const TrackerBlock& cur = t->current;
  if (!t->camera_found || !cur.valid || !cur.present[0]) {
    // The next tracked frame then only sets a new start position, so a jump across the gap is not
    // counted as a step.
    r->have_previous = 0;
    return;
  }
  // Adding the camera target back keeps scrolling from counting as movement.
  const double x = cur.fx[0] + cur.cam_fx;
  const double y = cur.fy[0] + cur.cam_fy;
  if (r->have_previous && t->interpolate) {
    const double m = std::hypot(x - r->previous_x, y - r->previous_y);
    if (m > 0.01) {
      // Rounds to the nearest tenth: 1.26 px gives 13.1, so bin 13. Longer movements than the
      // table holds share the last bin, 80.
      const int32_t bin = static_cast<int32_t>(10 * m + 0.5);
      ++r->bins[bin < kWalkRhythmBins - 1 ? bin : kWalkRhythmBins - 1];
      ++r->walking;
    }
    // A step, a standstill of one frame, a step: a stop midway.
    if (m > 0.5 && r->movements[0] >= 0 && r->movements[0] <= 0.01 && r->movements[1] > 0.5) {
      // movements[0] is still the previous frame's standstill here, hence frame - 1.
      if (r->stops == 0) r->first_stop = frame - 1;
      ++r->stops;
    }
    r->movements[1] = r->movements[0];
    r->movements[0] = m;
  } else {
    r->movements[0] = r->movements[1] = -1;
  }
  r->previous_x = x;
  r->previous_y = y;
  r->have_previous = 1;
}

void motion_print_walk_rhythm(FILE* out, const WalkRhythm* r) {
  int32_t peak = 0;
  for (int32_t i = 1; i < kWalkRhythmBins; ++i) {
    if (r->bins[i] > r->bins[peak]) peak = i;
  }
  int32_t around = 0;
  // The peak's neighbours count too, so peak 13 takes in bins 12 to 14; the check covers a peak at
  // either end.
  for (int32_t i = peak - 1; i <= peak + 1; ++i) {
    if (i >= 0 && i < kWalkRhythmBins) around += r->bins[i];
  }
  std::fprintf(out, "Tarn rhythm (frames %ld-%ld): %ld walking, %ld at the rhythm of %.1f, %ld stops midway (1st: %ld)\n",
               static_cast<long>(r->first_frame), static_cast<long>(r->end_frame - 1), static_cast<long>(r->walking),
               static_cast<long>(around), peak / 10.0, static_cast<long>(r->stops), static_cast<long>(r->first_stop));
}
