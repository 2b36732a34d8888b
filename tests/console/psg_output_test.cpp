// Sound generator output: sample timing, callbacks, direct and oversampled
// output, mode switching and the frame mix.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "console/console.h"
#include "console/psg.h"
#include "console/psg_channel.h"

namespace {

constexpr uint32_t kFrame = kFrameClocks;
constexpr uint64_t kM = kMasterClockHz;
constexpr int16_t kFull = 341 * 31 * 2;  // a channel's loudest level

// Master clock at which output sample s (from 0) falls after a reset.
uint64_t sample_time(uint64_t s) { return ((s + 1) * kM + 44099) / 44100; }

struct Recorder {
  uint64_t clocks = 0;
  std::vector<uint64_t> sample_clocks;
  int flag_calls = 0;
  uint8_t flags = 0;
};

void on_clock(void* ctx, uint32_t clocks) { static_cast<Recorder*>(ctx)->clocks += clocks; }
void on_sample(void* ctx) {
  auto* r = static_cast<Recorder*>(ctx);
  r->sample_clocks.push_back(r->clocks);
}
uint8_t on_flags(void* ctx) {
  auto* r = static_cast<Recorder*>(ctx);
  ++r->flag_calls;
  return r->flags;
}

// Instruction-sized advances, reproducible.
struct Chunks {
  uint32_t state;
  uint32_t next(uint32_t most) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 16) % most;
  }
};

struct PsgOut : ::testing::Test {
  std::unique_ptr<PsgState> owner = std::make_unique<PsgState>();
  PsgState* psg = owner.get();
  Recorder rec;
  void SetUp() override { psgchip_reset(psg); }
  void w(int reg, int value) { psgchip_write(psg, 0x0800 | reg, static_cast<uint8_t>(value)); }
  void attach() {
    psg->clock_callback = on_clock;
    psg->sample_callback = on_sample;
    psg->callback_context = &rec;
    psg->flag_callback = on_flags;
    psg->flag_context = &rec;
  }
  // A channel held at a constant 5-bit value through DDA mode.
  void dda(int c, int value, int balance = 0xFF) {
    w(1, 0xFF);
    w(0, c);
    w(5, balance);
    w(4, 0xDF);
    w(6, value);
  }
  // A square wave: 16 samples of 31, then 16 of 0.
  void square(int c, int frequency, int balance = 0xFF) {
    w(1, 0xFF);
    w(0, c);
    w(4, 0x1F);
    for (int i = 0; i < 32; ++i) w(6, i < 16 ? 31 : 0);
    w(2, frequency & 0xFF);
    w(3, frequency >> 8);
    w(5, balance);
    w(4, 0x9F);
  }
  void advance_in_chunks(uint64_t clocks, Chunks& chunks, uint32_t most = 200) {
    while (clocks > 0) {
      uint32_t c = chunks.next(most);
      if (c > clocks) c = static_cast<uint32_t>(clocks);
      psgchip_advance(psg, c);
      clocks -= c;
    }
  }
};

TEST_F(PsgOut, AdvanceByZeroChangesNothingAndCallsNothing) {
  attach();
  square(2, 0x80);
  psgchip_advance(psg, 1000);
  auto before = std::make_unique<PsgState>();
  std::memcpy(before.get(), psg, sizeof(PsgState));
  const Recorder seen = rec;
  psgchip_advance(psg, 0);
  EXPECT_EQ(std::memcmp(before.get(), psg, sizeof(PsgState)), 0);
  EXPECT_EQ(rec.clocks, seen.clocks);
  EXPECT_EQ(rec.sample_clocks.size(), seen.sample_clocks.size());
  EXPECT_EQ(rec.flag_calls, seen.flag_calls);
}

// 3,600 frames in each mode and with the mode switched every frame: the
// frame counts add up to exactly 44,100 per second, every sample falls at its
// master clock, and the clock callback has seen exactly the clocks before it.
TEST_F(PsgOut, SampleCountsAndTimesOverManyFrames) {
  enum Mode { kDirect, kOversampled, kAlternating };
  for (Mode mode : {kDirect, kOversampled, kAlternating}) {
    psgchip_reset(psg);
    rec = Recorder{};
    attach();
    if (mode == kOversampled) psgchip_set_oversampling(psg, 1);
    Chunks chunks{7u + mode};
    static int16_t out[kPsgRingValues];
    uint64_t total = 0;
    for (uint64_t f = 0; f < 3600; ++f) {
      advance_in_chunks(kFrame, chunks);
      const int32_t n = psgchip_mix_frame(psg, out, nullptr);
      const uint64_t expected = ((f + 1) * kFrame * 44100) / kM - (f * kFrame * 44100) / kM;
      ASSERT_EQ(n, static_cast<int32_t>(expected * 2)) << "mode " << mode << " frame " << f;
      total += expected;
      if (mode == kAlternating) psgchip_set_oversampling(psg, static_cast<int>(f & 1) == 0);
    }
    EXPECT_EQ(total, 3600ull * kFrame * 44100 / kM);
    EXPECT_EQ(rec.clocks, 3600ull * kFrame);
    ASSERT_EQ(rec.sample_clocks.size(), total);
    EXPECT_EQ(rec.flag_calls, static_cast<int>(total));
    for (uint64_t s = 0; s < total; ++s)
      ASSERT_EQ(rec.sample_clocks[s], sample_time(s)) << "mode " << mode << " sample " << s;
  }
}

TEST_F(PsgOut, SquareWavePlaysAtItsPeriodAndAmplitude) {
  struct Case {
    int frequency;
    int oversampled;
  } cases[] = {{0x100, 0}, {0x100, 1}, {0x040, 0}, {0x040, 1}, {0x3A0, 0}, {0x3A0, 1}};
  for (const Case& c : cases) {
    psgchip_reset(psg);
    psgchip_set_oversampling(psg, c.oversampled);
    square(2, c.frequency, 0xF0);  // left only
    static int16_t out[kPsgRingValues];
    Chunks chunks{3};
    int rising = 0;
    int16_t last = 0;
    int16_t lo = 0, hi = 0, right_peak = 0;
    const int frames = 120;
    for (int f = 0; f < frames; ++f) {
      advance_in_chunks(kFrame, chunks);
      for (int i = 0; i < psg->ring_position; i += 2) {
        const int16_t v = psg->channels[2].ring[i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        const int16_t r = psg->channels[2].ring[i + 1];
        right_peak = r > right_peak ? r : right_peak;
      }
      const int32_t n = psgchip_mix_frame(psg, out, nullptr);
      // The first frame holds the filter's start-up ringing.
      for (int i = 0; i < n && f > 0; i += 2) {
        if (last < 0 && out[i] >= 0) ++rising;
        last = out[i];
      }
    }
    const double seconds = (frames - 1) * double(kFrame) / double(kM);
    const double cycles = seconds * (double(kM) / 6.0) / (32.0 * c.frequency);
    EXPECT_NEAR(rising, cycles, 2.0) << std::hex << c.frequency << " oversampled " << c.oversampled;
    EXPECT_EQ(right_peak, 0);
    if (c.oversampled) {
      // The low-pass rings around the edges by about 8%, never further.
      EXPECT_GT(hi, kFull);
      EXPECT_LT(hi, kFull + kFull / 10);
      EXPECT_GT(lo, -kFull / 10);
    } else {
      EXPECT_EQ(hi, kFull);
      EXPECT_EQ(lo, 0);
    }
  }
}

// In direct mode each sample is channel 4's noise bit as the shift register
// stands at that sample's PSG clock: a step on the first clock, then one per period.
TEST_F(PsgOut, NoiseFollowsTheShiftRegisterAtItsRate) {
  struct Case {
    int value;
    uint64_t period;
  } cases[] = {{0x9F, 32}, {0x80, 1984}, {0x90, 960}};
  for (const Case& c : cases) {
    psgchip_reset(psg);
    w(1, 0xFF);
    w(0, 4);
    w(5, 0xFF);
    w(7, c.value);
    w(4, 0x9F);
    Chunks chunks{11};
    advance_in_chunks(kFrame, chunks);
    const int samples = psg->ring_position / 2;
    uint32_t r = 1;
    uint64_t steps_done = 0;
    int ones = 0;
    for (int s = 0; s < samples; ++s) {
      const uint64_t psg_clocks = sample_time(s) / 6;
      const uint64_t steps = psg_clocks == 0 ? 0 : 1 + psg_clocks / c.period;
      for (; steps_done < steps; ++steps_done) {
        const uint32_t bit = (r ^ (r >> 1) ^ (r >> 11) ^ (r >> 12) ^ (r >> 17)) & 1;
        r = (r >> 1) | (bit << 17);
      }
      const int16_t expected = (r & 1) ? kFull : 0;
      ASSERT_EQ(psg->channels[4].ring[s * 2], expected) << c.value << " sample " << s;
      ones += (r & 1);
    }
    EXPECT_GT(ones, 0);  // it does sound
    EXPECT_LT(ones, samples);
  }
}

TEST_F(PsgOut, MixDcBlockerGainsAndSaturation) {
  static int16_t out[kPsgRingValues];
  EXPECT_EQ(psgchip_mix_frame(psg, out, nullptr), 0);  // nothing waiting

  // A silent chip mixes to exact zeros.
  psgchip_advance(psg, kFrame);
  int32_t n = psgchip_mix_frame(psg, out, nullptr);
  ASSERT_GT(n, 1400);
  for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], 0);

  // A constant level comes through at half scale, then settles to 0.
  dda(0, 31);
  psgchip_advance(psg, kFrame);
  n = psgchip_mix_frame(psg, out, nullptr);
  EXPECT_EQ(out[0], 10571);
  EXPECT_EQ(out[1], 10571);
  EXPECT_EQ(out[2], 10555);  // 10,571 x 0.9985
  EXPECT_LT(out[n - 2], out[0]);
  for (int f = 0; f < 30; ++f) {
    psgchip_advance(psg, kFrame);
    n = psgchip_mix_frame(psg, out, nullptr);
  }
  for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], 0) << i;

  // Gains by flag bit: channel 2 counts as an effect.
  psgchip_reset(psg);
  rec.flags = 0x04;
  psg->flag_callback = on_flags;
  psg->flag_context = &rec;
  dda(0, 31);
  dda(2, 16);
  psgchip_advance(psg, 2000);
  EXPECT_EQ(psg->sample_flags[0], 0x04);
  const float gains[2] = {1.0f, 0.25f};
  n = psgchip_mix_frame(psg, out, gains);
  ASSERT_GE(n, 2);
  EXPECT_EQ(out[0], 11935);  // (21,142 + 10,912 / 4) / 2
  psgchip_reset(psg);
  dda(0, 31);
  dda(2, 16);
  psgchip_advance(psg, 2000);
  psgchip_mix_frame(psg, out, nullptr);
  EXPECT_EQ(out[0], 16027);  // (21,142 + 10,912) / 2

  // Six loud channels clip at the top; once settled, silencing them all
  // clips at the bottom.
  psgchip_reset(psg);
  for (int c = 0; c < kPsgChannels; ++c) dda(c, 31);
  psgchip_advance(psg, 2000);
  psgchip_mix_frame(psg, out, nullptr);
  EXPECT_EQ(out[0], 32767);
  for (int f = 0; f < 30; ++f) {
    psgchip_advance(psg, kFrame);
    psgchip_mix_frame(psg, out, nullptr);
  }
  for (int c = 0; c < kPsgChannels; ++c) w(0, c), w(4, 0x00);
  psgchip_advance(psg, 2000);
  psgchip_mix_frame(psg, out, nullptr);
  EXPECT_EQ(out[0], -32768);
  EXPECT_EQ(out[1], -32768);
}

TEST_F(PsgOut, RingsWrapAfter1024Samples) {
  psgchip_advance(psg, static_cast<uint32_t>(sample_time(1029)));  // 1,030 samples
  static int16_t out[kPsgRingValues];
  EXPECT_EQ(psgchip_mix_frame(psg, out, nullptr), (1030 - 1024) * 2);
}

TEST_F(PsgOut, OversampledTickIsTheMeanLevelToTheMasterClock) {
  psgchip_set_oversampling(psg, 1);
  dda(3, 31);
  psgchip_advance(psg, 60);  // 10 PSG clocks at full level
  w(6, 0);                   // then silent
  psgchip_advance(psg, 62);  // the first tick falls at master clock 122
  EXPECT_EQ(psg->tick_phase, 1);
  const float expected = static_cast<float>(kFull * 60) * (1.0f / 122.0f);
  EXPECT_FLOAT_EQ(psg->history[3][psg->history_position], expected);
  EXPECT_FLOAT_EQ(psg->history[3][psg->history_position + 64], expected);
  EXPECT_FLOAT_EQ(psg->history[3][128 + psg->history_position], expected);
  EXPECT_EQ(psg->quiet_ticks[3 * 2], 0);
  EXPECT_EQ(psg->quiet_ticks[0], 64);  // channel 0 never sounded
}

TEST_F(PsgOut, OversampledConstantPassesAndSilenceIsExactlyZero) {
  psgchip_set_oversampling(psg, 1);
  dda(1, 31, 0xFF);
  psgchip_advance(psg, kFrame);
  const int last = psg->ring_position - 2;
  EXPECT_NEAR(psg->channels[1].ring[last], kFull, 1);
  EXPECT_EQ(psg->channels[0].ring[last], 0);
  static int16_t out[kPsgRingValues];
  psgchip_mix_frame(psg, out, nullptr);

  // Off: the filter tails away, and after 64 quiet ticks it gives exact 0.
  w(0, 1);
  w(4, 0x00);
  psgchip_advance(psg, 72 * 122);
  const int samples = psg->ring_position / 2;
  ASSERT_GT(samples, 17);
  EXPECT_EQ(psg->quiet_ticks[2], 64);
  EXPECT_EQ(psg->channels[1].ring[psg->ring_position - 2], 0);
  EXPECT_EQ(psg->channels[1].ring[psg->ring_position - 1], 0);
}

TEST_F(PsgOut, SwitchingModesKeepsTheNextSampleAndMakesNoClick) {
  // Back and forth without time passing: the direct phase is unchanged.
  for (uint32_t clocks : {1u, 100u, 486u, 487u, 12345u}) {
    psgchip_reset(psg);
    psgchip_advance(psg, clocks);
    const uint64_t phase = psg->sample_phase;
    psgchip_set_oversampling(psg, 1);
    psgchip_set_oversampling(psg, 1);  // already so: nothing
    psgchip_set_oversampling(psg, 0);
    EXPECT_EQ(psg->sample_phase, phase) << clocks;
  }

  // A steady channel through a switch to oversampled starts from silence and
  // rises through the filter's own step response (a 20 kHz low-pass rings by
  // about 8%), then holds its level; back to direct it holds its level at once.
  psgchip_reset(psg);
  dda(5, 31);
  psgchip_advance(psg, 5000);
  static int16_t out[kPsgRingValues];
  psgchip_mix_frame(psg, out, nullptr);
  psgchip_set_oversampling(psg, 1);
  psgchip_advance(psg, static_cast<uint32_t>(kM / 44100 * 40));
  const int samples = psg->ring_position / 2;
  ASSERT_GE(samples, 39);
  for (int s = 0; s < samples; ++s) {
    const int16_t v = psg->channels[5].ring[s * 2];
    EXPECT_GE(v, -kFull / 10) << s;
    EXPECT_LE(v, kFull + kFull / 10) << s;
    if (s >= 18) {
      EXPECT_NEAR(v, kFull, 1) << s;
    }
  }
  psgchip_mix_frame(psg, out, nullptr);
  psgchip_set_oversampling(psg, 0);
  psgchip_advance(psg, 5000);
  for (int s = 0; s < psg->ring_position / 2; ++s) EXPECT_EQ(psg->channels[5].ring[s * 2], kFull);
}

// Checks, as each oversampled sample is stored, that it is the filter's
// output for every channel and side.
int filter_mismatches = 0;
void check_filter(void* ctx) {
  const auto* psg = static_cast<const PsgState*>(ctx);
  const int pos = (psg->ring_position + kPsgRingValues - 2) % kPsgRingValues;
  for (int c = 0; c < kPsgChannels; ++c)
    for (int side = 0; side < 2; ++side)
      filter_mismatches += psg->channels[c].ring[pos + side] != psgchip_filter(psg, c, side);
}

// The result never depends on how the time was cut into advances.
TEST_F(PsgOut, OutputDoesNotDependOnAdvanceSizes) {
  for (int oversampled : {0, 1}) {
    auto other_owner = std::make_unique<PsgState>();
    PsgState* b = other_owner.get();
    PsgState* both[2] = {psg, b};
    for (PsgState* p : both) {
      psgchip_reset(p);
      psgchip_set_oversampling(p, oversampled);
      PsgState* saved = psg;
      psg = p;
      square(0, 0x123);
      square(1, 0x011);
      w(8, 2);
      w(9, 0x02);  // channel 1 modulates channel 0
      square(3, 0x003);
      w(0, 4), w(7, 0x9A), w(4, 0x9F), w(5, 0xF7);
      dda(5, 20);
      psg = saved;
    }
    filter_mismatches = 0;
    if (oversampled) {
      b->sample_callback = check_filter;
      b->callback_context = b;
    }
    Chunks chunks{5};
    static int16_t out_a[kPsgRingValues], out_b[kPsgRingValues];
    for (int f = 0; f < 4; ++f) {
      for (uint32_t t = 0; t < kFrame; ++t) psgchip_advance(psg, 1);
      uint64_t left = kFrame;
      while (left > 0) {
        uint32_t c = chunks.next(1500);
        if (c > left) c = static_cast<uint32_t>(left);
        psgchip_advance(b, c);
        left -= c;
      }
      const int32_t na = psgchip_mix_frame(psg, out_a, nullptr);
      const int32_t nb = psgchip_mix_frame(b, out_b, nullptr);
      ASSERT_EQ(na, nb);
      ASSERT_EQ(std::memcmp(out_a, out_b, sizeof(int16_t) * na), 0) << "oversampled " << oversampled << " frame " << f;
    }
    EXPECT_EQ(filter_mismatches, 0);
    bool any = false;
    for (int i = 0; i < 64; ++i) any = any || out_a[i] != 0;
    EXPECT_TRUE(any);
  }
}

// A register write (the frequency registers inline) brings its own channel up
// to date and leaves the others to catch up later: the output and every
// channel's state stay what a catch-up of all six channels at each write
// gives, through frequency, control, data, noise and balance writes, stopped
// and DDA channels, the LFO coming on and going off, and oversampling.
TEST_F(PsgOut, ChannelWritesMatchAWholeCatchUpAtEachWrite) {
  auto other_owner = std::make_unique<PsgState>();
  PsgState* whole = other_owner.get();
  PsgState* both[2] = {psg, whole};
  for (PsgState* p : both) {
    psgchip_reset(p);
    PsgState* saved = psg;
    psg = p;
    square(0, 0x123);
    square(1, 0x051);
    square(2, 0x002);
    square(3, 0x0A7);
    w(0, 4), w(7, 0x9A), w(4, 0x9F), w(5, 0xF7);
    dda(5, 20);
    psg = saved;
  }
  Chunks chunks{11};
  Chunks script{3};
  static int16_t out_a[kPsgRingValues], out_b[kPsgRingValues];
  for (int f = 0; f < 12; ++f) {
    // The LFO runs in frames 4 and 5, oversampling from frame 8 on.
    const int lfo = f == 4 ? 0x01 : (f == 6 ? 0x00 : -1);
    if (lfo >= 0) {
      psgchip_write(psg, 0x0809, static_cast<uint8_t>(lfo));
      psgchip_catch_up(whole);
      psgchip_write(whole, 0x0809, static_cast<uint8_t>(lfo));
    }
    if (f == 8) {
      psgchip_set_oversampling(psg, 1);
      psgchip_set_oversampling(whole, 1);
    }
    uint64_t left = kFrame;
    while (left > 0) {
      uint32_t c = chunks.next(300);
      if (c > left) c = static_cast<uint32_t>(left);
      psgchip_advance(psg, c);
      psgchip_advance(whole, c);
      left -= c;
      const int kind = static_cast<int>(script.next(8));
      int reg = 0, value = 0;
      switch (kind) {
        case 1: reg = 0, value = static_cast<int>(script.next(6)) - 1; break;
        case 2: reg = 2, value = static_cast<int>(script.next(256)) - 1; break;
        case 3: reg = 3, value = static_cast<int>(script.next(3)) - 1; break;
        case 4: reg = 4, value = (script.next(4) == 1 ? 0x00 : 0x80) | (script.next(6) == 1 ? 0x40 : 0x00) | 0x1C; break;
        case 5: reg = 5, value = static_cast<int>(script.next(256)) - 1; break;
        case 6: reg = 6, value = static_cast<int>(script.next(32)) - 1; break;
        case 7: reg = 7, value = (script.next(2) == 1 ? 0x80 : 0x00) | static_cast<int>(script.next(32) - 1); break;
        default: reg = 1, value = 0xEF; break;
      }
      psgchip_write_inline(psg, 0x0800 | static_cast<uint32_t>(reg), static_cast<uint8_t>(value));
      psgchip_catch_up(whole);
      psgchip_write(whole, 0x0800 | static_cast<uint32_t>(reg), static_cast<uint8_t>(value));
    }
    const int32_t na = psgchip_mix_frame(psg, out_a, nullptr);
    const int32_t nb = psgchip_mix_frame(whole, out_b, nullptr);
    ASSERT_EQ(na, nb);
    ASSERT_EQ(std::memcmp(out_a, out_b, sizeof(int16_t) * na), 0) << "frame " << f;
    for (int c = 0; c < kPsgChannels; ++c) {
      const PsgChannel& x = psg->channels[c];
      const PsgChannel& y = whole->channels[c];
      EXPECT_EQ(x.counter, y.counter) << "frame " << f << " channel " << c;
      EXPECT_EQ(x.wave_index, y.wave_index) << "frame " << f << " channel " << c;
      EXPECT_EQ(x.lfsr, y.lfsr) << "frame " << f << " channel " << c;
      EXPECT_EQ(x.noise_counter, y.noise_counter) << "frame " << f << " channel " << c;
      EXPECT_EQ(x.out_left, y.out_left) << "frame " << f << " channel " << c;
      EXPECT_EQ(x.out_right, y.out_right) << "frame " << f << " channel " << c;
    }
  }
  bool any = false;
  for (int i = 0; i < 64; ++i) any = any || out_a[i] != 0;
  EXPECT_TRUE(any);
}

}  // namespace
