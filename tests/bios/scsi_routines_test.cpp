// The SCSI instruction executor on its own: one instruction per step with
// its cycles, and the routines' edge cases on a console with a fixture disc.
#include <gtest/gtest.h>

#include "bios/routines.h"
#include "tests/bios/cd_console.h"

namespace {

class Scsi : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscFixtureDesc desc;
    desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 4));
    ASSERT_TRUE(disc_fixture_write(desc, &disc_));
    console_ = cd_console_make(disc_);
    ASSERT_NE(console_, nullptr);
    k_ = console_.get();
  }
  DiscFixture disc_;
  ConsolePtr console_;
  Console* k_ = nullptr;
};

TEST_F(Scsi, EveryInstructionAddressRunsTheExecutor) {
  int count = 0;
  for (const uint16_t* a = sbios_scsi_aliases.addresses; *a; ++a, ++count) {
    ASSERT_EQ(k_->sbios_table->routines[*a - 0xE000], k_->sbios_table->routines[0xE8FA - 0xE000]);
  }
  EXPECT_EQ(count, 331);
}

TEST_F(Scsi, ReadFastWithNothingToCountReadsThePhaseAndReturns) {
  // A drive in the data-in phase with a byte waiting.
  k_->cd_unit->scsi.phase = kScsiPhaseDataIn;
  k_->cd_unit->scsi.signals = kScsiBsy | kScsiReq | kScsiIo;
  cd_set_args(k_, {0x00, 0x00, 0x00, 0x30, 0, 0, 0, 0});
  k_->work_ram[0x1000] = 0x5A;
  const CdCallResult r = cd_call(k_, 0xEA90, 100);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(cd_ram_byte(k_, 0x227A), 0xC8);
  EXPECT_EQ(k_->cpu.a, 0xC8);
  EXPECT_EQ(k_->work_ram[0x1000], 0x5A);
}

TEST_F(Scsi, StatusAfterATimeOutResetsTheDriveWithoutReadingAStatus) {
  cd_ram_byte(k_, 0x229B) = 1;
  const CdCallResult r = cd_call(k_, 0xE9DC, 100000);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(k_->cpu.a, 0x06);
  EXPECT_EQ(cd_ram_byte(k_, 0x229B), 0);
  EXPECT_EQ(k_->cd_unit->reset_reg & 0x02, 0);  // held, then released
  // 10 x 59 and 119 delay loops: far more than the status reader's path.
  EXPECT_GT(r.cycles, 10u * 59 * 6);
}

TEST_F(Scsi, SentReturnsAtOnceForAPlayThatKeepsTheDriveBusy) {
  for (uint8_t mode : {1, 2}) {
    cd_ram_byte(k_, kBiosScsiCommand) = 0xD9;
    cd_ram_byte(k_, kBiosScsiCommand + 1) = mode;
    const CdCallResult r = cd_call(k_, 0xE9A1, 100);
    ASSERT_TRUE(r.returned);
    EXPECT_LT(r.steps, 15);
    EXPECT_EQ(cd_ram_byte(k_, 0x229B), 0);
  }
}

TEST_F(Scsi, SentGivesUpAfter254Frames) {
  // The drive never raises REQ; the frame counter moves on by itself here.
  cd_ram_byte(k_, kBiosScsiCommand) = 0x00;
  cd_ram_byte(k_, kBiosFrameCount) = 10;
  k_->cpu.pc = kCdCaller;
  int64_t steps = 0;
  k_->work_ram[0x400] = 0x20;
  k_->work_ram[0x401] = 0xA1;
  k_->work_ram[0x402] = 0xE9;
  k_->work_ram[0x403] = 0x80;
  k_->work_ram[0x404] = 0xFE;
  console_step(k_);
  while (k_->cpu.pc != kCdCallerDone && steps < 100000) {
    console_step(k_);
    ++steps;
    if (steps % 100 == 0) ++cd_ram_byte(k_, kBiosFrameCount);
    if (cd_ram_byte(k_, kBiosFrameCount) == static_cast<uint8_t>(10 + 253)) {
      EXPECT_EQ(cd_ram_byte(k_, 0x229B), 0);
    }
  }
  ASSERT_EQ(k_->cpu.pc, kCdCallerDone);
  EXPECT_EQ(cd_ram_byte(k_, 0x229B), 1);
  EXPECT_EQ(static_cast<uint8_t>(cd_ram_byte(k_, kBiosFrameCount) - 10), 254);
}

TEST_F(Scsi, OneInstructionPerStepWithItsCycles) {
  // The fast read's byte loop: LDA $1808, STA ($FA),Y, LDA $F8, BNE, DEC A,
  // STA $F8, ORA $F9, BEQ, INY, BNE; 38 cycles in the common case.
  k_->cd_unit->scsi.phase = kScsiPhaseDataIn;
  k_->cd_unit->scsi.signals = kScsiBsy | kScsiReq | kScsiIo;
  cd_set_args(k_, {0x10, 0x00, 0x00, 0x30, 0, 0, 0, 0});
  k_->cpu.pc = 0xEAAE;  // the loop's first instruction
  k_->cpu.y = 0;
  const int expected[] = {5, 7, 4, 4, 2, 4, 4, 2, 2, 4};
  for (int c : expected) {
    const uint64_t before = k_->cpu.cycles;
    const uint16_t pc = k_->cpu.pc;
    console_step(k_);
    EXPECT_EQ(k_->cpu.cycles - before, static_cast<uint64_t>(c)) << std::hex << pc;
    EXPECT_EQ(k_->cpu.sbios_irq_sampled, 1);
  }
  EXPECT_EQ(k_->cpu.pc, 0xEAAE);
  EXPECT_EQ(cd_ram_byte(k_, kBiosArgs), 0x0F);
}

}  // namespace
