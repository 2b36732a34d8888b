// The pacing plan from a display rate, V-Sync and smooth motion: refreshes
// or images per game frame, periods, the speed ratio and the plan line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/pacing.h"

struct RateCase {
  float rate;
  int32_t n;
  double display_period;
  const char* line;
};

TEST(PacingPlan, VSyncRatesTable) {
  const std::vector<RateCase> cases = {
      {59.94f, 1, 1e9 / 59.94f, "Display at 59.94 Hz: one game frame every 1 display refresh(es).\n"},
      {60.0f, 1, 1e9 / 60.0, "Display at 60.00 Hz: one game frame every 1 display refresh(es).\n"},
      {119.88f, 2, 1e9 / 119.88f, "Display at 119.88 Hz: one game frame every 2 display refresh(es).\n"},
      {240.0f, 4, 1e9 / 240.0, "Display at 240.00 Hz: one game frame every 4 display refresh(es).\n"},
      {75.0f, 0, 1e9 / 75.0, "Display at 75.00 Hz: each image at the game position of the time it appears.\n"},
      {300.0f, 0, 1e9 / 300.0, "Display at 300.00 Hz: each image at the game position of the time it appears.\n"},
      {144.0f, 0, 1e9 / 144.0, "Display at 144.00 Hz: each image at the game position of the time it appears.\n"},
      // Below 20 Hz the plan runs as a 60 Hz display; the line keeps the rate reported.
      {15.0f, 1, 1e9 / 60.0, "Display at 15.00 Hz: one game frame every 1 display refresh(es).\n"},
      // No rate at all: the line shows the 60 Hz the plan uses rather than 0.00.
      {0.0f, 1, 1e9 / 60.0, "Display at 60.00 Hz: one game frame every 1 display refresh(es).\n"},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    const PacingPlan plan = pacing_make_plan(c.rate, 1, 1);
    EXPECT_EQ(plan.n, c.n);
    EXPECT_EQ(plan.vsync, 1);
    EXPECT_NEAR(plan.display_period, c.display_period, 1e-3);
    EXPECT_DOUBLE_EQ(plan.image_period, plan.display_period);
    if (c.n > 0) {
      EXPECT_DOUBLE_EQ(plan.frames_per_image, 1.0 / c.n);
    } else {
      // Free running: the console's own pace, exactly.
      EXPECT_DOUBLE_EQ(plan.frames_per_image, plan.display_period / kPacingFramePeriodNs);
      EXPECT_EQ(plan.speed_ratio_ppm, 1000000);
    }
    char line[256];
    pacing_plan_line(line, sizeof line, &plan);
    EXPECT_STREQ(line, c.line);
  }
}

TEST(PacingPlan, RefreshMultipleTolerance) {
  // Within 1.5 % of N x 60.05 Hz, N from 1 to 4.
  EXPECT_EQ(pacing_refreshes_per_frame(59.2f), 1);
  EXPECT_EQ(pacing_refreshes_per_frame(58.9f), 0);  // |58.9 - 60.05| = 1.15 > 0.8835
  EXPECT_EQ(pacing_refreshes_per_frame(180.0f), 3);
  EXPECT_EQ(pacing_refreshes_per_frame(100.0f), 0);
  EXPECT_EQ(pacing_refreshes_per_frame(360.3f), 0);  // N would be 6
}

TEST(PacingPlan, VSyncSpeedRatioFollowsTheDisplay) {
  // One frame per 59.94 Hz refresh runs the game that much slower than the console.
  const PacingPlan plan = pacing_make_plan(59.94f, 1, 1);
  EXPECT_EQ(plan.speed_ratio_ppm, static_cast<int32_t>(std::llround(kPacingFramePeriodNs / (1e9 / 59.94f) * 1e6)));
  EXPECT_LT(plan.speed_ratio_ppm, 1000000);
}

TEST(PacingPlan, WithoutVSync) {
  // 60 Hz with smooth motion: 1.002 x the display period is above the frame period.
  PacingPlan plan = pacing_make_plan(60.0f, 0, 1);
  EXPECT_EQ(plan.vsync, 0);
  EXPECT_EQ(plan.n, 1);
  EXPECT_NEAR(plan.image_period, 16700000.0, 1e-3);
  EXPECT_DOUBLE_EQ(plan.frames_per_image, 1.0);
  EXPECT_EQ(plan.speed_ratio_ppm, 997099);
  char line[256];
  pacing_plan_line(line, sizeof line, &plan);
  EXPECT_STREQ(line, "Display at 60.00 Hz, V-Sync off (G-Sync/FreeSync): 1 image(s) per game frame, 59.88 per second.\n");

  // 144 Hz is no multiple: images per frame = trunc(144 / 60.05) = 2, at the console's pace.
  plan = pacing_make_plan(144.0f, 0, 1);
  EXPECT_EQ(plan.n, 2);
  EXPECT_NEAR(plan.image_period, kPacingFramePeriodNs / 2, 1e-6);
  EXPECT_DOUBLE_EQ(plan.frames_per_image, 0.5);
  EXPECT_EQ(plan.speed_ratio_ppm, 1000000);

  // 240 Hz keeps its N of 4; a quarter frame is shorter than 1.002 refreshes.
  plan = pacing_make_plan(240.0f, 0, 1);
  EXPECT_EQ(plan.n, 4);
  EXPECT_NEAR(plan.image_period, 1.002e9 / 240.0, 1e-3);
  EXPECT_DOUBLE_EQ(plan.frames_per_image, 0.25);

  // Without smooth motion one image per game frame, whatever the display.
  plan = pacing_make_plan(240.0f, 0, 0);
  EXPECT_EQ(plan.n, 1);
  EXPECT_DOUBLE_EQ(plan.image_period, kPacingFramePeriodNs);
  EXPECT_EQ(plan.speed_ratio_ppm, 1000000);
  pacing_plan_line(line, sizeof line, &plan);
  EXPECT_STREQ(line, "Display at 240.00 Hz, V-Sync off (G-Sync/FreeSync): 1 image(s) per game frame, 60.05 per second.\n");

  // 50 Hz: N rounds to 1 but is 17 % off; trunc(50 / 60.05) = 0 is raised to 1.
  plan = pacing_make_plan(50.0f, 0, 1);
  EXPECT_EQ(plan.n, 1);
  EXPECT_NEAR(plan.image_period, 1.002e9 / 50.0, 1e-3);
}

struct CompositorCase {
  float mode_hz;
  float compositor_hz;  // 0: the compositor said nothing
  float measured_hz;
  float expected;
};

TEST(PacingPlan, RateFromModeCompositorAndMeasurement) {
  const std::vector<CompositorCase> cases = {
      {60.0f, 0.0f, 0.0f, 60.0f},      // the mode alone
      {60.0f, 48.0f, 0.0f, 60.0f},     // a submultiple-looking rate without a measurement: the mode's
      {60.0f, 45.0f, 0.0f, 60.0f},     // 0.75 x 60 is inside the band
      {60.0f, 44.0f, 0.0f, 44.0f},     // below it: kept
      {60.0f, 59.5f, 0.0f, 59.5f},     // 0.99 x 60 = 59.4: kept
      {60.0f, 48.0f, 48.0f, 48.0f},    // a measurement confirms it
      {60.0f, 0.0f, 120.0f, 120.0f},   // a higher measured rate wins
      {144.0f, 143.9f, 0.0f, 143.9f},  // the compositor's exact rate over the mode's
      {0.0f, 0.0f, 0.0f, 0.0f},        // nothing known
  };
  for (const CompositorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode_hz << " " << c.compositor_hz << " " << c.measured_hz);
    const double period = c.compositor_hz > 0.0f ? 1e9 / c.compositor_hz : 0.0;
    EXPECT_FLOAT_EQ(pacing_choose_rate(c.mode_hz, period, c.measured_hz), c.expected);
  }
}

TEST(PacingPlan, ApplyRestartsTheClock) {
  PacingClock clock{};
  clock.last_deadline = 123456789;
  clock.game_position = 42.5;
  const PacingPlan plan = pacing_make_plan(119.88f, 1, 1);
  pacing_apply_plan(&clock, &plan);
  EXPECT_EQ(clock.last_deadline, 0u);
  EXPECT_EQ(clock.frames_per_refresh, 2);
  EXPECT_EQ(clock.vsync, 1);
  EXPECT_DOUBLE_EQ(clock.frames_per_image, 0.5);
  EXPECT_DOUBLE_EQ(clock.game_position, 42.5);  // game time is not taken back
}

TEST(PacingPlan, SwitchListAndReplans) {
  char list[kPacingSwitchSize] = {};
  int32_t replans = 0;
  const PacingPlan screen = pacing_make_plan(60.0f, 1, 1);
  const PacingPlan free_running = pacing_make_plan(75.0f, 1, 1);
  const PacingPlan no_vsync = pacing_make_plan(144.0f, 0, 1);
  pacing_switch_append(list, &replans, 0, 0, &screen);
  pacing_switch_append(list, &replans, 1, 12, &free_running);
  pacing_switch_append(list, &replans, 2, 30, &no_vsync);
  EXPECT_STREQ(list, "0s 60.0Hz screen x1; 12s 75.0Hz screen x0; 30s 144.0Hz free x2");
  EXPECT_EQ(replans, 2);

  // Appends stop once the text reaches 660 bytes; re-plans are still counted.
  std::memset(list, 'a', kPacingSwitchStop);
  list[kPacingSwitchStop] = '\0';
  pacing_switch_append(list, &replans, 3, 40, &screen);
  EXPECT_EQ(std::strlen(list), static_cast<size_t>(kPacingSwitchStop));
  EXPECT_EQ(replans, 3);
  // Just under the stop an entry still goes in, within the 700 bytes.
  list[kPacingSwitchStop - 1] = '\0';
  pacing_switch_append(list, &replans, 4, 100000, &no_vsync);
  EXPECT_EQ(std::string(list + kPacingSwitchStop - 1), "; 100000s 144.0Hz free x2");
  EXPECT_LT(std::strlen(list), static_cast<size_t>(kPacingSwitchSize));
}
