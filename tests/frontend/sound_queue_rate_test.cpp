// The queue's rate rule, the event trail and the --audio-wav capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/sound_queue.h"
#include "tests/support/disc_fixture.h"

namespace {

TEST(SoundQueue, RatioRule) {
  struct Row {
    int32_t queued;
    int32_t ppm;
    float want;
  };
  const float b = 1.001f;  // 1,001,000 ppm
  const Row rows[] = {
      {11792, 0, 1.0f},                                 // at the target: the base
      {11792, 1001000, b},
      {0, 0, 0.995f},                                   // empty: as slow as allowed
      {0, 1001000, 0.995f * b},
      {5896, 0, 1.0f * (1.0f + 0.005f * (5896.0f - 11792.0f) / 11792.0f)},  // half: inside the clamp
      {17688, 0, 1.0f * (1.0f + 0.005f * (17688.0f - 11792.0f) / 11792.0f)},
      {23584, 0, 1.005f},                               // the fast level itself: still clamped
      {23585, 0, 1.015f},                               // one byte past it: the jump
      {23585, 1001000, 1.015f * b},
      {44221, 0, 1.015f},                               // a discarded queue sets the ratio from its old level
      {11792, -5, 1.0f},                                // no speed known
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sound_rate_ratio(r.queued, r.ppm), r.want) << r.queued << " at " << r.ppm << " ppm";
  }
}

TEST(SoundQueue, EventTrailStopsWholeAtItsLimit) {
  PacingEvents events{};
  pacing_events_add(&events, "vazia", 12);
  pacing_events_add(&events, "window", 600);
  char text[kPacingEventsSize];
  pacing_events_copy(&events, text);
  EXPECT_STREQ(text, " vazia@12 window@600");
  // Fill past the limit: nothing is ever cut in the middle of a word.
  for (int i = 0; i < 400; ++i) pacing_events_add(&events, "cheia", 100000 + i);
  pacing_events_copy(&events, text);
  std::string trail = text;
  EXPECT_GE(trail.size(), static_cast<size_t>(kPacingEventsLimit));
  EXPECT_LT(trail.size(), static_cast<size_t>(kPacingEventsSize));
  EXPECT_EQ(trail.rfind(" cheia@"), trail.size() - 13) << trail;
  pacing_events_add(&events, "slow", 1);
  pacing_events_copy(&events, text);
  EXPECT_EQ(std::string(text), trail);
}

TEST(SoundQueue, CaptureKeepsEverySampleAndWritesAWav) {
  AudioCapture capture{};
  capture.menu_opened = capture.menu_closed = -1;
  ASSERT_EQ(sound_capture_start(&capture), 0);
  std::vector<int16_t> frame(737 * 2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<int16_t>(i * 37 - 9000);
  for (int f = 0; f < 10; ++f) ASSERT_EQ(sound_capture_append(&capture, frame.data(), 737), 0);
  EXPECT_EQ(capture.count, 7370);
  EXPECT_EQ(capture.samples[2 * 737 * 9 + 5], frame[5]);

  DiscTempFolder folder;
  const std::string path = folder.file("out.wav");
  ASSERT_EQ(sound_capture_write_wav(&capture, path.c_str()), 0);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(44 + 7370 * 4 + 1);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), 44u + 7370 * 4);
  std::fclose(f);
  auto u32 = [&](int at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24; };
  auto u16 = [&](int at) { return bytes[at] | bytes[at + 1] << 8; };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), 36u + 7370 * 4);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1);       // PCM
  EXPECT_EQ(u16(22), 2);       // stereo
  EXPECT_EQ(u32(24), 44100u);  // rate
  EXPECT_EQ(u32(28), 44100u * 4);
  EXPECT_EQ(u16(32), 4);
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(u32(40), 7370u * 4);
  EXPECT_EQ(static_cast<int16_t>(u16(44 + 2)), frame[1]);
  sound_capture_free(&capture);
}

TEST(SoundQueue, CaptureEndsAtTenMinutesAndAfterAFailedGrowth) {
  AudioCapture capture{};
  capture.menu_opened = capture.menu_closed = -1;
  // A capture that could not reserve its ten minutes grows as it goes.
  capture.samples = nullptr;
  capture.capacity = 0;
  std::vector<int16_t> frame(737 * 2, 1);
  ASSERT_EQ(sound_capture_append(&capture, frame.data(), 737), 0);
  EXPECT_EQ(capture.capacity, kCaptureFirstFrames);
  // Past ten minutes a frame is not taken, and the capture stays whole.
  capture.count = kCaptureMaxFrames - 100;
  capture.capacity = kCaptureMaxFrames;  // pretend: no copy is made at this count
  EXPECT_EQ(sound_capture_append(&capture, frame.data(), 737), 0);
  EXPECT_EQ(capture.count, kCaptureMaxFrames - 100);
  // One whose growth failed has stopped for good: no later frame lands
  // after a gap.
  capture.count = 7;
  capture.capacity = kCaptureFirstFrames;
  capture.stopped = 1;
  EXPECT_EQ(sound_capture_append(&capture, frame.data(), 737), -1);
  EXPECT_EQ(capture.count, 7);
  sound_capture_free(&capture);
}

}  // namespace
