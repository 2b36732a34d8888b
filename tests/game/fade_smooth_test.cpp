// Fade smoothing: one channel's ramps as a table of frame sequences, and the
// whole palette's conversion with and without smoothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/vce.h"
#include "game/fade_smooth.h"

namespace {

struct Frame {
  int32_t value;
  bool in_fade;
  int32_t current;  // expected after the frame
};

struct Sequence {
  const char* what;
  std::vector<Frame> frames;
};

// count frames at value v (no change), each leaving current.
std::vector<Frame> hold(int32_t v, int32_t current, int count) { return std::vector<Frame>(count, {v, true, current}); }

std::vector<Frame> join(std::initializer_list<std::vector<Frame>> parts) {
  std::vector<Frame> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(FadeStepChannel, RampsAndSnapsAsATable) {
  // 7 -> 6 from a steady channel ramps over the default 4 frames (mode 2
  // from then on); a step 6 frames later ramps over 6 frames, by 64 / 6
  // rounded away from zero.
  const std::vector<Frame> first_step = {
      {7, false, 448}, {6, true, 432}, {6, true, 416}, {6, true, 400}, {6, true, 384}};
  const Sequence rows[] = {
      {"the first value is taken at once, in a fade or not", {{3, true, 192}, {3, true, 192}}},
      {"a two-level jump snaps", {{7, false, 448}, {5, true, 320}}},
      {"a change without in_fade snaps", {{7, false, 448}, {6, false, 384}, {7, false, 448}}},
      {"the default ramp is 4 frames", first_step},
      {"a fall 6 frames after the last change ramps over 6",
       join({first_step, hold(6, 384, 2),
             {{5, true, 373}, {5, true, 362}, {5, true, 351}, {5, true, 340}, {5, true, 329}, {5, true, 320},
              {5, true, 320}}})},
      {"a rise ramps the same way up",
       join({{{0, false, 0}, {1, true, 16}}, hold(1, 32, 1), hold(1, 48, 1), hold(1, 64, 3),
             {{2, true, 75}, {2, true, 86}, {2, true, 97}, {2, true, 108}, {2, true, 119}, {2, true, 128}}})},
      {"a step 1 frame after the last takes the default 4",
       {{7, false, 448}, {6, true, 432}, {5, true, 404}, {5, true, 376}, {5, true, 348}, {5, true, 320}}},
      {"a step 9 frames after the last takes the default 4",
       join({first_step, hold(6, 384, 5), {{5, true, 368}}})},
      {"a two-level jump in the middle of a ramp snaps", join({{{7, false, 448}, {6, true, 432}, {4, true, 256}}})},
  };
  for (const Sequence& row : rows) {
    FadeChannelState state{};
    for (size_t i = 0; i < row.frames.size(); ++i) {
      const Frame& f = row.frames[i];
      EXPECT_EQ(fade_step_channel(&state, f.value, f.in_fade), f.current) << row.what << ", frame " << i;
    }
  }
}

TEST(FadeStepChannel, TheFrameCounterSaturates) {
  FadeChannelState state{};
  fade_step_channel(&state, 4, false);
  for (int i = 0; i < 300; ++i) fade_step_channel(&state, 4, false);
  EXPECT_EQ(state.frames, 255);
  // Long after the last change a one-level step still ramps (over 4 frames).
  EXPECT_EQ(fade_step_channel(&state, 5, true), 4 * 64 + 16);
}

class FadeSmoothPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(states_, 0, sizeof states_);
    std::memset(&snapshot_, 0, sizeof snapshot_);
    for (int i = 0; i < kFadeColours; ++i) palette_[i] = static_cast<uint16_t>((i * 37) & 0x1FF);
  }
  FadeChannelState states_[kFadeColours][kFadeChannels];
  uint16_t palette_[kFadeColours];
  FadeSnapshot snapshot_;
  uint32_t out_[kFadeColours];
};

TEST_F(FadeSmoothPalette, SteadyColoursEqualTheConsolesOwn) {
  for (bool enabled : {false, true}) {
    EXPECT_EQ(fade_smooth_palette(states_, palette_, &snapshot_, out_, enabled), 0);
    for (int i = 0; i < kFadeColours; ++i) ASSERT_EQ(out_[i], vce_colour_cache[palette_[i]]) << i << " " << enabled;
  }
}

TEST_F(FadeSmoothPalette, OneFadeStepRampsOnlyTheColoursInTheFade) {
  palette_[0] = 0x1FF;
  palette_[1] = 0x1FF;
  fade_smooth_palette(states_, palette_, &snapshot_, out_, true);
  // Both fall by one level in every channel; only colour 0 is in the fade.
  palette_[0] = palette_[1] = 0x1B6;
  snapshot_.in_fade[0] = 1;
  EXPECT_EQ(fade_smooth_palette(states_, palette_, &snapshot_, out_, true), 1);
  EXPECT_EQ(out_[0], 0xFFF5F5F5u);  // 432 x 255 / 448 = 245 in each channel
  EXPECT_EQ(out_[1], vce_colour_cache[0x1B6]);
  // Blue alone in a fade: the other channels stay where they are.
  palette_[2] = 0x1FF;
  fade_smooth_palette(states_, palette_, &snapshot_, out_, true);
  palette_[2] = 0x1FE;
  snapshot_.in_fade[2] = 1;
  fade_smooth_palette(states_, palette_, &snapshot_, out_, true);
  EXPECT_EQ(out_[2], 0xFFFFFFF5u);
  // Without a snapshot nothing is in a fade.
  palette_[0] = 0x124;
  EXPECT_EQ(fade_smooth_palette(states_, palette_, nullptr, out_, true), 1);  // colour 2 still ramps
  EXPECT_EQ(out_[0], vce_colour_cache[0x124]);
}

TEST_F(FadeSmoothPalette, DisablingResetsTheRamps) {
  palette_[0] = 0x1FF;
  fade_smooth_palette(states_, palette_, &snapshot_, out_, true);
  palette_[0] = 0x1B6;
  snapshot_.in_fade[0] = 1;
  ASSERT_EQ(fade_smooth_palette(states_, palette_, &snapshot_, out_, true), 1);
  EXPECT_EQ(fade_smooth_palette(states_, palette_, &snapshot_, out_, false), 0);
  EXPECT_EQ(out_[0], vce_colour_cache[0x1B6]);
  // Enabled again, the colour starts afresh: taken at once.
  EXPECT_EQ(fade_smooth_palette(states_, palette_, &snapshot_, out_, true), 0);
  EXPECT_EQ(out_[0], vce_colour_cache[0x1B6]);
}

}  // namespace
