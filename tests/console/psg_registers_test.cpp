// Sound generator registers: tables, amplitudes, waveform/DDA/noise/LFO writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "console/psg.h"

namespace {

struct PsgFixture : ::testing::Test {
  std::unique_ptr<PsgState> owner = std::make_unique<PsgState>();
  PsgState* psg = owner.get();
  void SetUp() override { psgchip_reset(psg); }
  void w(int reg, int value) { psgchip_write(psg, 0x0800 | reg, static_cast<uint8_t>(value)); }
  // Selects a channel and sets its frequency, balance and control.
  void setup_channel(int c, int frequency, int balance, int control) {
    w(0, c);
    w(2, frequency & 0xFF);
    w(3, frequency >> 8);
    w(5, balance);
    w(4, control);
  }
  void load_wave(int c, const uint8_t* samples) {
    w(0, c);
    for (int i = 0; i < 32; ++i) w(6, samples[i]);
  }
  // Runs exactly n PSG clocks through the channels.
  void run_psg_clocks(int32_t n) {
    psgchip_advance(psg, static_cast<uint32_t>(n) * kPsgMasterPerClock);
    psgchip_catch_up(psg);
  }
  PsgChannel& ch(int c) { return psg->channels[c]; }
};

uint32_t lfsr_step(uint32_t r) {
  const uint32_t bit = ((r >> 0) ^ (r >> 1) ^ (r >> 11) ^ (r >> 12) ^ (r >> 17)) & 1;
  return (r >> 1) | (bit << 17);
}

TEST_F(PsgFixture, ResetStateAndVolumeTable) {
  const uint16_t expected[32] = {341, 287, 241, 203, 171, 143, 121, 101, 85, 72, 60, 51, 42, 36, 30, 25,
                                 21,  18,  15,  12,  10,  9,   7,   6,   5,  4,  3,  3,  2,  2,  1,  0};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(psg->volume_table[i], expected[i]) << "step " << i;
  for (int c = 0; c < kPsgChannels; ++c) {
    EXPECT_EQ(ch(c).noise_period, 1984);
    EXPECT_EQ(ch(c).lfsr, 1u);
    EXPECT_EQ(ch(c).amp_left, 0);
    EXPECT_EQ(ch(c).amp_right, 0);
  }
  EXPECT_EQ(psg->oversampling, 0);
  EXPECT_EQ(psg->ring_position, 0);
  EXPECT_EQ(psg->clock_callback, nullptr);
  EXPECT_EQ(psg->flag_callback, nullptr);
}

TEST_F(PsgFixture, FilterIsSymmetricAndPassesAConstant) {
  double sum = 0.0;
  for (int i = 0; i < kPsgFirTaps; ++i) {
    sum += psg->fir[i];
    EXPECT_EQ(psg->fir[i], psg->fir[63 - i]) << i;
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
  // The middle taps dominate a 20 kHz low-pass at 176.4 kHz.
  EXPECT_GT(psg->fir[31], 0.2f);
  EXPECT_LT(psg->fir[0], 0.001f);
}

TEST_F(PsgFixture, AmplitudeFromMainBalanceChannelBalanceAndVolume) {
  struct Case {
    int main, balance, control;
    int16_t left, right;
  } cases[] = {
      {0xFF, 0xFF, 0x9F, 341, 341},  // all at their maximum
      {0x00, 0xFF, 0x9F, 0, 0},      // main balance 0
      {0xFF, 0x00, 0x9F, 0, 0},      // channel balance 0
      {0xFF, 0xFF, 0x80, 0, 0},      // volume 0
      {0xFF, 0xFF, 0x9E, 287, 287},  // one step down
      {0xFF, 0xF0, 0x9F, 341, 0},    // left only
      {0xEF, 0xFF, 0x9F, 241, 341},  // main left nibble 14: 29, two steps
      {0xFF, 0x18, 0x9F, 2, 25},     // nibble 1 -> 3: a 28; nibble 8 -> 16: a 15
      {0x88, 0x88, 0x90, 0, 0},      // 93-16-16-16 = 45, at most 31: silence
  };
  for (const Case& c : cases) {
    w(1, c.main);
    setup_channel(3, 0x100, c.balance, c.control);
    EXPECT_EQ(ch(3).amp_left, c.left) << std::hex << c.main << " " << c.balance << " " << c.control;
    EXPECT_EQ(ch(3).amp_right, c.right) << std::hex << c.main << " " << c.balance << " " << c.control;
  }
  // A main balance write recomputes every channel.
  w(1, 0xFF);
  setup_channel(0, 0x100, 0xFF, 0x9F);
  setup_channel(5, 0x100, 0xFF, 0x9F);
  w(1, 0x0F);
  EXPECT_EQ(ch(0).amp_left, 0);
  EXPECT_EQ(ch(5).amp_left, 0);
  EXPECT_EQ(ch(5).amp_right, 341);
}

TEST_F(PsgFixture, FrequencyRegistersAndSelect) {
  w(0, 2);
  w(2, 0xAB);
  w(3, 0xFC);  // only bits 0-3 count
  EXPECT_EQ(ch(2).frequency, 0xCAB);
  w(2, 0x12);
  EXPECT_EQ(ch(2).frequency, 0xC12);
  w(0, 0x0B);  // value & 7 = 3
  EXPECT_EQ(psg->select, 3);
}

TEST_F(PsgFixture, IgnoredWritesChangeNothing) {
  setup_channel(4, 0x123, 0xFF, 0x9F);
  auto before = std::make_unique<PsgState>();
  std::memcpy(before.get(), psg, sizeof(PsgState));
  struct Case {
    int select, reg, value;
  } cases[] = {
      {6, 2, 0x55}, {6, 3, 0x05}, {6, 4, 0x9F}, {6, 5, 0xFF}, {6, 6, 0x1F}, {6, 7, 0x9F},
      {7, 2, 0x55}, {7, 4, 0xDF}, {7, 6, 0x11}, {0, 7, 0x9F}, {1, 7, 0x9F}, {2, 7, 0x9F},
      {3, 7, 0x9F}, {4, 10, 0xFF}, {4, 11, 0xFF}, {4, 12, 0xFF}, {4, 13, 0xFF}, {4, 15, 0xFF},
  };
  for (const Case& c : cases) {
    w(0, c.select);
    before->select = static_cast<uint8_t>(c.select);
    w(c.reg, c.value);
    EXPECT_EQ(std::memcmp(before.get(), psg, sizeof(PsgState)), 0)
        << "select " << c.select << " reg " << c.reg;
  }
}

TEST_F(PsgFixture, DataWritesLoadAStoppedChannelAndChangeAPlayingOne) {
  uint8_t wave[32];
  for (int i = 0; i < 32; ++i) wave[i] = static_cast<uint8_t>(i);
  w(1, 0xFF);
  setup_channel(1, 0x100, 0xFF, 0x1F);  // off, volume 31
  ch(1).wave_index = 5;
  load_wave(1, wave);
  EXPECT_EQ(ch(1).wave_index, 5);  // 32 writes end where they began
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ch(1).waveform[(5 + i) & 31], i);
  EXPECT_EQ(psg->wave_sum[1], 31 * 32 / 2);
  EXPECT_EQ(ch(1).last_data, 31);

  w(4, 0x9F);  // on
  ch(1).wave_index = 7;
  w(6, 0x3F);  // & $1F
  EXPECT_EQ(ch(1).wave_index, 7);
  EXPECT_EQ(ch(1).waveform[7], 31);
  EXPECT_EQ(psg->wave_sum[1], 31 * 32 / 2 - 2 + 31);
  EXPECT_EQ(ch(1).out_left, 341 * 31 * 2);
  EXPECT_EQ(ch(1).out_right, 341 * 31 * 2);
}

TEST_F(PsgFixture, DdaModeAndLeavingIt) {
  uint8_t wave[32];
  for (int i = 0; i < 32; ++i) wave[i] = static_cast<uint8_t>(10 + (i & 7));
  w(1, 0xFF);
  setup_channel(2, 0x40, 0xFF, 0x1F);
  load_wave(2, wave);
  w(4, 0x9F);
  run_psg_clocks(0x40 * 3 + 1);
  EXPECT_NE(ch(2).wave_index, 0);

  w(4, 0xDF);  // DDA on: index back to 0
  EXPECT_EQ(ch(2).wave_index, 0);
  EXPECT_EQ(ch(2).dda, 1);
  w(6, 0x17);
  EXPECT_EQ(ch(2).dda_value, 0x17);
  EXPECT_EQ(ch(2).waveform[0], 10);  // the waveform is untouched
  run_psg_clocks(500);
  EXPECT_EQ(ch(2).wave_index, 0);  // no stepping in DDA mode
  EXPECT_EQ(ch(2).out_left, 341 * 0x17 * 2);

  ch(2).counter = 7;
  w(4, 0x9F);  // DDA off: restart at sample 0, a full period, level at once
  EXPECT_EQ(ch(2).wave_index, 0);
  EXPECT_EQ(ch(2).counter, 0x40);
  EXPECT_EQ(ch(2).out_left, 341 * 10 * 2);

  // Frequency 0 restarts with a period of 4,096.
  w(2, 0);
  w(4, 0xDF);
  w(4, 0x9F);
  EXPECT_EQ(ch(2).counter, 4096);
}

TEST_F(PsgFixture, WaveformStepsOncePerPeriod) {
  struct Case {
    int frequency;
    int32_t clocks;
    int steps;
  } cases[] = {
      {0x100, 0x100 * 10, 10}, {0x100, 0x100 * 10 - 1, 9}, {1, 64, 64},
      {0, 4096 * 3, 3},        {0, 4096 * 3 - 1, 2},        {0xFFF, 0xFFF * 2, 2},
  };
  for (const Case& c : cases) {
    psgchip_reset(psg);
    setup_channel(3, c.frequency, 0xFF, 0x9F);
    ch(3).counter = c.frequency == 0 ? 4096 : c.frequency;  // a full period ahead
    run_psg_clocks(c.clocks);
    EXPECT_EQ(ch(3).wave_index, c.steps & 31) << c.frequency << " " << c.clocks;
  }
  // Many steps in one run still land on the right index and counter.
  psgchip_reset(psg);
  setup_channel(3, 7, 0xFF, 0x9F);
  ch(3).counter = 3;
  psgchip_channel_step(psg, 3, 3 + 7 * 40 + 2);  // 41 steps, 5 clocks into the next
  EXPECT_EQ(ch(3).wave_index, 41 & 31);
  EXPECT_EQ(ch(3).counter, 5);
}

TEST_F(PsgFixture, VeryHighFrequenciesGiveTheWaveformMean) {
  uint8_t wave[32];
  int sum = 0;
  for (int i = 0; i < 32; ++i) sum += wave[i] = static_cast<uint8_t>((i * 7) & 31);
  w(1, 0xFF);
  for (int f = 1; f <= 6; ++f) {
    setup_channel(0, f, 0xFA, 0x1F);
    load_wave(0, wave);
    w(4, 0x9F);
    run_psg_clocks(13);
    if (f <= 5) {
      EXPECT_EQ(ch(0).out_left, (sum * 341 * 2 + 16) >> 5) << f;
      EXPECT_EQ(ch(0).out_right, (sum * ch(0).amp_right * 2 + 16) >> 5) << f;
    } else {
      EXPECT_EQ(ch(0).out_left, 341 * ch(0).waveform[ch(0).wave_index] * 2);
    }
  }
}

TEST_F(PsgFixture, NoisePeriodsAndShiftRegister) {
  struct Case {
    int value;
    int32_t period;
  } cases[] = {{0x9F, 32}, {0x80, 1984}, {0x9E, 64}, {0x8F, 1024}, {0x1F, 32}};
  for (const Case& c : cases) {
    w(0, 5);
    w(7, c.value);
    EXPECT_EQ(ch(5).noise_period, c.period) << c.value;
    EXPECT_EQ(ch(5).noise_on, (c.value & 0x80) ? 1 : 0);
  }

  struct Run {
    int value;
    int32_t clocks;
    int steps;
  } runs[] = {  // the counter starts at 0: a step on the first clock, then one per period
      {0x9F, 3200, 101}, {0x9F, 3199, 100}, {0x80, 3200, 2}, {0x80, 1984 * 5, 6}, {0x80, 1984 * 5 - 1, 5}};
  for (const Run& r : runs) {
    psgchip_reset(psg);
    setup_channel(4, 0x100, 0xFF, 0x1F);  // noise runs even with the channel off
    w(7, r.value);
    run_psg_clocks(r.clocks);
    uint32_t expected = 1;
    for (int i = 0; i < r.steps; ++i) expected = lfsr_step(expected);
    EXPECT_EQ(ch(4).lfsr, expected) << r.value << " " << r.clocks;
  }
  EXPECT_EQ(lfsr_step(1), 0x20000u);

  // Heard as 31 or 0 by bit 0.
  psgchip_reset(psg);
  w(1, 0xFF);
  setup_channel(4, 0x100, 0xFF, 0x9F);
  w(7, 0x9F);
  for (int i = 0; i < 50; ++i) {
    run_psg_clocks(32);
    EXPECT_EQ(ch(4).out_left, (ch(4).lfsr & 1) ? 341 * 31 * 2 : 0);
  }
}

TEST_F(PsgFixture, LfoModulatesChannelZero) {
  uint8_t ramp[32], flat20[32];
  for (int i = 0; i < 32; ++i) {
    ramp[i] = static_cast<uint8_t>(i);
    flat20[i] = 20;
  }
  struct Case {
    int lfo_control;
    int32_t period;  // channel 0's effective period
  } cases[] = {
      {0x00, 100},           // no LFO: its own frequency
      {0x01, 100 + 4},       // 1 x (20 - 16)
      {0x02, 100 + 16},      // 4 x (20 - 16)
      {0x03, 100 + 64},      // 16 x (20 - 16)
  };
  for (const Case& c : cases) {
    psgchip_reset(psg);
    setup_channel(0, 100, 0xFF, 0x1F);
    load_wave(0, ramp);
    setup_channel(1, 0x200, 0xFF, 0x1F);
    load_wave(1, flat20);
    w(0, 0);
    w(4, 0x9F);
    w(0, 1);
    w(4, 0x9F);
    w(8, 3);
    w(9, c.lfo_control);
    run_psg_clocks(1);  // first step on the first clock
    const int before = ch(0).wave_index;
    run_psg_clocks(c.period * 10);
    EXPECT_EQ(ch(0).wave_index, (before + 10) & 31) << c.lfo_control;
    EXPECT_EQ(ch(0).counter, c.period - 1) << c.lfo_control;
  }
}

TEST_F(PsgFixture, LfoStepsChannelOneAtItsOwnRate) {
  uint8_t ramp[32];
  for (int i = 0; i < 32; ++i) ramp[i] = static_cast<uint8_t>(i);
  w(1, 0xFF);
  setup_channel(0, 100, 0xFF, 0x9F);
  setup_channel(1, 0x10, 0xFF, 0x1F);
  load_wave(1, ramp);
  w(4, 0x9F);
  w(8, 4);
  w(9, 0x81);  // halted and restarted: index 0, counter = 16 x 1 (control was 0)
  EXPECT_EQ(ch(1).wave_index, 0);
  EXPECT_EQ(ch(1).counter, 0x10);
  EXPECT_EQ(ch(1).dda_value, 0);
  w(9, 0x81);  // now the old control is 1: counter = 16 x 4
  EXPECT_EQ(ch(1).counter, 0x10 * 4);
  run_psg_clocks(1000);
  EXPECT_EQ(ch(1).wave_index, 0);  // halted by bit 7
  w(9, 0x01);                      // running: one step per 4 x 16 clocks
  run_psg_clocks(64 * 5);
  EXPECT_EQ(ch(1).wave_index, 5);
  EXPECT_EQ(ch(1).out_left, 341 * 5 * 2);  // heard as its current sample
}

}  // namespace
