// What the platform knows of the display's refresh timing: the period of one
// refresh and when the next vertical blank comes. Where a desktop compositor
// would answer directly, Linux has no such query: the period comes from the
// display's current mode and the next vertical blank is estimated from the
// times at which V-Synced presents returned. Either may be unknown (0).
#pragma once
#include <cstdint>

struct SDL_Window;

// The present times the estimate is built from; one per window, zeroed at start.
struct DisplayTimingState {
  uint64_t last_present_end;  // SDL ticks ns when the last present returned; 0 none
};

struct DisplayTiming {
  double period_ns;         // one refresh; 0 unknown
  uint64_t next_vblank_ns;  // SDL ticks ns; 0 unknown
};

// An anchor older than this says nothing any more about the phase: the mode's
// nominal rate drifts from the real one by a fraction of a millisecond a
// second, and a stalled loop may have skipped any number of refreshes.
constexpr uint64_t kDisplayTimingAnchorMaxAgeNs = 250000000;

// Called right after a present returns (under V-Sync that is just after a
// vertical blank).
void platform_display_timing_note_present(DisplayTimingState* state, uint64_t present_end_ns);

// The refresh period of the current mode of the window's display; 0 when the
// display reports no rate (or there is no window).
double platform_display_timing_period(SDL_Window* window);

// The first refresh boundary at or after now, counted in whole periods from
// the anchor; 0 when the anchor or the period is unknown, the anchor lies in
// the future or is older than kDisplayTimingAnchorMaxAgeNs.
uint64_t platform_display_timing_next_vblank(uint64_t anchor_ns, double period_ns, uint64_t now_ns);

// The period and the next vertical blank as far as they are known now.
DisplayTiming platform_display_timing_query(const DisplayTimingState* state, SDL_Window* window,
                                            uint64_t now_ns);
