// ADPCM unit: tables, rates, the decoder on known nibbles, the length
// counter's flags, and the output filters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "console/adpcm.h"
#include "tests/console/scsi_host.h"

namespace {

// The console's clock and the PSG's clock callback, one master clock at a time.
void run_clocks(CdRig& rig, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    rig.console->master_clock += 1;
    cdunit_advance(rig.unit.get(), 1);
    cdunit_clock_callback(rig.unit.get(), 1);
  }
}

AdpcmUnit& adpcm(CdRig& rig) { return rig.unit->adpcm; }

// Puts bytes at address 0 and readies a play of `length` bytes from there at `rate`.
void prepare_play(CdRig& rig, const std::vector<uint8_t>& bytes, uint16_t length, uint8_t rate) {
  for (size_t i = 0; i < bytes.size(); ++i) adpcm(rig).ram[i] = bytes[i];
  rig.write(0x1808, 0x00);
  rig.write(0x1809, 0x00);
  rig.write(0x180D, 0x0C);  // read address = latch
  rig.write(0x1808, length & 0xFF);
  rig.write(0x1809, length >> 8);
  rig.write(0x180D, 0x10);  // length = latch
  run_clocks(rig, 1);
  rig.write(0x180D, 0x00);
  rig.write(0x180E, rate);
}

// Records the decoder value at each change, with the clock (counted from the
// play write) at which it appeared.
struct Decoded {
  std::vector<int> values;
  std::vector<uint64_t> clocks;
};
Decoded decode(CdRig& rig, uint8_t control, size_t ticks, uint64_t limit = 100000) {
  Decoded out;
  uint64_t begin = rig.now();
  rig.write(0x180D, control);
  while (out.values.size() < ticks && rig.now() - begin < limit) {
    uint32_t phase = adpcm(rig).nibble_phase;
    uint16_t addr = adpcm(rig).read_addr;
    run_clocks(rig, 1);
    if (adpcm(rig).nibble_phase != phase || adpcm(rig).read_addr != addr) {
      out.values.push_back(adpcm(rig).value);
      out.clocks.push_back(rig.now() - begin);
    }
  }
  return out;
}

}  // namespace

TEST(AdpcmTables, StepTableAndDeltas) {
  const int msm_steps[kAdpcmSteps] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,  50,
                                      55,  60,  66,  73,  80,  88,  97,  107, 118, 130, 143, 157, 173,
                                      190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598,
                                      658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  CdRig rig;
  for (int j = 0; j < kAdpcmSteps; ++j) {
    int s = msm_steps[j];
    // Magnitude 0 is step/8 alone; 7 the sum of all four parts.
    EXPECT_EQ(adpcm(rig).delta_table[j][0], s / 8) << j;
    EXPECT_EQ(adpcm(rig).delta_table[j][7], s / 8 + s / 4 + s / 2 + s) << j;
    EXPECT_EQ(adpcm(rig).delta_table[j][5], s / 8 + s / 4 + s) << j;
  }
  EXPECT_EQ(adpcm(rig).delta_table[0][7], 30);
}

TEST(AdpcmTables, SlotDelays) {
  CdRig rig;
  for (int t = 0; t < 36; ++t) {
    int read = t <= 26 ? 27 - t : (t <= 34 ? 1 : 28);
    int write = t <= 8 ? 9 - t : (t <= 25 ? 1 : 19 - (t - 26));
    EXPECT_EQ(adpcm(rig).read_slot_delay[t], read) << t;
    EXPECT_EQ(adpcm(rig).write_slot_delay[t], write) << t;
  }
}

TEST(AdpcmTables, LowPassCoefficients) {
  CdRig rig;
  EXPECT_NEAR(adpcm(rig).lp_a1, 0.4976590f, 1e-6);
  EXPECT_NEAR(adpcm(rig).lp_a2, -0.1629755f, 1e-6);
  EXPECT_NEAR(adpcm(rig).lp_gain, 0.6653165f, 1e-6);
  EXPECT_EQ(adpcm(rig).lp_gain, 1.0f - adpcm(rig).lp_a1 - adpcm(rig).lp_a2);
}

TEST(AdpcmRate, PeriodsAndLogLine) {
  struct Case {
    uint8_t value;
    int32_t period;
    const char* line;
  };
  const Case cases[] = {
      {0x0F, 43848429, "ADPCM $180E = 0F (32100 Hz)"},
      {0x0E, 87696858, "ADPCM $180E = 0E (16050 Hz)"},
      {0x00, 701574860, "ADPCM $180E = 00 (2006 Hz)"},
      {0xF8, 350787430, "ADPCM $180E = F8 (4012 Hz)"},  // only the low 4 bits count
  };
  CdRig rig;
  rig.console->master_clock = kMasterClockHz * 3 / 2;  // 1.50 s
  setenv("VUD_CD_LOG", "1", 1);
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    rig.write(0x180E, c.value);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(adpcm(rig).sample_period, c.period) << int(c.value);
    EXPECT_EQ(rig.read(0x180E), c.value);
    EXPECT_EQ(err, std::string("[1.50 s] ") + c.line + "\n");
  }
  unsetenv("VUD_CD_LOG");
  testing::internal::CaptureStderr();
  rig.write(0x180E, 0x0F);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AdpcmDecoder, KnownNibblesAtRate15) {
  CdRig rig;
  // Nibbles 7 7 F 0 8 3, high nibble first.
  prepare_play(rig, {0x77, 0xF0, 0x83}, 3, 15);
  Decoded d = decode(rig, 0x20, 6);
  // From 2048 at step 0: +30 (step 8, size 34), +63 (step 16, size 73),
  // -136 (step 24, size 157), +19 (step 23, size 143), -17 (step 22, size 130), +113.
  EXPECT_EQ(d.values, (std::vector<int>{2078, 2141, 2005, 2024, 2007, 2120}));
  ASSERT_EQ(d.clocks.size(), 6u);
  for (size_t n = 1; n <= 6; ++n) {
    // Tick n at the first whole clock where n periods of 16.16 clocks have passed (669.07 each).
    uint64_t want = (n * 43848429ULL + 65535) / 65536;
    EXPECT_EQ(d.clocks[n - 1], want) << n;
  }
  EXPECT_EQ(adpcm(rig).step, 21);
  EXPECT_EQ(adpcm(rig).read_addr, 3);
  EXPECT_EQ(adpcm(rig).length, 0u);
  EXPECT_EQ(adpcm(rig).end_flag, 1u);
  EXPECT_EQ(rig.read(0x180C) & 0x09, 0x09);  // playing and end
}

TEST(AdpcmDecoder, TickPeriodFollowsTheRate) {
  CdRig rig;
  prepare_play(rig, {0x11, 0x11}, 2, 14);
  Decoded d = decode(rig, 0x20, 3, 1000000);
  ASSERT_EQ(d.clocks.size(), 3u);
  for (size_t n = 1; n <= 3; ++n) EXPECT_EQ(d.clocks[n - 1], (n * 87696858ULL + 65535) / 65536) << n;
}

TEST(AdpcmDecoder, WrapsWithoutCustomVolumesAndClampsWith) {
  for (uint32_t custom : {0u, 1u}) {
    CdRig rig;
    adpcm(rig).custom_mix = custom;
    prepare_play(rig, {0x77, 0x77, 0x77}, 3, 15);
    Decoded d = decode(rig, 0x20, 6);
    int last = custom ? 4095 : (2048 + 30 + 63 + 136 + 293 + 631 + 1357) & 0xFFF;
    EXPECT_EQ(d.values, (std::vector<int>{2078, 2141, 2277, 2570, 3201, last})) << custom;
  }
}

TEST(AdpcmDecoder, StopAtEndAndStopByBit5) {
  CdRig rig;
  prepare_play(rig, {0x12, 0x34}, 1, 15);
  decode(rig, 0x60, 2);  // with bit 6: stop once the length ran out
  EXPECT_EQ(adpcm(rig).length, 0u);
  run_clocks(rig, 1);
  EXPECT_EQ(adpcm(rig).playing, 0u);
  EXPECT_EQ(rig.read(0x180C) & 0x08, 0);

  prepare_play(rig, {0x12, 0x34}, 2, 15);
  decode(rig, 0x20, 1);
  EXPECT_EQ(adpcm(rig).playing, 1u);
  rig.write(0x180D, 0x00);
  run_clocks(rig, 1);
  EXPECT_EQ(adpcm(rig).playing, 0u);
}

TEST(AdpcmFlags, HalfEndAndIrq2) {
  CdRig rig;
  rig.write(0x1802, 0x0C);  // unmask half and end
  prepare_play(rig, std::vector<uint8_t>(4, 0x00), 0x8002, 15);
  EXPECT_EQ(rig.unit->irq_flags & 0x0C, 0);
  decode(rig, 0x20, 2);
  EXPECT_EQ(adpcm(rig).length, 0x8001u);
  EXPECT_EQ(rig.unit->irq_flags & 0x04, 0);  // the decoder tests <= $8000
  decode(rig, 0x20, 2);
  EXPECT_EQ(adpcm(rig).length, 0x8000u);
  EXPECT_EQ(rig.unit->irq_flags & 0x04, 0x04);
  EXPECT_EQ(rig.console->cpu.irq_request & 1, 1);
  rig.write(0x1802, 0x08);  // half masked: the line drops, the flag stays
  EXPECT_EQ(rig.console->cpu.irq_request & 1, 0);
  EXPECT_EQ(rig.unit->irq_flags & 0x04, 0x04);

  // The length runs out: end flag, $08, IRQ2 through the mask.
  adpcm(rig).length = 1;
  decode(rig, 0x20, 2);
  EXPECT_EQ(adpcm(rig).length, 0u);
  EXPECT_EQ(rig.unit->irq_flags & 0x08, 0x08);
  EXPECT_EQ(rig.console->cpu.irq_request & 1, 1);
  EXPECT_EQ(rig.read(0x180C) & 0x01, 1);

  // Loading the length clears the end flag again.
  rig.write(0x180D, 0x30);
  run_clocks(rig, 1);
  EXPECT_EQ(rig.unit->irq_flags & 0x08, 0);
  EXPECT_EQ(rig.console->cpu.irq_request & 1, 0);
  EXPECT_EQ(adpcm(rig).end_flag, 0u);

  // Reset (bit 7) clears both flags and holds the unit.
  adpcm(rig).length = 5;
  rig.write(0x180D, 0x00);
  cdunit_set_irq_flags(rig.unit.get(), 0x0C, true);
  rig.write(0x180D, 0x80);
  run_clocks(rig, 1);
  EXPECT_EQ(rig.unit->irq_flags & 0x0C, 0);
  EXPECT_EQ(adpcm(rig).length, 0u);
  EXPECT_EQ(adpcm(rig).value, 2048);
}

TEST(AdpcmOutput, SmoothingWithoutCustomVolumes) {
  CdRig rig;
  adpcm(rig).value = 2048 + 100;  // x = 1,000
  // DC blocker then z += (y - z) x 0.4: 1000 -> 400; 997 -> 638.8.
  const int want[] = {400, 638};
  for (int w : want) {
    adpcm_output_sample(&adpcm(rig));
    EXPECT_EQ(adpcm(rig).frame_buffer[adpcm(rig).frame_count - 2], w);
    EXPECT_EQ(adpcm(rig).frame_buffer[adpcm(rig).frame_count - 1], w);
  }
  EXPECT_EQ(adpcm(rig).frame_count, 4u);
}

TEST(AdpcmOutput, LowPassAndAveragingWithCustomVolumes) {
  CdRig rig;
  adpcm(rig).custom_mix = 1;
  // Half the sample's clocks at +100, half at +300: the average, 200, is what plays.
  adpcm(rig).value = 2048 + 100;
  adpcm_advance(&adpcm(rig), 240);
  adpcm(rig).value = 2048 + 300;
  adpcm_advance(&adpcm(rig), 240);
  adpcm_output_sample(&adpcm(rig));
  float z = adpcm(rig).lp_gain * 2000.0f;
  EXPECT_EQ(adpcm(rig).frame_buffer[0], static_cast<int16_t>(z));
  EXPECT_EQ(adpcm(rig).frame_buffer[0], 1330);
  EXPECT_EQ(adpcm(rig).accum, 0);
  EXPECT_EQ(adpcm(rig).accum_clocks, 0u);
}

TEST(AdpcmOutput, FadeGainIsSmoothedAndTheBufferWraps) {
  CdRig rig;
  rig.write(0x180F, 0x0A);  // fade on the ADPCM output
  rig.console->master_clock += kCdFadeSlowClocks;  // already at 0
  adpcm_output_sample(&adpcm(rig));
  EXPECT_FLOAT_EQ(adpcm(rig).fade_gain, 0.997f);
  rig.write(0x180F, 0x08);  // a CD audio fade leaves the ADPCM output alone: back towards 1
  adpcm_output_sample(&adpcm(rig));
  EXPECT_FLOAT_EQ(adpcm(rig).fade_gain, 0.997f + 0.003f * 0.003f);
  for (int i = 0; i < 1022; ++i) adpcm_output_sample(&adpcm(rig));
  EXPECT_EQ(adpcm(rig).frame_count, 0u);
}
