/*
 * Passes the window thread's figures to the code that writes the session. Updates and copies of
 * the marks, switches and clock figures hold the same spin lock, so a copy never shows a
 * half-finished update of them.
 */
#include "frontend/session_window_stats.h"

#include <cstdio>
#include <cstring>

namespace {

// Not recursive: a thread that locks twice spins forever.
void lock(SessionWindowStats* stats) {
  while (stats->lock.test_and_set(std::memory_order_acquire)) {
  }
}
void unlock(SessionWindowStats* stats) { stats->lock.clear(std::memory_order_release); }

}  // namespace

void session_stats_add_mark(SessionWindowStats* stats, long frame) {
  lock(stats);
  if (stats->marks_length < kSessionMarksLimit) {
    const int room = kSessionMarksSize - stats->marks_length;
    const int n = std::snprintf(stats->marks + stats->marks_length, static_cast<size_t>(room), " %ld", frame);
    // At length 1183 the room is 17, so " 123456" fits and makes 1190, past the limit for another
    // mark. A cut number is not counted, and the next line removes it.
    if (n > 0 && n < room) stats->marks_length += n;
    stats->marks[stats->marks_length] = '\0';
  }
  unlock(stats);
}

void session_stats_update(SessionWindowStats* stats, const PacingClock* clock, int32_t replans,
                          const char* switches) {
  lock(stats);
  stats->images = clock->images;
  stats->late = clock->late;
  stats->not_ready = clock->not_ready;
  stats->jumps = clock->jumps;
  // The switch list only grows with a re-plan: copied when the count moved.
  if (replans != stats->replans || stats->switches[0] == '\0') {
    std::snprintf(stats->switches, sizeof(stats->switches), "%s", switches);
  }
  // Stored after the comparison above, which needs the previous count.
  stats->replans = replans;
  unlock(stats);
}

void session_stats_copy(SessionWindowStats* stats, SessionWindowStats* out) {
  lock(stats);
  std::memcpy(out->marks, stats->marks, sizeof(out->marks));
  out->marks_length = stats->marks_length;
  out->replans = stats->replans;
  std::memcpy(out->switches, stats->switches, sizeof(out->switches));
  out->images = stats->images;
  out->late = stats->late;
  out->not_ready = stats->not_ready;
  out->jumps = stats->jumps;
  unlock(stats);
  // Read outside the lock, so the bits may be newer than the figures.
  out->mode_bits.store(stats->mode_bits.load());
}
