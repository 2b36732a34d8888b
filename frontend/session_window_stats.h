// What the window thread counts for a recorded session's statistics. The
// game thread's periodic write reads it while the window thread goes on, so
// the display-mode bits are an atomic and everything else is copied in and
// out under the spin lock.
#pragma once
#include <atomic>
#include <cstdint>

#include "frontend/pacing.h"

constexpr int kSessionMarksSize = 1200;
constexpr int kSessionMarksLimit = 1184;  // no mark is added once the text is this long

// The display modes used while the game ran with the menu closed.
constexpr int32_t kSessionModeNoMotion = 1 << 0;
constexpr int32_t kSessionModeGpuMotion = 1 << 2;
constexpr int32_t kSessionModeCpuMotion = 1 << 3;

struct SessionWindowStats {
  std::atomic<int32_t> mode_bits;
  std::atomic_flag lock;
  // Under lock:
  char marks[kSessionMarksSize];  // " %ld" per F12 mark
  int32_t marks_length;
  int32_t replans;
  char switches[kPacingSwitchSize];
  int32_t images;
  int32_t late;
  int32_t not_ready;
  int32_t jumps;
};

// Adds " frame" to the marks while they are shorter than the limit.
void session_stats_add_mark(SessionWindowStats* stats, long frame);

// The window thread's figures as they stand after a pass.
void session_stats_update(SessionWindowStats* stats, const PacingClock* clock, int32_t replans,
                          const char* switches);

// A consistent copy of the locked part (the lock itself is left clear).
void session_stats_copy(SessionWindowStats* stats, SessionWindowStats* out);
