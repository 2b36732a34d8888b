// The window's frame choice: which console frame an image shows, when the
// game thread may be signalled, the fixed plan's clock and the test pattern.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/frame_choice.h"
#include "frontend/window_loop.h"

namespace {

TEST(WindowFrameChoice, NeededFrameRoundsUpPastAMillionth) {
  EXPECT_EQ(frame_needed(5.3), 6);
  EXPECT_EQ(frame_needed(6.0), 6);
  EXPECT_EQ(frame_needed(6.0000005), 6);
  EXPECT_EQ(frame_needed(6.00001), 7);
  EXPECT_EQ(frame_needed(0.0), 0);
}

TEST(WindowFrameChoice, ClockAdjustmentTable) {
  struct Row {
    double position;
    int64_t shown;
    int64_t available;
    int running;
    int64_t candidate;
    double position_after;
    int not_ready;
    int jumps;
    double fraction;
  };
  const Row rows[] = {
      // The shown frame still covers the need: it stays, and the position is
      // pulled back to at most one frame before it.
      {4.5, 5, 6, 1, 5, 4.5, 0, 0, 0.5},
      {2.0, 5, 5, 1, 5, 4.0, 0, 0, 0.0},
      // The frame is not ready: the newest one is shown at its end.
      {6.4, 5, 6, 1, 6, 6.0, 1, 0, 1.0},
      // Nothing published yet: no count, the position stays.
      {0.5, -1, -1, 1, -1, 0.5, 0, 0, 1.0},
      // A newer frame than needed: jump to it (counted only once something was shown).
      {6.2, 5, 9, 1, 9, 8.0, 0, 1, 0.0},
      {0.0, -1, 3, 1, 3, 2.0, 0, 0, 0.0},
      // Exactly the needed frame: the clock stays.
      {6.25, 5, 7, 1, 7, 6.25, 0, 0, 0.25},
      // Not running: the shown frame, whatever is available.
      {6.25, 5, 9, 0, 5, 6.25, 0, 0, 1.0},
  };
  for (const Row& r : rows) {
    double position = r.position;
    int32_t not_ready = 0, jumps = 0;
    FrameChoice c = frame_choose(&position, &not_ready, &jumps, r.shown, r.available, r.running);
    SCOPED_TRACE(testing::Message() << "position " << r.position << " shown " << r.shown << " available "
                                    << r.available);
    EXPECT_EQ(c.candidate, r.candidate);
    EXPECT_DOUBLE_EQ(position, r.position_after);
    EXPECT_EQ(not_ready, r.not_ready);
    EXPECT_EQ(jumps, r.jumps);
    EXPECT_NEAR(c.fraction, r.fraction, 1e-9);
    EXPECT_EQ(c.event != nullptr, r.not_ready + r.jumps > 0);
  }
}

TEST(WindowFrameChoice, SignalRuleKeepsOneFrameInFlight) {
  struct Row {
    int32_t signals, taken, done, published;
    int64_t shown, counter;
    uint32_t semaphore;
    bool due;
  };
  const Row rows[] = {
      {3, 3, 3, 3, 10, 10, 0, true},
      {4, 3, 3, 3, 10, 10, 0, false},   // a signal not yet taken
      {3, 3, 3, 3, 9, 10, 0, false},    // the newest frame is not on screen yet
      {3, 3, 3, 3, 10, 10, 1, false},   // one outstanding
      {3, 3, 2, 3, 10, 10, 0, true},    // published, not yet marked done
      {3, 3, 2, 2, 10, 10, 0, false},   // taken but neither run nor published
      {0, 0, 0, 0, -1, 0, 0, true},     // nothing published yet: the first frame at once
      {0, 0, 0, 0, -1, 1, 0, false},    // after the menu drew over the picture
  };
  for (const Row& r : rows) {
    EXPECT_EQ(frame_signal_due(r.signals, r.taken, r.done, r.published, r.shown, r.counter, r.semaphore), r.due)
        << r.signals << " " << r.taken << " " << r.done << " " << r.published << " " << r.shown << " " << r.counter;
  }
}

TEST(WindowFrameChoice, FixedPlanAdvancesOneFramePerImage) {
  FixedClock clock{};
  clock.image_period = 16666666.0;
  clock.margin = 2000000.0;
  const uint64_t t0 = 1000000000;
  fixed_clock_advance(&clock, t0);
  EXPECT_DOUBLE_EQ(clock.game_position, 0.0);  // fresh: no game time yet
  EXPECT_GE(clock.planned_present, t0);
  const uint64_t first = clock.last_deadline;
  EXPECT_GE(static_cast<double>(first), t0 + clock.margin + clock.image_period);
  // The next pass right after the present: one period on.
  fixed_clock_advance(&clock, clock.planned_present + 100000);
  EXPECT_DOUBLE_EQ(clock.game_position, 1.0);
  EXPECT_NEAR(static_cast<double>(clock.last_deadline - first), clock.image_period, 2.0);
  // A pass two periods after the last deadline: the next deadline is the
  // first refresh a period after the drawing could end, four periods on, and
  // the game time skips the refreshes missed.
  const uint64_t late = clock.last_deadline + 2 * 16666666;
  fixed_clock_advance(&clock, late);
  EXPECT_DOUBLE_EQ(clock.game_position, 5.0);
  // A stall of more than 250 ms starts afresh.
  fixed_clock_advance(&clock, clock.last_deadline + 300000000);
  EXPECT_DOUBLE_EQ(clock.game_position, 5.0);
}

TEST(WindowTestPattern, BarsAndAMovingBlock) {
  std::vector<uint32_t> a(kTestPatternWidth * kTestPatternHeight), b(a.size());
  window_test_pattern(a.data(), 0);
  const uint32_t bars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                            0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i * 32 + 5], bars[i]) << i;  // row 0
  EXPECT_EQ(a[104 * 256 + 0], 0xFF808080u);
  EXPECT_EQ(a[135 * 256 + 31], 0xFF808080u);
  EXPECT_EQ(a[135 * 256 + 32], bars[1]);
  EXPECT_EQ(a[103 * 256 + 0], bars[0]);
  EXPECT_EQ(a[136 * 256 + 0], bars[0]);
  window_test_pattern(b.data(), 1);
  EXPECT_EQ(b[120 * 256 + 0], bars[0]);
  EXPECT_EQ(b[120 * 256 + 32], 0xFF808080u);
  window_test_pattern(b.data(), 223);
  EXPECT_EQ(b[120 * 256 + 254], 0xFF808080u);
  EXPECT_EQ(b[120 * 256 + 222], bars[6]);
  window_test_pattern(b.data(), 224);  // wrapped
  EXPECT_EQ(a, b);
}

}  // namespace
