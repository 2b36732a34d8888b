/*
 * Decides when each image is presented and which game position it shows, with times in
 * nanoseconds. pacing_plan chooses a display rate and loads the resulting periods into the clock.
 * For each image pacing_advance_pass sets the next deadline and moves game_position, and
 * pacing_choose_frame maps that position to a frame and a fraction. After drawing,
 * pacing_record_present_time feeds the drawing time back as the margin of later passes.
 * pacing_track_compositor watches the reported rate and returns 1 when it has differed from the
 * plan long enough.
 */
#include "frontend/pacing.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "frontend/platform/platform_display_timing.h"
#include "frontend/window_state.h"

float pacing_choose_rate(float mode_hz, double compositor_period_ns, float measured_hz) {
  float rate = compositor_period_ns > 0.0 ? static_cast<float>(1e9 / compositor_period_ns) : mode_hz;
  // A measurement can only raise the rate; a lower one is ignored here.
  if (measured_hz > rate) rate = measured_hz;
  // A compositor that presents every other refresh, or one that throttles a
  // background window, reports a rate well below the mode's; without a
  // measurement to confirm it the mode's rate is the better guess.
  if (measured_hz <= 0.0f && rate >= 0.75f * mode_hz && rate < 0.99f * mode_hz) rate = mode_hz;
  return rate;
}

// Returns how many refreshes one game frame lasts, from 1 to 4, or 0 when no whole number fits.
// The fit must be within 1.5% of hz: at 144 Hz the nearest multiple may be less than 2.16 Hz away.
int32_t pacing_refreshes_per_frame(float hz) {
  const int32_t n = static_cast<int32_t>(hz / kPacingFrameRate + 0.5f);
  if (n < 1 || n > 4) return 0;
  if (!(std::fabs(hz - static_cast<float>(n) * kPacingFrameRate) < 0.015f * hz)) return 0;
  return n;
}

PacingPlan pacing_make_plan(float rate, int32_t vsync, int32_t smooth_motion) {
  PacingPlan plan{};
  plan.rate = rate;
  // Below 20 Hz the report is not believable (or absent): plan as a 60 Hz display.
  plan.hz = rate < 20.0f ? 60.0f : rate;
  plan.vsync = vsync ? 1 : 0;
  int32_t n = pacing_refreshes_per_frame(plan.hz);
  plan.display_period = 1e9 / plan.hz;
  if (plan.vsync) {
    plan.image_period = plan.display_period;
    // With n = 2 each refresh moves the game by half a frame. With n = 0 the step is the refresh's
    // true share of a game frame, so motion keeps real speed although no whole number of refreshes
    // fits.
    plan.frames_per_image = n > 0 ? 1.0 / n : plan.display_period / kPacingFramePeriodNs;
  } else {
    // Without V-Sync the image count is free: one per game frame when smooth motion is off,
    // otherwise as many whole images as the display rate allows.
    if (!smooth_motion) {
      n = 1;
    } else if (n == 0) {
      n = static_cast<int32_t>(plan.hz / kPacingFrameRate);
    }
    // A display slower than the game rate rounds down to 0 above; at least one image keeps the
    // divisions below valid.
    if (n < 1) n = 1;
    // Never faster than the display can show: 1.002 keeps an image from
    // landing on the same refresh as the one before it.
    plan.image_period = std::max(kPacingFramePeriodNs / n, 1.002 * plan.display_period);
    plan.frames_per_image = 1.0 / n;
  }
  plan.n = n;
  // Game time shown per real time, in millionths. It is 1,000,000 at real speed; if the display
  // limit makes a single image last 1.002 frame periods, it is 998,004.
  plan.speed_ratio_ppm =
      static_cast<int32_t>(std::llround(plan.frames_per_image * kPacingFramePeriodNs / plan.image_period * 1000000.0));
  return plan;
}

void pacing_apply_plan(PacingClock* clock, const PacingPlan* plan) {
  clock->vsync = plan->vsync;
  clock->frames_per_refresh = plan->n;
  clock->display_period = plan->display_period;
  clock->image_period = plan->image_period;
  clock->frames_per_image = plan->frames_per_image;
  // Makes the next image start a new deadline chain, since the old deadline belongs to the old
  // period. game_position and the drawing estimates are kept, so the picture does not jump when
  // the plan changes.
  clock->last_deadline = 0;
}

void pacing_plan_line(char* out, size_t size, const PacingPlan* plan) {
  // A display that reports no rate would read "0.00 Hz"; the rate the plan
  // actually runs at says more.
  const double shown = plan->rate > 0.0f ? plan->rate : plan->hz;
  if (!plan->vsync) {
    std::snprintf(out, size, "Display at %.2f Hz, V-Sync off (G-Sync/FreeSync): %d image(s) per game frame, %.2f per second.\n",
                  shown, plan->n, 1e9 / plan->image_period);
  } else if (plan->n > 0) {
    std::snprintf(out, size, "Display at %.2f Hz: one game frame every %d display refresh(es).\n", shown, plan->n);
  } else {
    std::snprintf(out, size, "Display at %.2f Hz: each image at the game position of the time it appears.\n", shown);
  }
}

// Appends an entry such as "; 12s 60.0Hz screen x1" to a zero-terminated list of kPacingSwitchSize
// bytes. Once the list reaches kPacingSwitchStop no text is added, but the count goes on. The
// first plan is not counted, as plans_before is then 0.
void pacing_switch_append(char* list, int32_t* replans, int32_t plans_before, unsigned seconds,
                          const PacingPlan* plan) {
  const size_t length = std::strlen(list);
  if (length < static_cast<size_t>(kPacingSwitchStop)) {
    std::snprintf(list + length, kPacingSwitchSize - length, "%s%us %.1fHz %s%d", length > 0 ? "; " : "", seconds,
                  static_cast<double>(plan->rate), plan->vsync ? "screen x" : "free x", plan->n);
  }
  if (plans_before > 0) ++*replans;
}

// Returns 0 when no mode or rate is known; unless another source gives a rate, pacing_make_plan
// then falls back to 60 Hz.
static float pacing_mode_rate(SDL_Window* window) {
  if (window == nullptr) return 0.0f;
  SDL_DisplayID display = SDL_GetDisplayForWindow(window);
  if (display == 0) display = SDL_GetPrimaryDisplay();
  const SDL_DisplayMode* mode = display != 0 ? SDL_GetCurrentDisplayMode(display) : nullptr;
  return mode != nullptr && mode->refresh_rate > 0.0f ? mode->refresh_rate : 0.0f;
}

void pacing_plan(WindowState* window, float measured_hz) {
  const float mode_hz = pacing_mode_rate(window->window);
  double period = 0.0;
  pacing_query_compositor(window, &period);
  const float rate = pacing_choose_rate(mode_hz, period, measured_hz);
  // Without a measurement the tracker starts over, so rates seen before this plan cannot trigger
  // another one.
  if (measured_hz <= 0.0f) window->compositor = CompositorTracker{};
  window->measured_hz = rate;
  window->mode_hz = mode_hz;
  window->smooth_motion_copy = window->display.smooth_motion;

  const PacingPlan plan = pacing_make_plan(rate, window->vsync_active, window->display.smooth_motion);
  pacing_apply_plan(&window->pacing, &plan);
  // The window's copy is 0 without V-Sync, while the clock keeps n in both modes.
  window->frames_per_refresh = plan.vsync ? plan.n : 0;

  if (window->window_paces != nullptr) window->window_paces->store(1);
  if (window->speed_ratio_ppm != nullptr) window->speed_ratio_ppm->store(plan.speed_ratio_ppm);

  // plan_count is passed before it is increased, which is how the first plan is told from a
  // replan.
  pacing_switch_append(window->pacing_switches, &window->replan_count, window->plan_count,
                       static_cast<unsigned>(SDL_GetTicks() / 1000), &plan);
  ++window->plan_count;

  char line[256];
  pacing_plan_line(line, sizeof line, &plan);
  std::fputs(line, stdout);
  std::fflush(stdout);
}

// Plans one image: sets planned_present, the moment to present from, and last_deadline, and moves
// game_position by the time between deadlines. clock->margin must already hold the expected
// drawing time. next_vblank may be 0 when unknown; the previous deadline, or now, then anchors the
// refresh grid.
void pacing_next_present(PacingClock* clock, uint64_t now, uint64_t next_vblank) {
  const double c = clock->image_period;
  uint64_t d = clock->last_deadline;
  if (d > 0 && now > d && now - d > kPacingStallNs) d = 0;  // a stall restarts the clock
  const bool fresh = d == 0;
  const double t_now = static_cast<double>(now);
  const double t_d = static_cast<double>(d);
  double g;
  if (clock->vsync) {
    const double base = next_vblank != 0 ? static_cast<double>(next_vblank) : (fresh ? t_now : t_d);
    // The first refresh at least one period after the drawing could finish.
    g = base + std::ceil((t_now + clock->margin + kPacingSlackNs + c - base) / c) * c;
    // Keeps two images off the same refresh: if the last deadline was 120 and g is also 120, g
    // moves on to 130.
    if (!fresh && g < t_d + c / 2) g += std::ceil((t_d + c / 2 - g) / c) * c;
    clock->planned_present = g - c > t_now ? static_cast<uint64_t>(std::llround(g - c)) : now;
    // Counts the refreshes since the last deadline, so a missed one moves the game further instead
    // of slowing it: from 120 to 140 is 2 refreshes, one whole frame at 0.5 frames per image.
    clock->advanced = fresh ? 0 : static_cast<int32_t>(std::floor((g - t_d) / c + 0.5));
    clock->game_position += clock->advanced * clock->frames_per_image;
  } else {
    // With no refresh grid the image goes out as soon as drawing should be done, with a quarter
    // more margin, but not sooner than one period after the last. The position then moves by the
    // exact elapsed share, not by whole images.
    const double t = t_now + 1.25 * clock->margin + kPacingSlackNs;
    g = fresh ? t : std::max(t, t_d + c);
    clock->planned_present = static_cast<uint64_t>(std::llround(g));
    if (!fresh) {
      clock->advanced = static_cast<int32_t>(std::floor((g - t_d) / c + 0.5));
      clock->game_position += (g - t_d) / c * clock->frames_per_image;
    } else {
      clock->advanced = 0;
    }
  }
  if (clock->planned_present < now) clock->planned_present = now;
  ++clock->images;
  clock->last_deadline = static_cast<uint64_t>(std::llround(g));
}

// Takes the second largest time, so a single spike does not count. If even that exceeds 1.5 times
// the fifth, the top few are treated as spikes: 9, 8, 4, 3, 3 gives 3, while 5, 4, 4, 3, 3 gives
// 4. It sorts a copy because the ring's order is needed for overwriting, and the ring must hold at
// least five entries.
double pacing_ring_estimate(const double* ring) {
  double top[kPacingRingSize];
  std::copy(ring, ring + kPacingRingSize, top);
  std::partial_sort(top, top + 5, top + kPacingRingSize, std::greater<double>());
  return top[1] > 1.5 * top[4] ? top[4] : top[1];
}

void pacing_record_present_time(PacingClock* clock, uint64_t present_start, double drawing_time) {
  if (clock->new_frame) {
    clock->draw_new[clock->cursor_new] = drawing_time;
    clock->cursor_new = (clock->cursor_new + 1) % kPacingRingSize;
    clock->estimate_new = pacing_ring_estimate(clock->draw_new);
  } else {
    clock->draw_repeat[clock->cursor_repeat] = drawing_time;
    clock->cursor_repeat = (clock->cursor_repeat + 1) % kPacingRingSize;
    clock->estimate_repeat = pacing_ring_estimate(clock->draw_repeat);
  }
  // The margin for a new frame is never below that for a repeat, even while its own ring has only
  // small values.
  clock->estimate_new = std::max(clock->estimate_new, clock->estimate_repeat);
  if (clock->last_deadline != 0) {
    // Both modes allow a quarter period after the planned present: with V-Sync that plan lies one
    // period before the deadline, hence -0.75. Call this before the next pass replaces
    // last_deadline.
    const double allowed = static_cast<double>(clock->last_deadline) +
                           (clock->vsync ? -0.75 : 0.25) * clock->image_period;
    if (static_cast<double>(present_start) > allowed) ++clock->late;
  }
}

// Returns the next refresh time and its period, or 0 for both when either is missing, so callers
// never get one without the other.
uint64_t pacing_query_compositor(WindowState* window, double* period_ns) {
  const DisplayTiming timing = platform_display_timing_query(&window->timing, window->window, SDL_GetTicksNS());
  if (timing.next_vblank_ns == 0 || !(timing.period_ns > 0.0)) {
    *period_ns = 0.0;
    return 0;
  }
  *period_ns = timing.period_ns;
  return timing.next_vblank_ns;
}

void pacing_sample_gpu_time(SDL_Renderer* renderer, int phase) {
  (void)renderer;
  (void)phase;
}

void pacing_print_report(FILE* out, const PacingHistogram* histogram, const PacingClock* clock, float hz,
                         int in_refreshes) {
  // Also guards the averages below against dividing by zero.
  if (histogram->frames <= 0) return;
  const double frames = static_cast<double>(histogram->frames);
  std::fprintf(out, "Pacing on screen (%.2f Hz, expected %s): %ld frames, average %.2f ms, off the expected: %ld (%.1f%%)\n",
               static_cast<double>(hz), in_refreshes ? "in refreshes per frame" : "16.65 ms +-2",
               static_cast<long>(histogram->frames), histogram->sum_ms / frames, static_cast<long>(histogram->off),
               100.0 * static_cast<double>(histogram->off) / frames);
  std::fputs("  refreshes per frame:", out);
  for (int i = 0; i < kPacingRefreshBuckets; ++i) {
    if (histogram->refreshes[i] == 0) continue;
    // The last bucket collects everything from its index up, hence the ">=".
    std::fprintf(out, " %s%d: %ld", i == kPacingRefreshBuckets - 1 ? ">=" : "", i,
                 static_cast<long>(histogram->refreshes[i]));
  }
  std::fputs("\n  ms per frame:", out);
  for (int i = 0; i < kPacingMsBuckets; ++i) {
    if (histogram->ms[i] == 0) continue;
    std::fprintf(out, " %s%d: %ld", i == kPacingMsBuckets - 1 ? ">=" : "", i, static_cast<long>(histogram->ms[i]));
  }
  std::fputs("\n", out);
  std::fprintf(out,
               "Single clock (%s, %d per frame): %ld images, %ld delivered late, %ld without the frame ready, %ld jumps; "
               "estimated drawing %.2f ms (with the new frame; the others %.2f ms)\n",
               clock->vsync ? "V-Sync" : "no V-Sync", clock->frames_per_refresh, static_cast<long>(clock->images),
               static_cast<long>(clock->late), static_cast<long>(clock->not_ready), static_cast<long>(clock->jumps),
               clock->estimate_new / 1e6, clock->estimate_repeat / 1e6);
}

int64_t pacing_needed_frame(double game_position) {
  // Frame k covers positions above k - 1 up to k, so 4.3 needs frame 5. The small allowance keeps
  // a sum that lands a hair above 5 from asking for frame 6.
  return static_cast<int64_t>(std::ceil(game_position - 0.000001));
}

// Tries the shorter margin of a repeated image first, on a copy, so that a failed try leaves
// position and counters untouched. If the shown frame still covers the resulting position the copy
// is kept; otherwise the image is planned again with the margin for a new frame.
void pacing_advance_pass(PacingClock* clock, uint64_t now, uint64_t next_vblank, int64_t shown_frame) {
  PacingClock repeat = *clock;
  repeat.margin = clock->estimate_repeat;
  pacing_next_present(&repeat, now, next_vblank);
  if (shown_frame >= 0 && pacing_needed_frame(repeat.game_position) <= shown_frame) {
    *clock = repeat;
    return;
  }
  clock->margin = clock->estimate_new;
  pacing_next_present(clock, now, next_vblank);
}

// Call after pacing_advance_pass. When the wanted frame is not at hand it also moves game_position
// to what is really shown, so the next pass continues from there.
PacingFrameChoice pacing_choose_frame(PacingClock* clock, int64_t shown, int64_t available, int running) {
  PacingFrameChoice choice{};
  choice.needed = pacing_needed_frame(clock->game_position);
  if (!running) {
    choice.candidate = shown;
  } else if (shown >= 0 && choice.needed <= shown) {
    choice.candidate = shown;
    // The position may not fall before the start of the shown frame; this keeps the clock in step
    // with the clamped fraction.
    if (static_cast<double>(shown - 1) > clock->game_position) clock->game_position = static_cast<double>(shown - 1);
  } else if (available < choice.needed) {
    // Not ready in time: show the newest frame at its end rather than wait.
    choice.candidate = available;
    if (available >= 0) {
      ++clock->not_ready;
      clock->game_position = static_cast<double>(available);
      choice.event = "frame not ready";
    }
  } else if (available > choice.needed) {
    choice.candidate = available;
    // Starts the newer frame at its beginning, fraction 0. It counts as a jump only if something
    // was already on screen.
    clock->game_position = static_cast<double>(available - 1);
    if (shown >= 0) {
      ++clock->jumps;
      choice.event = "jump";
    }
  } else {
    choice.candidate = available;
  }
  // How far into the candidate the image is: position 7.25 in frame 8 gives 0.25.
  choice.fraction = std::clamp(clock->game_position - static_cast<double>(choice.candidate - 1), 0.0, 1.0);
  return choice;
}

void pacing_log_clock_event(FILE* out, long frame_counter, const PacingFrameChoice* choice, int64_t available) {
  if (choice->event == nullptr) return;
  std::fprintf(out, "[frame %ld] clock: %s (requested %ld, ready %ld)\n", frame_counter, choice->event,
               static_cast<long>(choice->needed), static_cast<long>(available));
}

// Called repeatedly with the current compositor period; returns 1 once the measured rate has been
// more than 1% off plan_hz for a second. now must not be 0, since 0 marks unset times in the
// tracker. *measured_hz is written on every call.
int pacing_track_compositor(CompositorTracker* tracker, uint64_t now, double period_ns, float plan_hz,
                            float* measured_hz, FILE* pace_log, long frame_counter) {
  if (period_ns > 0.0 && pace_log != nullptr &&
      (tracker->logged_period <= 0.0 || std::fabs(period_ns - tracker->logged_period) > 0.002 * tracker->logged_period)) {
    std::fprintf(pace_log, "[%.2f s, frame %ld] compositor: %.2f Hz\n", static_cast<double>(now) / 1e9, frame_counter,
                 1e9 / period_ns);
    tracker->logged_period = period_ns;
  }
  const float rate = period_ns > 0.0 ? static_cast<float>(1e9 / period_ns) : 0.0f;
  if (tracker->window_start == 0) tracker->window_start = now;
  // Keeps the highest rate of the current and the previous half second. A brief dip is thus
  // hidden, and a real drop shows only once both windows have passed.
  if (now - tracker->window_start >= 500000000) {
    tracker->previous_max = tracker->window_max;
    tracker->window_max = 0.0f;
    tracker->window_start = now;
  }
  tracker->window_max = std::max(tracker->window_max, rate);
  const float measured = std::max(tracker->window_max, tracker->previous_max);
  *measured_hz = measured;
  if (measured > 0.0f && std::fabs(measured - plan_hz) > 0.01f * plan_hz) {
    if (tracker->mismatch_start == 0) {
      tracker->mismatch_start = now;
    } else if (now - tracker->mismatch_start >= 1000000000) {
      // A further mismatch has to last a full second again before the next request.
      tracker->mismatch_start = 0;
      return 1;
    }
  } else {
    tracker->mismatch_start = 0;
  }
  return 0;
}
