// The Linux display-timing layer: the next vertical blank estimated from the
// last present, and "unknown" wherever that estimate would be a guess.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frontend/pacing.h"
#include "frontend/platform/platform_display_timing.h"
#include "frontend/window_state.h"

struct VblankCase {
  const char* name;
  uint64_t anchor;
  double period;
  uint64_t now;
  uint64_t expected;
};

TEST(PacingDisplayTiming, NextVblankTable) {
  constexpr uint64_t a = 10000000000ull;
  const double p = 1e9 / 60.0;
  const std::vector<VblankCase> cases = {
      {"no present yet", 0, p, a, 0},
      {"no period", a, 0.0, a + 1000, 0},
      {"anchor after now", a + 1, p, a, 0},
      {"anchor too old", a, p, a + kDisplayTimingAnchorMaxAgeNs + 1, 0},
      {"at the anchor", a, p, a, a},
      {"inside the first period", a, p, a + 1000, a + 16666667},
      {"a few periods on", a, p, a + 60000000, a + 66666667},
      {"oldest anchor still used", a, p, a + kDisplayTimingAnchorMaxAgeNs, a + 250000000},
  };
  for (const VblankCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform_display_timing_next_vblank(c.anchor, c.period, c.now), c.expected);
  }
}

TEST(PacingDisplayTiming, UnknownWithoutAWindow) {
  EXPECT_EQ(platform_display_timing_period(nullptr), 0.0);
  DisplayTimingState state{};
  platform_display_timing_note_present(&state, 123);
  EXPECT_EQ(state.last_present_end, 123u);
  const DisplayTiming timing = platform_display_timing_query(&state, nullptr, 200);
  EXPECT_EQ(timing.period_ns, 0.0);
  EXPECT_EQ(timing.next_vblank_ns, 0u);
  // The compositor query then fails with a period of 0, and the plan takes the mode's rate.
  auto window = std::make_unique<WindowState>();
  double period = -1.0;
  EXPECT_EQ(pacing_query_compositor(window.get(), &period), 0u);
  EXPECT_EQ(period, 0.0);
}
