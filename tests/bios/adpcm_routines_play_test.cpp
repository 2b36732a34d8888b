// ad_play, ad_stat and ad_stop, with the CD interrupt's end cause: a tone
// clip from the disc played at its rate and heard in the frame mix, the
// results and cycle totals of each path, the stop and the repeat flag.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/bios/adpcm_routines_fixture.h"

namespace {

// Rate 15 plays at 32,100 Hz and rate 14 at half of that.
constexpr double kRate14Hz = 32100.0 / 2.0;
constexpr double kToneHz = 1000.0;
constexpr uint32_t kClipSector = 10;
// Four whole sectors, the same count the first test asks ad_trans to load.
constexpr uint32_t kClipBytes = 4 * 2048;

// Encoded once and shared by the tests, since each of the 16,384 samples tries all sixteen
// nibbles. The encoder needs an initialised unit for its step table.
const std::vector<uint8_t>& tone_clip() {
  static const std::vector<uint8_t> clip = [] {
    std::unique_ptr<AdpcmUnit> unit(new AdpcmUnit);
    adpcm_init(unit.get(), nullptr);
    return adpcm_fixture_tone(*unit, kToneHz, kRate14Hz, kClipBytes);
  }();
  return clip;
}

// Gives each test its own console with a 40-sector disc whose sectors 10 to 13 hold the tone. k_
// only borrows the console from console_. The disc is declared first, so it outlives the console
// made from it.
class AdPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disc_fixture_write(adpcm_fixture_disc(40, kClipSector, tone_clip()), &disc_));
    console_ = cd_console_make(disc_);
    ASSERT_NE(console_, nullptr);
    k_ = console_.get();
  }
  AdpcmUnit& unit() { return k_->cd_unit->adpcm; }
  // Back in the caller's loop with no handler running.
  bool idle_in_caller() const { return k_->cpu.pc == kCdCallerDone && k_->cpu.s == 0xFF; }
  // Packs the arguments in the order ad_play takes them: length, address, two unused bytes, mode,
  // rate, with the low byte first. It checks only that the call returned; the result in A is left
  // to the caller.
  void play(uint16_t address, uint16_t length, uint8_t rate, uint8_t mode) {
    cd_set_args(k_, {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(address),
                     static_cast<uint8_t>(address >> 8), 0, 0, mode, rate});
    ASSERT_TRUE(cd_call(k_, kAdPlay).returned);
  }
  DiscFixture disc_;
  ConsolePtr console_;
  Console* k_ = nullptr;
};

// Upward zero crossings of one channel: the tone's frequency in Hz.
double measured_frequency(const std::vector<int16_t>& left) {
  int64_t first = -1, last = -1, crossings = 0;
  bool low = false;
  for (size_t i = 0; i < left.size(); ++i) {
    // A crossing counts only after the signal has been below -1000 and then rises above 1000, so
    // small ripples around zero are not counted twice.
    if (left[i] < -1000) low = true;
    if (low && left[i] > 1000) {
      low = false;
      if (first < 0) first = static_cast<int64_t>(i);
      last = static_cast<int64_t>(i);
      ++crossings;
    }
  }
  // A single crossing gives no period, and last - first would be zero.
  if (crossings < 2) return 0.0;
  // n crossings enclose n - 1 periods: 1,001 crossings over 44,100 samples give 1,000 Hz.
  return static_cast<double>(crossings - 1) * 44100.0 / static_cast<double>(last - first);
}

TEST_F(AdPlay, ToneClipFromTheDiscPlaysAtItsRate) {
  // Into ADPCM RAM at $2000 ...
  cd_set_args(k_, {0x04, 0x00, 0x00, 0x20, 0x00, 0x00, kClipSector, 0x00});
  ASSERT_TRUE(cd_call(k_, kAdTrans).returned);
  ASSERT_EQ(k_->cpu.a, 0);
  // ... read back ...
  cd_set_args(k_, {0x40, 0x00, 0x00, 0x28, 0x00, 0x20, 0x00, 0x00});
  ASSERT_TRUE(cd_call(k_, kAdRead).returned);
  // The read went to $2800, which is 0x800 into work RAM. Only 64 bytes make that trip; the next
  // check compares the whole clip in ADPCM RAM.
  EXPECT_EQ(std::memcmp(k_->work_ram + 0x800, tone_clip().data(), 0x40), 0);
  EXPECT_EQ(std::memcmp(unit().ram + 0x2000, tone_clip().data(), kClipBytes), 0);

  // ... and played at 16,050 Hz.
  play(0x2000, kClipBytes, 14, 0x00);
  EXPECT_EQ(k_->cpu.a, 0);
  EXPECT_EQ(unit().rate_reg, 14);
  EXPECT_EQ(unit().read_addr, 0x2000);
  EXPECT_EQ(unit().length, kClipBytes);
  EXPECT_EQ(unit().control & 0x60, 0x60);
  EXPECT_EQ(k_->cd_unit->irq_mask & 0x08, 0x08);  // the end interrupt
  EXPECT_EQ(cd_ram_byte(k_, 0x22A8) | cd_ram_byte(k_, 0x22A9) << 8, 0x2000);
  EXPECT_EQ(cd_ram_byte(k_, 0x22AA), 14);
  ASSERT_TRUE(cd_call(k_, kAdStat).returned);
  EXPECT_EQ(k_->cpu.a, 0x20);

  // 8,192 bytes are 16,384 samples: just over a second of frames.
  std::vector<int16_t> left;
  k_->cpu.p = static_cast<uint8_t>(k_->cpu.p & ~kFlagI);
  int frames = 0;
  // Waits for the play bit to drop and for the CPU to be back in the caller, so the checks below
  // never see a half-finished handler.
  for (; frames < 90 && !((unit().control & 0x20) == 0 && idle_in_caller()); ++frames) {
    ASSERT_EQ(console_run_frame(k_), 1);
    // The samples alternate left and right; only the left ones are kept.
    for (int32_t i = 0; i < k_->psg_sample_count; i += 2) left.push_back(k_->psg_samples[i]);
  }
  // 16,384 samples at 16,050 Hz last about 1.02 s, some 61 frames.
  EXPECT_GE(frames, 60);
  EXPECT_LT(frames, 90);  // the end interrupt stopped it
  EXPECT_EQ(unit().playing, 0u);
  EXPECT_EQ(k_->cd_unit->irq_mask & 0x0C, 0);
  EXPECT_NEAR(measured_frequency(left), kToneHz, 10.0);

  ASSERT_TRUE(cd_call(k_, kAdStat).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  EXPECT_EQ(k_->cpu.x, 0x01);  // the end of the length was reached
}

TEST_F(AdPlay, ResultsAndCycleTotals) {
  struct Case {
    const char* what;
    bool playing;  // a play runs when the routine is called
    uint16_t entry;
    uint8_t args[8];
    // A on return: 0x20 while a play runs, the rejected rate itself (0x10) for a bad one, 0 for a
    // successful start.
    uint8_t a;
    // Compared exactly, so a change to a routine's path shows up here. The three cases with a play
    // running share the part of 36 cycles.
    uint64_t cycles;
  } cases[] = {
      {"ad_stat idle", false, kAdStat, {}, 0x00, 41 + 4},
      {"ad_stat playing", true, kAdStat, {}, 0x20, 36 + 4},
      {"ad_stop", false, kAdStop, {}, 0x60, 54},
      {"ad_play busy", true, kAdPlay, {0x10, 0, 0, 0x10, 0, 0, 0, 0x0F}, 0x20, 36 + 22},
      {"ad_play rate 16", false, kAdPlay, {0x10, 0, 0, 0x10, 0, 0, 0, 0x10}, 0x10, 120},
      {"ad_play", false, kAdPlay, {0x10, 0, 0, 0x10, 0, 0, 0, 0x0F}, 0x00, 330},
      {"ad_cplay busy", true, kAdCplay, {0x40, 0, 0, 0, 0, 0, 0, 0x0F}, 0x20, 36 + 22},
      {"ad_cplay rate 16", false, kAdCplay, {0x40, 0, 0, 0, 0, 0, 0, 0x10}, 0x10, 41 + 146},
  };
  for (const Case& c : cases) {
    // A new console for each case, so a play started for one cannot make the next one busy.
    ConsolePtr console = cd_console_make(disc_);
    Console* k = console.get();
    if (c.playing) {
      // $8000 bytes at rate 15 last about two seconds, so the play is still running when the
      // routine under test is called.
      cd_set_args(k, {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F});
      ASSERT_TRUE(cd_call(k, kAdPlay).returned) << c.what;
    }
    cd_set_args(k, c.args);
    const CdCallResult r = cd_call(k, c.entry, 100);
    ASSERT_TRUE(r.returned) << c.what;
    EXPECT_EQ(k->cpu.a, c.a) << c.what;
    EXPECT_EQ(r.cycles, c.cycles) << c.what;
  }
}

// Rate 16 is one above the highest valid rate. It comes back in A with carry set, yet the mode,
// length and address are still stored.
TEST_F(AdPlay, BadRateKeepsThePlayValuesButDoesNotStart) {
  play(0x1234, 0x0567, 16, 0x80);
  EXPECT_EQ(k_->cpu.a, 16);
  EXPECT_NE(k_->cpu.p & kFlagC, 0);
  EXPECT_EQ(unit().control & 0x20, 0);
  EXPECT_EQ(unit().start_pending | unit().playing, 0u);
  // In memory order: the mode, the length $0567 and the address $1234, both low byte first.
  const uint8_t kept[] = {0x80, 0x67, 0x05, 0x34, 0x12};  // $22A5-$22A9
  EXPECT_EQ(std::memcmp(&cd_ram_byte(k_, 0x22A5), kept, sizeof kept), 0);
}

TEST_F(AdPlay, StopEndsAPlay) {
  play(0x0000, 0x8000, 15, 0x00);
  // The start is pending at first, so the test waits until the unit really plays before it stops
  // it.
  ASSERT_TRUE(adpcm_run_until(k_, [&] { return unit().playing == 1; }, kAdClocksPerSecond / 100));
  // Nonzero marks in the stream counters, so that the zeros found after the stop show that ad_stop
  // clears them.
  for (int i = 0; i < 3; ++i) cd_ram_byte(k_, 0x229D + i) = 0x11;
  ASSERT_TRUE(cd_call(k_, kAdStop).returned);
  EXPECT_EQ(k_->cpu.a, 0x60);
  EXPECT_EQ(unit().control & 0x60, 0);
  EXPECT_EQ(k_->cd_unit->irq_mask & 0x0C, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cd_ram_byte(k_, 0x229D + i), 0) << i;
  // The control bits are already clear when the routine returns, but the unit is given up to 1 ms
  // of console time to stop playing.
  ASSERT_TRUE(adpcm_run_until(k_, [&] { return unit().playing == 0; }, kAdClocksPerSecond / 1000));
}

TEST_F(AdPlay, RepeatProgramsTheLastPlayAgainAtTheEnd) {
  for (uint32_t i = 0; i < 0x400; ++i) unit().ram[0x1000 + i] = 0x17;
  play(0x1000, 0x0400, 15, 0x80);
  ASSERT_EQ(k_->cpu.a, 0);
  // 1,024 bytes at 32,100 Hz: 64 ms; the end interrupt serves the repeat.
  ASSERT_TRUE(adpcm_run_until(k_, [&] { return unit().length == 0; }, kAdClocksPerSecond / 5));
  ASSERT_TRUE(adpcm_run_until(k_, [&] { return unit().length == 0x400 && idle_in_caller(); },
                              kAdClocksPerSecond / 100));
  EXPECT_EQ(unit().read_addr, 0x1000);
  EXPECT_EQ(unit().rate_reg, 15);
  EXPECT_EQ(unit().control & 0x20, 0);  // programmed, not started
  EXPECT_EQ(cd_ram_byte(k_, 0x22A5), 0x80);
  // The end cause must not stay noted once the handler has served it.
  EXPECT_EQ(cd_ram_byte(k_, kBiosCdIrqCauses) & 0x08, 0);

  // Mode 1: play again with what the unit holds.
  play(0x0000, 0x0000, 0, 0x01);
  EXPECT_EQ(k_->cpu.a, 0);
  EXPECT_EQ(unit().control & 0x60, 0x60);
  EXPECT_EQ(unit().read_addr, 0x1000);
  EXPECT_EQ(unit().length, 0x400u);
}

}  // namespace
