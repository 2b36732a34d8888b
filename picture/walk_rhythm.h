// The --walk-rhythm diagnostics: how evenly object 0 moves from one prepared
// frame to the next while smooth motion tracks it, over a span of frames.
#pragma once
#include <cstdint>
#include <cstdio>

struct MotionTracker;

constexpr int kWalkRhythmBins = 81;  // movements of 0.0 to 8.0 px in tenths

struct WalkRhythm {
  int32_t first_frame;
  int32_t end_frame;  // frames first_frame <= F < end_frame count
  int32_t have_previous;
  double previous_x;
  double previous_y;
  double movements[2];  // the last movement, then the one before it; -1 for none
  int32_t walking;
  int32_t stops;
  int32_t first_stop;  // -1: none
  int32_t bins[kWalkRhythmBins];
};

// Cleared, for frames first <= F < end.
void motion_walk_rhythm_reset(WalkRhythm* r, int32_t first, int32_t end);

// After motion_track of frame F (inside the span; other frames leave r
// alone): the movement of object 0 since the previous frame.
void motion_walk_rhythm_update(WalkRhythm* r, const MotionTracker* t, int32_t frame);

// The report line: "Tarn rhythm (frames A-B): ...".
void motion_print_walk_rhythm(FILE* out, const WalkRhythm* r);
