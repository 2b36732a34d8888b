// The window's side of the hand-over: when the game thread may be signalled;
// and the test pattern of a run without a game.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/frame_choice.h"
#include "frontend/window_loop.h"

namespace {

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
