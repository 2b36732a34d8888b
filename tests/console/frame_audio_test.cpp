/*
 * Checks how audio_mix_streams adds an ADPCM and a CD stream into a destination buffer in place,
 * with and without custom gains, and how console_sfx_channel_mask derives a channel mask from
 * bytes in work RAM. The mixer is called on plain arrays, so no running console is needed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/frame_audio.h"

namespace {

struct MixCase {
  const char* name;
  bool custom;
  float voices_gain;
  float cd_gain;
  int16_t dest;
  int16_t adpcm;
  int16_t cd;
  int16_t expected;
};

TEST(FrameAudio, MixArithmetic) {
  const MixCase cases[] = {
      {"plain clamps high", false, 1, 1, 30000, 10000, 0, 32767},
      {"plain clamps low", false, 1, 1, -30000, -10000, 0, -32768},
      {"plain adds all three", false, 1, 1, 100, 20, 3, 123},
      {"custom 1.5 rounds to even 2", true, 0.5f, 0, 0, 3, 0, 2},
      {"custom 2.5 rounds to even 2", true, 0.5f, 0, 0, 5, 0, 2},
      {"custom cd gain applies", true, 0, 0.25f, 10, 1000, 8, 12},
      {"custom clamps high", true, 1, 1, 32000, 32000, 0, 32767},
      {"custom clamps low", true, 1, 1, -32000, -32000, -32000, -32768},
  };
  for (const MixCase& c : cases) {
    MixSettings mix{};
    mix.custom_volumes = c.custom ? 1 : 0;
    mix.voices_gain = c.voices_gain;
    mix.cd_music_gain = c.cd_gain;
    int16_t dest[2] = {c.dest, c.dest};
    int16_t a[2] = {c.adpcm, c.adpcm};
    int16_t b[2] = {c.cd, c.cd};
    audio_mix_streams(dest, 2, a, 2, b, 2, &mix);
    EXPECT_EQ(dest[0], c.expected) << c.name;
    EXPECT_EQ(dest[1], c.expected) << c.name;
  }
}

TEST(FrameAudio, ShorterStreamsLeaveTheTailAlone) {
  std::vector<int16_t> dest(1470, 7);
  std::vector<int16_t> adpcm(1000, 1);
  std::vector<int16_t> cd(2048, 2);  // values past the destination are dropped
  audio_mix_streams(dest.data(), 1470, adpcm.data(), 1000, cd.data(), 2048, nullptr);
  // 7 + 1 + 2 while both streams last, then 7 + 2 once the ADPCM stream has ended.
  EXPECT_EQ(dest[999], 10);
  EXPECT_EQ(dest[1000], 9);
  EXPECT_EQ(dest[1469], 9);
}

TEST(FrameAudio, EffectChannelMaskFromDriverRam) {
  static Console console{};
  console.work_ram[0x02DF] = 1;
  const uint8_t channels[6] = {1, 0, 1, 0xFF, 1, 1};
  for (int i = 0; i < 6; ++i) console.work_ram[0x0607 + i] = channels[i];
  // Only a byte of exactly 1 sets its bit: channels 0, 2, 4 and 5 give 1 + 4 + 16 + 32 = 0x35, and
  // the 0xFF of channel 3 does not count.
  EXPECT_EQ(console_sfx_channel_mask(&console), 0x35);
  // With this byte at 0 the mask is empty even though the channel bytes are still set.
  console.work_ram[0x02DF] = 0;
  EXPECT_EQ(console_sfx_channel_mask(&console), 0);
}

}  // namespace
