// Sound through a real SDL device: a card image that plays one PSG tone,
// run by the program's own start-up and game thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/frontend/startup_test_run.h"
#include "tests/support/disc_fixture.h"

namespace {

constexpr double kPsgClockHz = 3579545.0;
constexpr int kTonePeriod = 0x100;  // 12-bit PSG frequency value
constexpr int kSilenceStereoFrames = 4 * 737;

// An 8 KiB card image: PSG channel 0 plays a square wave of period $100
// (436.96 Hz) at full volume, then the CPU waits forever with interrupts
// off. Frames still end: the video encoder runs on its own.
std::vector<uint8_t> tone_rom() {
  std::vector<uint8_t> rom(8192, 0);
  std::vector<uint8_t> code = {0x78, 0xD4, 0xA9, 0xFF, 0x53, 0x01};  // SEI, CSH, LDA #$FF, TAM #$01
  auto store = [&](uint8_t value, uint16_t address) {
    code.insert(code.end(), {0xA9, value, 0x8D, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)});
  };
  store(0x00, 0x0800);  // channel 0
  store(0xFF, 0x0801);  // main volume
  store(kTonePeriod & 0xFF, 0x0802);
  store(kTonePeriod >> 8, 0x0803);
  store(0x00, 0x0804);  // off: the wave index starts again
  for (int i = 0; i < 32; ++i) store(i < 16 ? 0x1F : 0x00, 0x0806);
  store(0xFF, 0x0805);  // balance
  store(0x9F, 0x0804);  // on, volume 31
  code.insert(code.end(), {0x80, 0xFE});  // BRA *
  std::copy(code.begin(), code.end(), rom.begin());
  rom[0x1FFE] = 0x00;  // reset vector $E000
  rom[0x1FFF] = 0xE0;
  return rom;
}

std::string write_file(const DiscTempFolder& folder, const char* name, const std::vector<uint8_t>& bytes) {
  std::string path = folder.file(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

std::vector<int16_t> read_samples(const std::string& path, size_t skip_bytes) {
  std::vector<int16_t> samples;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return samples;
  std::fseek(f, static_cast<long>(skip_bytes), SEEK_SET);
  int16_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 2, 4096, f)) > 0) samples.insert(samples.end(), buffer, buffer + got);
  std::fclose(f);
  return samples;
}

// The tone's frequency in one channel of interleaved stereo, from the
// spacing of its crossings of the mean. Spacings far above the typical one
// are gaps (a queue that ran dry on a slow build) and are left out.
double tone_frequency(const std::vector<int16_t>& stereo, size_t first_frame, size_t frames) {
  double mean = 0;
  for (size_t i = 0; i < frames; ++i) mean += stereo[2 * (first_frame + i)];
  mean /= static_cast<double>(frames);
  std::vector<double> spacings;
  double last = -1;
  for (size_t i = 1; i < frames; ++i) {
    double a = stereo[2 * (first_frame + i - 1)] - mean, b = stereo[2 * (first_frame + i)] - mean;
    if ((a < 0) == (b < 0)) continue;
    double at = static_cast<double>(i - 1) + a / (a - b);  // where the line between the two crosses
    if (last >= 0) spacings.push_back(at - last);
    last = at;
  }
  if (spacings.empty()) return 0;
  std::vector<double> sorted = spacings;
  std::sort(sorted.begin(), sorted.end());
  const double typical = sorted[sorted.size() / 2];
  double sum = 0;
  int count = 0;
  for (double d : spacings) {
    if (d < typical * 1.5 && d > typical * 0.5) {
      sum += d;
      ++count;
    }
  }
  return count ? 44100.0 / (2.0 * sum / count) : 0;
}

TEST(SoundQueueDeviceThreaded, DiskDeviceGetsSilenceThenTheTone) {
  DiscTempFolder folder;
  const std::string rom = write_file(folder, "tone.pce", tone_rom());
  const std::string raw = folder.file("device.raw");
  const std::string wav = folder.file("capture.wav");
  EnvironmentOverride output("SDL_AUDIO_DISK_OUTPUT_FILE", raw.c_str());
  StartupRun run = startup_run_words({"--frames", "600", "--audio-wav", wav, rom}, "dummy", "disk");
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.out.find("No sound"), std::string::npos) << run.out;
  const double want = kPsgClockHz / (32.0 * kTonePeriod);

  // The device: what start-up queued first is the four frames of silence.
  std::vector<int16_t> device = read_samples(raw, 0);
  ASSERT_GT(device.size(), static_cast<size_t>(2 * 44100 * 5)) << "the device played far less than 600 frames";
  size_t first_sound = 0;
  while (first_sound < device.size() && device[first_sound] == 0) ++first_sound;
  // Rate control resamples by a hair, which may smear the edge by a sample or two.
  EXPECT_GE(first_sound / 2, static_cast<size_t>(kSilenceStereoFrames - 8));
  const double heard = tone_frequency(device, 44100, 44100 * 4);
  EXPECT_NEAR(heard, want, want * 0.01);

  // The capture: about 600 frames of the tone, and its line.
  std::vector<int16_t> captured = read_samples(wav, 44);
  EXPECT_NEAR(static_cast<double>(captured.size()) / 2, 600 * 735.0, 600 * 5.0);
  EXPECT_NEAR(tone_frequency(captured, 1000, 44100 * 5), want, want * 0.01);
  char line[96];
  std::snprintf(line, sizeof(line), "--audio-wav: %ld samples; menu open at samples -1 to -1.",
                static_cast<long>(captured.size() / 2));
  EXPECT_TRUE(has_line(run.out, line)) << run.out;
}

// The device stops for 600 ms at frames 150 and 450; the game keeps making
// sound, so the queue passes its full level and is thrown away, near those
// frames and nowhere else.
TEST(SoundQueueDeviceThreaded, AudioHiccupOverflowsTheQueueNearItsFrames) {
  DiscTempFolder folder;
  const std::string rom = write_file(folder, "tone.pce", tone_rom());
  EnvironmentOverride log("VUD_AUDIO_LOG", "1");
  StartupRun run = startup_run_words({"--frames", "480", "--audio-hiccup", "600", rom});
  ASSERT_EQ(run.code, 0) << run.err;
  int lines = 0;
  size_t at = 0;
  // Only the overflows: a build slower than real time (the race detector's)
  // also runs the queue dry now and then, wherever it falls behind.
  while ((at = run.out.find("] sound: queue full, discarded", at)) != std::string::npos) {
    size_t open = run.out.rfind('[', at);
    double seconds = std::stod(run.out.substr(open + 1));
    const double frame = seconds * 59.82;
    EXPECT_TRUE((frame >= 150 && frame < 150 + 50) || (frame >= 450 && frame < 450 + 50)) << run.out;
    ++lines;
    ++at;
  }
  EXPECT_GE(lines, 1) << run.out;
}

}  // namespace
