// Running a plan image by image: deadlines, the game position, stalls, the
// drawing-time estimates, late presents, the frame choice of a pass, the
// compositor tracker and the --frame-timing report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "frontend/pacing.h"

static PacingClock planned_clock(float rate, int32_t vsync, int32_t smooth) {
  PacingClock clock{};
  const PacingPlan plan = pacing_make_plan(rate, vsync, smooth);
  pacing_apply_plan(&clock, &plan);
  return clock;
}

constexpr uint64_t kStart = 5000000000ull;
constexpr double kPeriod60 = 1e9 / 60.0;

TEST(PacingClock, VSyncDeadlinesOnePerRefresh) {
  PacingClock clock = planned_clock(60.0f, 1, 1);
  // Fresh: the first refresh at least a period after the drawing could end.
  pacing_next_present(&clock, kStart, 0);
  const double first = kStart + 2 * kPeriod60;  // ceil((0.5 ms + c) / c) = 2
  EXPECT_NEAR(static_cast<double>(clock.last_deadline), first, 1.0);
  EXPECT_NEAR(static_cast<double>(clock.planned_present), first - kPeriod60, 1.0);
  EXPECT_EQ(clock.advanced, 0);
  EXPECT_DOUBLE_EQ(clock.game_position, 0.0);

  // Presenting on time moves one refresh, one game frame, per image.
  for (int i = 1; i <= 5; ++i) {
    pacing_next_present(&clock, clock.planned_present, 0);
    EXPECT_NEAR(static_cast<double>(clock.last_deadline), first + i * kPeriod60, 2.0);
    EXPECT_EQ(clock.advanced, 1);
    EXPECT_DOUBLE_EQ(clock.game_position, i);
  }
  EXPECT_EQ(clock.images, 6);

  // A pass that comes two refreshes late skips them in game time too.
  const uint64_t d = clock.last_deadline;
  pacing_next_present(&clock, d + static_cast<uint64_t>(1.5 * kPeriod60), 0);
  EXPECT_EQ(clock.advanced, 3);
  EXPECT_DOUBLE_EQ(clock.game_position, 8.0);
  EXPECT_NEAR(static_cast<double>(clock.last_deadline), d + 3 * kPeriod60, 2.0);
}

TEST(PacingClock, VSyncTwoRefreshesPerFrameAndTheVblank) {
  PacingClock clock = planned_clock(120.0f, 1, 1);
  const double c = 1e9 / 120.0;
  // A known vertical blank sets the phase: deadlines fall on it.
  const uint64_t vblank = kStart + 3000000;
  pacing_next_present(&clock, kStart, vblank);
  EXPECT_NEAR(static_cast<double>(clock.last_deadline), vblank + c, 1.0);  // ceil((0.5 ms + c - 3 ms) / c) = 1
  pacing_next_present(&clock, clock.planned_present, vblank + static_cast<uint64_t>(c));
  EXPECT_EQ(clock.advanced, 1);
  EXPECT_DOUBLE_EQ(clock.game_position, 0.5);
  // A deadline earlier than half a period after the last one moves on a period.
  const uint64_t d = clock.last_deadline;
  pacing_next_present(&clock, d - static_cast<uint64_t>(2 * c), d - static_cast<uint64_t>(2 * c));
  EXPECT_NEAR(static_cast<double>(clock.last_deadline), d + c, 2.0);
  EXPECT_EQ(clock.advanced, 1);
}

TEST(PacingClock, StallOver250msStartsFresh) {
  for (int vsync = 0; vsync <= 1; ++vsync) {
    SCOPED_TRACE(vsync);
    PacingClock clock = planned_clock(60.0f, vsync, 1);
    pacing_next_present(&clock, kStart, 0);
    pacing_next_present(&clock, clock.planned_present, 0);
    const double position = clock.game_position;
    // A pause: the next image restarts from now, game time does not jump.
    const uint64_t later = clock.last_deadline + kPacingStallNs + 1;
    pacing_next_present(&clock, later, 0);
    EXPECT_EQ(clock.advanced, 0);
    EXPECT_DOUBLE_EQ(clock.game_position, position);
    EXPECT_GE(clock.planned_present, later);
    // Exactly 250 ms is no stall yet.
    PacingClock edge = planned_clock(60.0f, vsync, 1);
    pacing_next_present(&edge, kStart, 0);
    pacing_next_present(&edge, edge.last_deadline + kPacingStallNs, 0);
    EXPECT_GT(edge.advanced, 0);
  }
}

TEST(PacingClock, WithoutVSyncFractionalPosition) {
  PacingClock clock = planned_clock(60.0f, 0, 1);  // image period 16.7 ms
  clock.margin = 2000000;
  pacing_next_present(&clock, kStart, 0);
  const double first = kStart + 1.25 * 2000000 + 500000;
  EXPECT_NEAR(static_cast<double>(clock.last_deadline), first, 1.0);
  EXPECT_EQ(clock.planned_present, clock.last_deadline);
  // Early pass: one image period after the last.
  pacing_next_present(&clock, kStart + 1000000, 0);
  EXPECT_NEAR(static_cast<double>(clock.last_deadline), first + 16700000.0, 1.0);
  EXPECT_EQ(clock.advanced, 1);
  EXPECT_NEAR(clock.game_position, 1.0, 1e-9);
  // Late pass: the position advances by the time that passed, in part-frames.
  const uint64_t d = clock.last_deadline;
  pacing_next_present(&clock, d + 20000000, 0);
  const double g = d + 20000000 + 1.25 * 2000000 + 500000;
  EXPECT_NEAR(static_cast<double>(clock.last_deadline), g, 1.0);
  EXPECT_NEAR(clock.game_position, 1.0 + (g - d) / 16700000.0, 1e-6);
  EXPECT_EQ(clock.advanced, 1);  // 1.49 periods rounds to 1
}

TEST(PacingClock, PlannedPresentNeverBeforeNow) {
  PacingClock clock = planned_clock(60.0f, 1, 1);
  // A vertical blank long past still gives a present time of now or later.
  pacing_next_present(&clock, kStart, kStart - 100000000);
  EXPECT_GE(clock.planned_present, kStart);
  EXPECT_GT(clock.last_deadline, kStart);
}

TEST(PacingClock, RingEstimate) {
  double ring[kPacingRingSize] = {};
  // Fewer than 5 samples: the 5th largest is 0, which every 2nd largest exceeds.
  ring[0] = 3e6;
  ring[1] = 2e6;
  EXPECT_DOUBLE_EQ(pacing_ring_estimate(ring), 0.0);
  // Steady times: the 2nd largest.
  for (int i = 0; i < kPacingRingSize; ++i) ring[i] = 2e6 + i * 1000;
  EXPECT_DOUBLE_EQ(pacing_ring_estimate(ring), 2e6 + 30 * 1000);
  // Outliers: the 2nd largest is far above the 5th, so the 5th is used.
  ring[3] = 40e6;
  ring[9] = 25e6;
  EXPECT_DOUBLE_EQ(pacing_ring_estimate(ring), 2e6 + 29 * 1000);
  // A single huge outlier never counts: the 2nd largest is a normal value.
  ring[9] = 2e6;
  EXPECT_DOUBLE_EQ(pacing_ring_estimate(ring), 2e6 + 31 * 1000);
}

TEST(PacingClock, RecordPresentTimeRingsAndLateCount) {
  PacingClock clock = planned_clock(60.0f, 1, 1);
  clock.new_frame = 0;
  for (int i = 0; i < 40; ++i) pacing_record_present_time(&clock, 0, 1e6);
  EXPECT_EQ(clock.cursor_repeat, 40 % kPacingRingSize);
  EXPECT_DOUBLE_EQ(clock.estimate_repeat, 1e6);
  // The new-frame estimate is never below the repeat one.
  EXPECT_DOUBLE_EQ(clock.estimate_new, 1e6);
  clock.new_frame = 1;
  for (int i = 0; i < 5; ++i) pacing_record_present_time(&clock, 0, 3e6);
  EXPECT_DOUBLE_EQ(clock.estimate_new, 3e6);
  EXPECT_EQ(clock.cursor_new, 5);
  EXPECT_EQ(clock.late, 0);  // no deadline yet

  // V-Sync: the present must start more than 3/4 of a period before the deadline.
  pacing_next_present(&clock, kStart, 0);
  const uint64_t d = clock.last_deadline;
  pacing_record_present_time(&clock, d - static_cast<uint64_t>(0.8 * kPeriod60), 3e6);
  EXPECT_EQ(clock.late, 0);
  pacing_record_present_time(&clock, d - static_cast<uint64_t>(0.7 * kPeriod60), 3e6);
  EXPECT_EQ(clock.late, 1);

  // Without V-Sync a quarter period after the deadline is still on time.
  PacingClock free_clock = planned_clock(60.0f, 0, 1);
  pacing_next_present(&free_clock, kStart, 0);
  const uint64_t fd = free_clock.last_deadline;
  pacing_record_present_time(&free_clock, fd + 4000000, 1e6);
  EXPECT_EQ(free_clock.late, 0);
  pacing_record_present_time(&free_clock, fd + 4300000, 1e6);
  EXPECT_EQ(free_clock.late, 1);
}

TEST(PacingClock, NeededFrame) {
  EXPECT_EQ(pacing_needed_frame(5.3), 6);
  EXPECT_EQ(pacing_needed_frame(6.0), 6);
  EXPECT_EQ(pacing_needed_frame(6.0000005), 6);
  EXPECT_EQ(pacing_needed_frame(0.0), 0);
}

TEST(PacingClock, PassTriesARepeatFirst) {
  // Two refreshes per frame: every other image repeats the shown frame.
  PacingClock clock = planned_clock(120.0f, 1, 1);
  clock.estimate_repeat = 1e6;
  clock.estimate_new = 4e6;
  pacing_next_present(&clock, kStart, 0);
  clock.game_position = 4.0;  // frame 4 on screen, its end reached
  pacing_advance_pass(&clock, clock.planned_present, 0, 4);
  // 4.5 needs frame 5: not a repeat, planned with the new-frame estimate.
  EXPECT_DOUBLE_EQ(clock.margin, 4e6);
  EXPECT_DOUBLE_EQ(clock.game_position, 4.5);
  EXPECT_EQ(clock.images, 2);
  clock.game_position = 4.0;
  pacing_advance_pass(&clock, clock.planned_present, 0, 5);
  // 4.5 is within frame 5, now shown: the repeat plan stands.
  EXPECT_DOUBLE_EQ(clock.margin, 1e6);
  EXPECT_EQ(clock.images, 3);
}

struct ChoiceCase {
  double position;
  int64_t shown;
  int64_t available;
  int64_t candidate;
  double position_after;
  double fraction;
  const char* event;
};

TEST(PacingClock, FrameChoiceTable) {
  const std::vector<ChoiceCase> cases = {
      {5.3, 6, 6, 6, 5.3, 0.3, nullptr},               // repeat of the shown frame
      {3.2, 6, 6, 6, 5.0, 0.0, nullptr},               // behind the shown frame: pulled up to its start
      {5.3, 5, 6, 6, 5.3, 0.3, nullptr},               // the next frame is ready
      {6.3, 5, 5, 5, 5.0, 1.0, "frame not ready"},     // shown at its end
      {6.3, -1, -1, -1, 6.3, 1.0, nullptr},            // nothing published yet
      {5.3, 4, 8, 8, 7.0, 0.0, "jump"},                // ahead: jump to the newest
      {5.3, -1, 8, 8, 7.0, 0.0, nullptr},              // first frame: no jump counted
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " shown " << c.shown << " available " << c.available);
    PacingClock clock{};
    clock.game_position = c.position;
    const PacingFrameChoice choice = pacing_choose_frame(&clock, c.shown, c.available, 1);
    EXPECT_EQ(choice.candidate, c.candidate);
    EXPECT_NEAR(clock.game_position, c.position_after, 1e-12);
    EXPECT_NEAR(choice.fraction, c.fraction, 1e-9);
    EXPECT_STREQ(choice.event, c.event);
    EXPECT_EQ(clock.not_ready, c.event != nullptr && std::string(c.event) == "frame not ready" ? 1 : 0);
    EXPECT_EQ(clock.jumps, c.event != nullptr && std::string(c.event) == "jump" ? 1 : 0);
  }
  // Not running: the shown frame stays, the clock too.
  PacingClock clock{};
  clock.game_position = 9.5;
  const PacingFrameChoice choice = pacing_choose_frame(&clock, 3, 10, 0);
  EXPECT_EQ(choice.candidate, 3);
  EXPECT_DOUBLE_EQ(clock.game_position, 9.5);
}

static std::string read_all(FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[512];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

TEST(PacingClock, ClockEventLine) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  PacingClock clock{};
  clock.game_position = 6.3;
  const PacingFrameChoice choice = pacing_choose_frame(&clock, 5, 5, 1);
  pacing_log_clock_event(out, 812, &choice, 5);
  PacingClock quiet{};
  const PacingFrameChoice none = pacing_choose_frame(&quiet, 0, 0, 1);
  pacing_log_clock_event(out, 813, &none, 0);
  EXPECT_EQ(read_all(out), "[frame 812] clock: frame not ready (requested 7, ready 5)\n");
  std::fclose(out);
}

TEST(PacingClock, CompositorTrackerReplansAfterASecond) {
  CompositorTracker tracker{};
  float measured = -1.0f;
  const double p120 = 1e9 / 120.0;
  uint64_t t = kStart;
  // Within 1 % of the plan: nothing.
  EXPECT_EQ(pacing_track_compositor(&tracker, t, 1e9 / 60.3, 60.0f, &measured, nullptr, 0), 0);
  EXPECT_NEAR(measured, 60.3f, 1e-3);
  // A rate 2x the plan's: the mismatch has to last a second.
  int replans = 0;
  uint64_t replan_at = 0;
  for (int i = 1; i <= 130 && replans == 0; ++i) {
    t += 10000000;
    if (pacing_track_compositor(&tracker, t, p120, 60.0f, &measured, nullptr, 0)) {
      ++replans;
      replan_at = t;
    }
  }
  EXPECT_EQ(replans, 1);
  EXPECT_NEAR(measured, 120.0f, 1e-3);
  EXPECT_EQ(replan_at, kStart + 10000000ull + 1000000000ull);  // started at the first 120 Hz pass
  // The highest rate of the previous half second still counts after the rate drops.
  t += 10000000;
  pacing_track_compositor(&tracker, t, 1e9 / 60.0, 120.0f, &measured, nullptr, 0);
  EXPECT_NEAR(measured, 120.0f, 1e-3);
  // An unknown period measures nothing once both windows have passed.
  t += 600000000;
  pacing_track_compositor(&tracker, t, 0.0, 120.0f, &measured, nullptr, 0);
  t += 600000000;
  pacing_track_compositor(&tracker, t, 0.0, 120.0f, &measured, nullptr, 0);
  EXPECT_EQ(measured, 0.0f);
  EXPECT_EQ(tracker.mismatch_start, 0u);
}

TEST(PacingClock, CompositorPaceLog) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  CompositorTracker tracker{};
  float measured = 0.0f;
  pacing_track_compositor(&tracker, 1500000000, 1e9 / 60.0, 60.0f, &measured, out, 7);
  pacing_track_compositor(&tracker, 1510000000, 1e9 / 60.05, 60.0f, &measured, out, 8);  // 0.08 %: not logged
  pacing_track_compositor(&tracker, 1520000000, 1e9 / 59.0, 60.0f, &measured, out, 9);
  EXPECT_EQ(read_all(out), "[1.50 s, frame 7] compositor: 60.00 Hz\n[1.52 s, frame 9] compositor: 59.00 Hz\n");
  std::fclose(out);
}

TEST(PacingClock, FrameTimingReport) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  PacingHistogram histogram{};
  PacingClock clock = planned_clock(60.0f, 1, 1);
  pacing_print_report(out, &histogram, &clock, 60.0f, 1);
  EXPECT_EQ(read_all(out), "");  // nothing without frames

  histogram.frames = 4;
  histogram.sum_ms = 70.0;
  histogram.off = 1;
  histogram.refreshes[1] = 3;
  histogram.refreshes[5] = 1;
  histogram.ms[17] = 3;
  histogram.ms[40] = 1;
  clock.images = 10;
  clock.late = 2;
  clock.not_ready = 1;
  clock.jumps = 3;
  clock.estimate_new = 2.5e6;
  clock.estimate_repeat = 1.25e6;
  pacing_print_report(out, &histogram, &clock, 60.0f, 1);
  EXPECT_EQ(read_all(out),
            "Pacing on screen (60.00 Hz, expected in refreshes per frame): 4 frames, average 17.50 ms, off the "
            "expected: 1 (25.0%)\n"
            "  refreshes per frame: 1: 3 >=5: 1\n"
            "  ms per frame: 17: 3 >=40: 1\n"
            "Single clock (V-Sync, 1 per frame): 10 images, 2 delivered late, 1 without the frame ready, 3 jumps; "
            "estimated drawing 2.50 ms (with the new frame; the others 1.25 ms)\n");
  std::fclose(out);

  out = std::tmpfile();
  PacingClock free_clock = planned_clock(75.0f, 0, 0);
  pacing_print_report(out, &histogram, &free_clock, 75.0f, 0);
  const std::string text = read_all(out);
  EXPECT_NE(text.find("(75.00 Hz, expected 16.65 ms +-2)"), std::string::npos);
  EXPECT_NE(text.find("Single clock (no V-Sync, 1 per frame)"), std::string::npos);
  std::fclose(out);
}
