/*
 * Estimates the next vertical blank by stepping whole refresh periods on from the end of the last
 * noted present. A query reads the period afresh from the display's current mode, so only that
 * anchor is kept between calls.
 */
#include "frontend/platform/platform_display_timing.h"

#include <SDL3/SDL.h>

#include <cmath>

void platform_display_timing_note_present(DisplayTimingState* state, uint64_t present_end_ns) {
  state->last_present_end = present_end_ns;
}

double platform_display_timing_period(SDL_Window* window) {
  if (window == nullptr) return 0.0;
  SDL_DisplayID display = SDL_GetDisplayForWindow(window);
  if (display == 0) display = SDL_GetPrimaryDisplay();
  if (display == 0) return 0.0;
  const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(display);
  if (mode == nullptr) return 0.0;
  // The exact fraction when the driver gives one: 59.94 Hz is 60000/1001, and
  // the float rate alone would put the estimate off by microseconds a frame.
  if (mode->refresh_rate_numerator > 0 && mode->refresh_rate_denominator > 0) {
    return static_cast<double>(mode->refresh_rate_denominator) * 1e9 / mode->refresh_rate_numerator;
  }
  if (mode->refresh_rate > 0.0f) return 1e9 / mode->refresh_rate;
  return 0.0;
}

uint64_t platform_display_timing_next_vblank(uint64_t anchor_ns, double period_ns, uint64_t now_ns) {
  // The negated comparison also turns away a NaN period, and the anchor test keeps the unsigned
  // subtraction below from wrapping.
  if (anchor_ns == 0 || !(period_ns > 0.0) || anchor_ns > now_ns) return 0;
  const uint64_t age = now_ns - anchor_ns;
  if (age > kDisplayTimingAnchorMaxAgeNs) return 0;
  // With a 10 ms period and an age of 25 ms, ceil(2.5) gives 3 periods, so the result is the
  // anchor plus 30 ms; an age of 0 returns the anchor itself.
  const double periods = std::ceil(static_cast<double>(age) / period_ns);
  return anchor_ns + static_cast<uint64_t>(std::llround(periods * period_ns));
}

DisplayTiming platform_display_timing_query(const DisplayTimingState* state, SDL_Window* window,
                                            uint64_t now_ns) {
  DisplayTiming timing{};
  timing.period_ns = platform_display_timing_period(window);
  timing.next_vblank_ns = platform_display_timing_next_vblank(state->last_present_end, timing.period_ns, now_ns);
  return timing;
}
