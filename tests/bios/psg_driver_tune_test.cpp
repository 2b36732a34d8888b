// A short three-channel tune played by the driver over frames: the frame
// sound is the same from run to run, holds the tune's fundamentals, and is
// written as a WAV file beside the test for listening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "console/console_setup.h"
#include "console/console_step.h"
#include "tests/bios/psg_driver_console.h"

namespace {

// Goertzel power of one frequency in the left channel, relative to the signal's power.
double tone_share(const std::vector<int16_t>& stereo, double frequency) {
  const double w = 2.0 * M_PI * frequency / 44100.0;
  double s1 = 0, s2 = 0, energy = 0;
  const size_t n = stereo.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const double x = stereo[2 * i];
    energy += x * x;
    const double s = x + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
  return energy > 0 ? power / (energy * static_cast<double>(n) / 2.0) : 0.0;
}

void write_wav(const std::string& path, const std::vector<int16_t>& stereo) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  const uint32_t data = static_cast<uint32_t>(stereo.size() * 2);
  const uint32_t header[] = {0x46464952u, 36 + data, 0x45564157u, 0x20746D66u, 16, 0x00020001u, 44100, 44100 * 4,
                             0x00100004u, 0x61746164u, data};
  std::fwrite(header, sizeof header, 1, f);
  std::fwrite(stereo.data(), 2, stereo.size(), f);
  std::fclose(f);
}

}  // namespace

class PsgDriverTune : public PsgDriverConsole {
 protected:
  std::vector<int16_t> play() {
    ConsolePtr console = driver(0);
    Console* k = console.get();
    // Melody C4 E4 G4 C5 (12 ticks each), a bass C3 and an alto E4 in sine
    // held under it; then all end. One tick per frame.
    const std::vector<uint8_t> melody = {0xDD, 0xFF, 0xE6, 0x00, 0xD0, 0x0C, 0x10, 0x50, 0x80, 0xD5, 0x10, 0xFF};
    const std::vector<uint8_t> bass = {0xDD, 0xCC, 0xE6, 0x00, 0xD3, 0x10, 0x30, 0xFF};
    const std::vector<uint8_t> alto = {0xDD, 0xEE, 0xDC, 0x1F, 0xE5, 0x01, 0xE6, 0x00, 0x50, 0x30, 0xFF};
    track(k, 0, 0x07, {melody, bass, alto});
    psg_call(k, 11, 0);
    std::vector<int16_t> sound;
    for (int frame = 0; frame < 60; ++frame) {
      tick(k);
      console_run_frame(k);
      sound.insert(sound.end(), k->psg_samples, k->psg_samples + k->psg_sample_count);
    }
    return sound;
  }
};

TEST_F(PsgDriverTune, ThreeChannelTuneIsStableAndHoldsItsFundamentals) {
  const std::vector<int16_t> first = play();
  const std::vector<int16_t> second = play();
  ASSERT_GT(first.size(), 44100u);  // a second of stereo frames
  EXPECT_EQ(first, second);
  const uint32_t crc = crc32(reinterpret_cast<const uint8_t*>(first.data()), first.size() * sizeof(int16_t));
  write_wav(::testing::TempDir() + "psg_driver_tune.wav", first);
  std::printf("tune: %zu values, CRC %08X, %spsg_driver_tune.wav\n", first.size(), crc, ::testing::TempDir().c_str());
  EXPECT_EQ(crc, 0xD701976Eu);

  // PSG tone frequency = 3,579,545 / (32 x period): C4 428, E4 339, G4 285,
  // C5 214, C3 855. The first 12 frames hold C4, the bass and the alto E4.
  const size_t frame_values = first.size() / 60;
  const std::vector<int16_t> opening(first.begin(), first.begin() + static_cast<long>(12 * frame_values));
  const double c4 = tone_share(opening, 3579545.0 / (32 * 428));
  const double c3 = tone_share(opening, 3579545.0 / (32 * 855));
  const double e4 = tone_share(opening, 3579545.0 / (32 * 339));
  const double off = tone_share(opening, 300.0);
  EXPECT_GT(c4, 20 * off);
  EXPECT_GT(c3, 20 * off);
  EXPECT_GT(e4, 20 * off);
  const std::vector<int16_t> top(first.begin() + static_cast<long>(37 * frame_values),
                                 first.begin() + static_cast<long>(47 * frame_values));
  EXPECT_GT(tone_share(top, 3579545.0 / (32 * 214)), 20 * tone_share(top, 3579545.0 / (32 * 428)));
  // After the tune ends the channels are silent.
  EXPECT_EQ(first.back(), first[first.size() - 2 * frame_values]);
}
