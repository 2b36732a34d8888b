// ad_cplay: a stream from the disc started with 32 sectors and refilled by
// the CD interrupt at every half of the length, in reads of 16 sectors and
// a last shorter one; and the streams that end early: a busy drive at a
// refill, a refill that fails, a stream shorter than its first load.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "tests/bios/adpcm_routines_fixture.h"

namespace {

struct Refill {
  uint32_t sector;
  uint32_t count;
  uint16_t write_addr;
};

class AdStream : public ::testing::Test {
 protected:
  void make(uint32_t disc_sectors) {
    DiscFixtureDesc desc;
    desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, disc_sectors));
    ASSERT_TRUE(disc_fixture_write(desc, &disc_));
    console_ = cd_console_make(disc_);
    ASSERT_NE(console_, nullptr);
    k_ = console_.get();
  }
  AdpcmUnit& unit() { return k_->cd_unit->adpcm; }
  uint8_t& ram(uint16_t logical) { return cd_ram_byte(k_, logical); }
  uint32_t remainder() { return ram(0x229E) | ram(0x229F) << 8 | ram(0x22A0) << 16; }
  uint32_t next_sector() { return ram(0x22A1) << 16 | ram(0x22A2) << 8 | ram(0x22A3); }
  bool idle_in_caller() const { return k_->cpu.pc == kCdCallerDone && k_->cpu.s == 0xFF; }
  bool stream_over() { return (unit().control & 0x20) == 0 && idle_in_caller(); }

  void cplay(uint32_t first, uint32_t length, uint8_t rate) {
    cd_set_args(k_, {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                     static_cast<uint8_t>(length >> 16), 0, static_cast<uint8_t>(first >> 16),
                     static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first), rate});
    const CdCallResult r = cd_call(k_, kAdCplay);
    ASSERT_TRUE(r.returned);
  }

  // Runs with interrupts on until the stream is over, noting each refill
  // read the CD interrupt starts and checking what it brought into ADPCM RAM.
  void run_stream(uint64_t max_clocks) {
    k_->cpu.p = static_cast<uint8_t>(k_->cpu.p & ~kFlagI);
    const uint64_t end = k_->master_clock + max_clocks;
    uint8_t busy = ram(0x22A4);
    while (k_->master_clock < end && !stream_over()) {
      console_step(k_);
      const uint8_t now = ram(0x22A4);
      if (now && !busy) {
        // The BIOS's command block, built just before the flag went up.
        const uint32_t sector = ram(kBiosScsiCommand + 1) << 16 | ram(kBiosScsiCommand + 2) << 8 |
                                ram(kBiosScsiCommand + 3);
        refills_.push_back({sector, ram(kBiosScsiCommand + 4), unit().write_addr});
      }
      if (!now && busy && good_status()) check_refill_data(refills_.back());
      busy = now;
    }
    ended_at_ = k_->master_clock;
  }
  bool good_status() { return ram(0x227B) == 0; }
  void check_refill_data(const Refill& r) {
    for (uint32_t s = 0; s < r.count; ++s) {
      const std::vector<uint8_t> sector = adpcm_fixture_sector(r.sector + s);
      for (uint32_t i = 0; i < 2048; ++i) {
        const uint16_t at = static_cast<uint16_t>(r.write_addr + s * 2048 + i);
        ASSERT_EQ(unit().ram[at], sector[i]) << "refill at " << r.sector << " sector " << s << " byte " << i;
      }
    }
  }

  DiscFixture disc_;
  ConsolePtr console_;
  Console* k_ = nullptr;
  std::vector<Refill> refills_;
  uint64_t ended_at_ = 0;
};

// Bytes a stream of n sectors plays: the first load's length of $FFFF,
// then every refilled byte.
double stream_seconds(uint32_t refilled_sectors, double rate_hz) {
  return (65535.0 + refilled_sectors * 2048.0) * 2.0 / rate_hz;
}

TEST_F(AdStream, HundredSectorsRefillInSixteensAndEndCleanly) {
  make(150);
  cplay(20, 100, 15);
  ASSERT_EQ(k_->cpu.a, 0);
  // The first load: 32 sectors over the whole ADPCM RAM, the length $FFFF.
  for (uint32_t s = 0; s < 32; ++s) {
    ASSERT_EQ(std::memcmp(unit().ram + 2048 * s, adpcm_fixture_sector(20 + s).data(), 2048), 0) << s;
  }
  EXPECT_EQ(remainder(), 68u);
  EXPECT_EQ(next_sector(), 52u);
  EXPECT_EQ(ram(0x229D), 32);
  EXPECT_EQ(unit().length, 0xFFFFu);
  EXPECT_EQ(unit().control & 0x60, 0x60);
  EXPECT_EQ(k_->cd_unit->irq_mask & 0x0C, 0x0C);
  EXPECT_EQ(ram(0x22A5), 0);

  const uint64_t start = k_->master_clock;
  run_stream(16 * kAdClocksPerSecond);
  ASSERT_TRUE(stream_over());
  const Refill expected[] = {{52, 16, 0}, {68, 16, 0x8000}, {84, 16, 0}, {100, 16, 0x8000}, {116, 4, 0}};
  ASSERT_EQ(refills_.size(), std::size(expected));
  for (size_t i = 0; i < refills_.size(); ++i) {
    EXPECT_EQ(refills_[i].sector, expected[i].sector) << i;
    EXPECT_EQ(refills_[i].count, expected[i].count) << i;
    EXPECT_EQ(refills_[i].write_addr, expected[i].write_addr) << i;
  }
  EXPECT_EQ(remainder(), 0u);
  EXPECT_EQ(ram(0x229D), 0);
  EXPECT_EQ(ram(0x22A4), 0);
  EXPECT_EQ(unit().playing, 0u);
  EXPECT_EQ(k_->cd_unit->irq_mask & 0x0C, 0);
  EXPECT_EQ(k_->cd_unit->scsi.phase, kScsiPhaseBusFree);
  // Every byte of the 100 sectors was played, and no more.
  const double seconds = static_cast<double>(ended_at_ - start) / kAdClocksPerSecond;
  EXPECT_NEAR(seconds, stream_seconds(68, 32100.0), 0.05);
}

TEST_F(AdStream, RefillThatFindsTheDriveBusyEndsTheStream) {
  make(150);
  cplay(20, 100, 15);
  ASSERT_EQ(k_->cpu.a, 0);
  // Someone else selects the drive: it sits in the command phase, busy.
  cdunit_write_reg(k_->cd_unit, 0x1801, 0x81);
  cdunit_write_reg(k_->cd_unit, 0x1800, 0x81);
  const uint64_t start = k_->master_clock;
  run_stream(6 * kAdClocksPerSecond);
  ASSERT_TRUE(stream_over());
  EXPECT_TRUE(refills_.empty());
  EXPECT_EQ(remainder(), 0u);
  EXPECT_EQ(next_sector(), 52u);  // the counters' clear leaves the next sector
  EXPECT_EQ(ram(0x22A4), 0);
  // Only the first load plays.
  EXPECT_NEAR(static_cast<double>(ended_at_ - start) / kAdClocksPerSecond, stream_seconds(0, 32100.0), 0.05);
}

TEST_F(AdStream, RefillThatFailsEndsTheStream) {
  // The first refill (sectors 42-57) runs past the end of a 50-sector disc.
  make(50);
  cplay(10, 100, 15);
  ASSERT_EQ(k_->cpu.a, 0);
  run_stream(8 * kAdClocksPerSecond);
  ASSERT_TRUE(stream_over());
  ASSERT_EQ(refills_.size(), 1u);
  EXPECT_EQ(refills_[0].sector, 42u);
  EXPECT_EQ(ram(0x227B), 2);  // CHECK CONDITION
  EXPECT_EQ(remainder(), 0u);
  EXPECT_EQ(ram(0x22A4), 0);
  EXPECT_EQ(unit().dma, 0);
  EXPECT_EQ(k_->cd_unit->scsi.phase, kScsiPhaseBusFree);
  // The BIOS still answers.
  ASSERT_TRUE(cd_call(k_, kAdStat, 100).returned);
  EXPECT_EQ(k_->cpu.a, 0);
}

TEST_F(AdStream, StreamShorterThanItsFirstLoadAsksForNothingMore) {
  make(60);
  cplay(4, 10, 15);
  ASSERT_EQ(k_->cpu.a, 0);
  // The remainder stops at zero instead of wrapping to 2^24 - 22 sectors.
  EXPECT_EQ(remainder(), 0u);
  run_stream(6 * kAdClocksPerSecond);
  ASSERT_TRUE(stream_over());
  EXPECT_TRUE(refills_.empty());
}

}  // namespace
