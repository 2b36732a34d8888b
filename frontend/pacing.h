// Display pacing: how console frames map onto displayed images, when each
// image is presented, and how well that went. The window thread is the game's
// clock; the plan and the clock steps are plain functions over plain records
// so that they run without a window, and only pacing_plan and
// pacing_query_compositor touch the display.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SDL_Renderer;
struct WindowState;

// 262 lines of 1,365 master clocks counted at 21,477,270 Hz, exactly; the
// game thread keeps its own whole-nanosecond kFramePeriodNs for its time-out.
constexpr double kPacingFramePeriodNs = 16651557.67;
constexpr float kPacingFrameRate = 60.05f;
constexpr int kPacingRingSize = 32;
constexpr int kPacingSwitchSize = 700;
constexpr int kPacingSwitchStop = 660;  // appends stop once the text is this long
// An image later than this after the last deadline restarts the clock.
constexpr uint64_t kPacingStallNs = 250000000;
constexpr double kPacingSlackNs = 500000.0;  // added to every drawing-time estimate

struct PacingClock {
  int32_t vsync;               // V-Sync is active for this plan
  int32_t frames_per_refresh;  // N: refreshes per game frame (0 free running); images per frame without V-Sync
  double display_period;       // ns, one display refresh
  double image_period;         // ns between presented images
  double frames_per_image;     // console frames one image advances
  uint64_t last_deadline;      // SDL ticks ns of the last image's display time; 0 none
  uint64_t planned_present;    // when the present call for the current image is issued
  double game_position;        // console frames of game time the shown images reached
  double margin;               // ns, expected drawing time, set before each plan step
  double draw_repeat[kPacingRingSize];  // drawing times of images without a new console frame
  double draw_new[kPacingRingSize];     // drawing times of images with one
  int32_t cursor_repeat;
  int32_t cursor_new;
  double estimate_repeat;  // ns
  double estimate_new;     // ns, never below estimate_repeat
  int32_t advanced;        // refresh periods between the last two deadlines
  int32_t images;
  int32_t late;
  int32_t not_ready;  // counted by the window loop (pacing_choose_frame)
  int32_t jumps;      // counted by the window loop (pacing_choose_frame)
  int32_t new_frame;  // set by the window loop: the image being presented carries a new console frame
};

// One plan, as pacing_make_plan finds it from a rate and the switches.
struct PacingPlan {
  float rate;  // the display's rate as measured; kept in WindowState
  float hz;    // the rate planned with (60 below 20 Hz)
  int32_t vsync;
  int32_t n;  // refreshes per frame under V-Sync (0 free running), else images per frame
  double display_period;
  double image_period;
  double frames_per_image;
  int32_t speed_ratio_ppm;  // handed to the sound queue's rate control
};

// The window loop's watch over the compositor's rate: the highest rate of the
// current half-second window and of the previous one, and how long the
// measured rate has disagreed with the plan.
struct CompositorTracker {
  uint64_t window_start;
  float window_max;
  float previous_max;
  uint64_t mismatch_start;  // 0: no mismatch running
  double logged_period;     // the last period written to the pace log
};

// The on-screen statistics of --frame-timing that the window loop counts for
// each new frame after the first 120.
constexpr int kPacingRefreshBuckets = 6;  // 0..4, then >= 5
constexpr int kPacingMsBuckets = 41;      // 0..39, then >= 40
struct PacingHistogram {
  int64_t refreshes[kPacingRefreshBuckets];
  int64_t ms[kPacingMsBuckets];
  int64_t frames;
  double sum_ms;
  int64_t off;
};

// The rate a plan starts from: the compositor's period
// when it is known (above 0), else the mode's rate; a measured rate that is
// higher wins. Without a measurement (0 or less) a rate in [0.75, 0.99) of
// the mode's rate is taken to be a compositor running at a submultiple and
// the mode's rate is used.
float pacing_choose_rate(float mode_hz, double compositor_period_ns, float measured_hz);

// Refreshes per game frame for a planning rate: 1..4 when the rate is that
// multiple of 60.05 Hz within 1.5 %, else 0.
int32_t pacing_refreshes_per_frame(float hz);

// The whole plan from a rate, the V-Sync-active flag and the smooth-motion setting.
PacingPlan pacing_make_plan(float rate, int32_t vsync, int32_t smooth_motion);

// Puts a plan into the clock; the next image starts fresh.
void pacing_apply_plan(PacingClock* clock, const PacingPlan* plan);

// The plan's line with its newline. A display that reports no rate at all
// (0) shows the rate the plan uses in place of "0.00 Hz".
void pacing_plan_line(char* out, size_t size, const PacingPlan* plan);

// Appends "s rate screen/free xN" to the pacing-switch list while it is shorter
// than kPacingSwitchStop; every plan after the first counts a re-plan.
void pacing_switch_append(char* list, int32_t* replans, int32_t plans_before, unsigned seconds,
                          const PacingPlan* plan);

// Makes a plan for the window: reads the mode's rate and the compositor, keeps
// the result in the window record, sets window_paces and speed_ratio_ppm, and
// prints the plan line. measured_hz is the window loop's measurement, or 0.
void pacing_plan(WindowState* window, float measured_hz);

// Plans the next image at now; next_vblank is the compositor's next vertical
// blank or 0.
void pacing_next_present(PacingClock* clock, uint64_t now, uint64_t next_vblank);

// After each timed present: the drawing time goes into the ring that
// clock->new_frame picks and the estimates follow; a present that started
// after its deadline is counted late.
void pacing_record_present_time(PacingClock* clock, uint64_t present_start, double drawing_time);

// The estimate of one ring: the 2nd largest of its 5 largest values (zeros
// count), or the 5th when the 2nd exceeds 1.5 x the 5th (one huge outlier).
double pacing_ring_estimate(const double* ring);

// The compositor's next vertical blank in SDL tick ns and its period, or 0
// (and a period of 0) when that is not known.
uint64_t pacing_query_compositor(WindowState* window, double* period_ns);

// GPU timestamp measurement for --frame-timing. The renderer exposes no
// timestamp queries here, so every phase does nothing.
void pacing_sample_gpu_time(SDL_Renderer* renderer, int phase);

// The --frame-timing report: the on-screen histogram and the clock's line.
// Nothing when the histogram holds no frame.
void pacing_print_report(FILE* out, const PacingHistogram* histogram, const PacingClock* clock, float hz,
                         int in_refreshes);

// --- The clock steps of the window loop ---

// The console frame the next image needs: the game position less a millionth,
// rounded up (5.3 needs frame 6, exactly 6 still needs 6).
int64_t pacing_needed_frame(double game_position);

// The pass's plan step: the image is tried as a repeat of the shown frame
// (margin = the repeat estimate); when it needs a newer frame than shown, the
// clock is advanced with the new-frame estimate instead.
void pacing_advance_pass(PacingClock* clock, uint64_t now, uint64_t next_vblank, int64_t shown_frame);

struct PacingFrameChoice {
  int64_t needed;
  int64_t candidate;  // the frame to show
  double fraction;    // interpolation fraction, 0..1
  const char* event;  // "frame not ready", "jump" or null
};

// The clock adjustment once it is known which frame is available (shown is
// -1 when nothing is on screen). Pulls the game position to what can be shown
// and counts frames not ready and jumps.
PacingFrameChoice pacing_choose_frame(PacingClock* clock, int64_t shown, int64_t available, int running);

// The pace-log line of a clock event.
void pacing_log_clock_event(FILE* out, long frame_counter, const PacingFrameChoice* choice, int64_t available);

// One pass of the compositor tracker with the compositor's period (0
// unknown): keeps the measured rate (the larger of the two windows' highest)
// and returns 1 when it has disagreed with plan_hz by more than 1 % for a
// second, so the window should be planned again with *measured_hz. With
// pace_log, a period that moved by more than 0.2 % is logged.
int pacing_track_compositor(CompositorTracker* tracker, uint64_t now, double period_ns, float plan_hz,
                            float* measured_hz, FILE* pace_log, long frame_counter);
