// ad_trans (CD sectors into ADPCM RAM through the DMA and its wait) and
// ad_read (ADPCM RAM into memory, MPR banks and video RAM) on a console with
// a fixture disc whose sectors carry their own LBA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "tests/bios/adpcm_routines_fixture.h"

namespace {

class AdTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscFixtureDesc desc;
    desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 40));
    ASSERT_TRUE(disc_fixture_write(desc, &disc_));
    console_ = cd_console_make(disc_);
    ASSERT_NE(console_, nullptr);
    k_ = console_.get();
  }
  AdpcmUnit& unit() { return k_->cd_unit->adpcm; }
  void fill_adpcm_ram() {
    for (uint32_t i = 0; i < kAdpcmRamBytes; ++i) unit().ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + 3);
  }
  DiscFixture disc_;
  ConsolePtr console_;
  Console* k_ = nullptr;
};

TEST_F(AdTransfer, TransMovesSectorsThenContinuesWhereItStopped) {
  cd_ram_byte(k_, kBiosCdBases + 2) = 2;  // base 0: sector s is LBA s + 2
  // Three sectors from sector 5 (LBA 7) to ADPCM $1000.
  cd_set_args(k_, {0x03, 0x00, 0x00, 0x10, 0x00, 0x00, 0x05, 0x00});
  CdCallResult r = cd_call(k_, kAdTrans);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(k_->cpu.a, 0);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(unit().ram + 0x1000 + 2048 * i, adpcm_fixture_sector(7 + i).data(), 2048), 0) << i;
  }
  EXPECT_EQ(unit().ram[0x0FFF], 0);
  EXPECT_EQ(k_->cd_unit->scsi.command[0], 0x08);
  EXPECT_EQ(k_->cd_unit->scsi.command[3], 7);
  EXPECT_EQ(k_->cd_unit->scsi.command[4], 3);
  EXPECT_EQ(k_->cd_unit->scsi.phase, kScsiPhaseBusFree);
  EXPECT_EQ(unit().dma, 0);  // the wait's STZ stopped it
  EXPECT_EQ(cd_ram_byte(k_, kBiosCdArgSave + 6), 0x05);

  // $20FF non-zero: the write address is kept, the next sectors follow on.
  cd_set_args(k_, {0x02, 0x00, 0x00, 0x60, 0x00, 0x00, 0x14, 0x01});
  r = cd_call(k_, kAdTrans);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(k_->cpu.a, 0);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(std::memcmp(unit().ram + 0x2800 + 2048 * i, adpcm_fixture_sector(22 + i).data(), 2048), 0) << i;
  }
  EXPECT_EQ(unit().ram[0x6000], 0);
}

TEST_F(AdTransfer, TransWithTheDmaBusyDoesNothing) {
  for (uint8_t dma : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
    ConsolePtr console = cd_console_make(disc_);
    Console* k = console.get();
    k->cd_unit->adpcm.dma = dma;
    cd_set_args(k, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    const CdCallResult r = cd_call(k, kAdTrans, 10);
    ASSERT_TRUE(r.returned) << int(dma);
    EXPECT_EQ(k->cpu.a, 4) << int(dma);
    EXPECT_EQ(k->cpu.p & (kFlagN | kFlagZ), 0) << int(dma);
    EXPECT_EQ(r.cycles, 29u) << int(dma);  // the jump-table slot included
    EXPECT_EQ(k->cd_unit->scsi.command_count, 0u) << int(dma);
    EXPECT_EQ(cd_ram_byte(k, kBiosCdArgSave), 0) << int(dma);  // arguments not even saved
  }
}

TEST_F(AdTransfer, TransPastTheDiscEndRetriesFromTheStart) {
  // Sectors 38-41 of a 40-sector disc: two arrive, then CHECK CONDITION with
  // no sense data, which cd_error retries without end.
  cd_set_args(k_, {0x04, 0x00, 0x00, 0x30, 0x00, 0x00, 0x26, 0x00});
  static int command_blocks;
  command_blocks = 0;
  k_->step_hook = [](Console* console, int phase) {
    if (phase == 0 && console->cpu.pc == 0xF3BC) ++command_blocks;
  };
  const CdCallResult r = cd_call(k_, kAdTrans, 3000000);
  EXPECT_FALSE(r.returned);
  EXPECT_GE(command_blocks, 3);
  EXPECT_EQ(k_->sbios_table->first_missing_pc, 0);
  EXPECT_EQ(cd_ram_byte(k_, kBiosCdBaseSelect), 0);  // sense code 0: base 0 again
  // Each retry restores the arguments and sets the write address again.
  EXPECT_EQ(std::memcmp(unit().ram + 0x3000, adpcm_fixture_sector(38).data(), 2048), 0);
  EXPECT_EQ(std::memcmp(unit().ram + 0x3800, adpcm_fixture_sector(39).data(), 2048), 0);
  EXPECT_EQ(unit().ram[0x4000], 0);
}

TEST_F(AdTransfer, InterruptsAreTakenInsideTheTransferWait) {
  // The game's own IRQ2 handler: notes the interrupted PC and disables the
  // interface's interrupts, keeping A and X.
  const uint8_t handler[] = {0x48, 0xDA, 0xBA, 0xBD, 0x04, 0x21, 0x8D, 0x01, 0x25, 0xBD, 0x05, 0x21,
                             0x8D, 0x02, 0x25, 0xEE, 0x00, 0x25, 0x9C, 0x02, 0x18, 0xFA, 0x68, 0x40};
  std::memcpy(k_->work_ram + 0x600, handler, sizeof handler);
  cd_ram_byte(k_, kBiosUserVectors) = 0x00;
  cd_ram_byte(k_, kBiosUserVectors + 1) = 0x26;
  cd_ram_byte(k_, kBiosIrqFlags) = 0x01;
  cdunit_write_reg(k_->cd_unit, 0x1802, 0x20);  // the drive's status phase interrupts
  k_->cpu.p = static_cast<uint8_t>(k_->cpu.p & ~kFlagI);
  cd_set_args(k_, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00});
  const CdCallResult r = cd_call(k_, kAdTrans);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(k_->cpu.a, 0);
  EXPECT_EQ(cd_ram_byte(k_, 0x2500), 1);
  const uint16_t interrupted = static_cast<uint16_t>(cd_ram_byte(k_, 0x2502) << 8 | cd_ram_byte(k_, 0x2501));
  const uint16_t wait_addresses[] = {0xF3E9, 0xF3ED, 0xF3EF, 0xF3F2, 0xF3F4, 0xF3F6, 0xF3F9};
  EXPECT_NE(std::find(std::begin(wait_addresses), std::end(wait_addresses), interrupted), std::end(wait_addresses))
      << std::hex << interrupted;
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(std::memcmp(unit().ram + 2048 * i, adpcm_fixture_sector(3 + i).data(), 2048), 0) << i;
  }
}

TEST_F(AdTransfer, ReadIntoMemory) {
  fill_adpcm_ram();
  // 300 bytes from ADPCM $0F80 to $28F0: the pointer carries twice into its
  // high byte ($2900, $2A00) and the count borrows once.
  cd_set_args(k_, {0x2C, 0x01, 0xF0, 0x28, 0x80, 0x0F, 0x00, 0x00});
  const CdCallResult r = cd_call(k_, kAdRead);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(k_->cpu.a, 0);
  EXPECT_EQ(std::memcmp(k_->work_ram + 0x8F0, unit().ram + 0x0F80, 300), 0);
  EXPECT_EQ(k_->work_ram[0x8F0 + 300], 0);
  EXPECT_EQ(k_->work_ram[0x8EF], 0);
  // ad_read 41 + 124, the first (dropped) byte 19 + 8, then per byte 8 + 19
  // and 43 (50 for the last), plus 4 for each carry and for the borrow.
  EXPECT_EQ(r.cycles, 165u + 27u + 300u * 27u + 299u * 43u + 50u + 12u);
}

TEST_F(AdTransfer, ReadIntoVramAlternatesTheDataPortBytes) {
  fill_adpcm_ram();
  cd_set_args(k_, {0x03, 0x00, 0x00, 0x01, 0x34, 0x12, 0x00, 0xFF});
  ASSERT_TRUE(cd_call(k_, kAdRead).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  // Low, high, low: one word written, the third byte only latched.
  EXPECT_EQ(k_->vdc.vram[0x100], unit().ram[0x1234] | unit().ram[0x1235] << 8);
  EXPECT_EQ(k_->vdc.vram[0x101], 0);
  EXPECT_EQ(cd_ram_byte(k_, kBiosCdVramFlag), 0);
  EXPECT_EQ(cd_ram_byte(k_, kBiosVdcSelect), 2);
}

TEST_F(AdTransfer, ReadIntoBanksMapsTheNextBankAfter8KiB) {
  fill_adpcm_ram();
  // 8,292 bytes from ADPCM $0000 into banks $84 and $85 through MPR3.
  cd_set_args(k_, {0x64, 0x20, 0x84, 0x00, 0x00, 0x00, 0x00, 0x03});
  ASSERT_TRUE(cd_call(k_, kAdRead).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  EXPECT_EQ(k_->cpu.mpr[3], 0x81);  // the game's bank back
  const uint8_t* bank84 = k_->cd_unit->cd_ram + 4 * 0x2000;
  EXPECT_EQ(std::memcmp(bank84, unit().ram, 0x2000), 0);
  EXPECT_EQ(std::memcmp(bank84 + 0x2000, unit().ram + 0x2000, 100), 0);
  EXPECT_EQ(bank84[0x2000 + 100], 0);
  EXPECT_EQ(k_->cd_unit->cd_ram[3 * 0x2000], 0);  // nothing into the bank MPR3 held
}

TEST_F(AdTransfer, ReadRefusesOtherDestinations) {
  for (uint8_t dest : {uint8_t(7), uint8_t(0x80), uint8_t(0xFE)}) {
    ConsolePtr console = cd_console_make(disc_);
    Console* k = console.get();
    cd_set_args(k, {0x10, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, dest});
    k->work_ram[0x800] = 0xAA;
    const CdCallResult r = cd_call(k, kAdRead, 100);
    ASSERT_TRUE(r.returned) << int(dest);
    EXPECT_EQ(k->cpu.a, 0x22) << int(dest);
    EXPECT_EQ(k->work_ram[0x800], 0xAA) << int(dest);
    EXPECT_EQ(r.cycles, 41u + 124u + 19u + 30u) << int(dest);
  }
}

TEST_F(AdTransfer, ReadWaitsForAPlayToEnd) {
  fill_adpcm_ram();
  // 1,024 bytes at 32,100 Hz: 2,048 samples, about 64 ms.
  cd_set_args(k_, {0x00, 0x04, 0x00, 0x80, 0x00, 0x00, 0x00, 0x0F});
  ASSERT_TRUE(cd_call(k_, kAdPlay).returned);
  ASSERT_EQ(k_->cpu.a, 0);
  k_->cpu.p = static_cast<uint8_t>(k_->cpu.p & ~kFlagI);  // the end interrupt stops the play
  cd_set_args(k_, {0x08, 0x00, 0x00, 0x28, 0x00, 0x90, 0x00, 0x00});
  const uint64_t start = k_->master_clock;
  ASSERT_TRUE(cd_call(k_, kAdRead).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  EXPECT_GT(k_->master_clock - start, kAdClocksPerSecond * 6 / 100);
  EXPECT_EQ(unit().playing, 0u);
  EXPECT_EQ(std::memcmp(k_->work_ram + 0x800, unit().ram + 0x9000, 8), 0);
}

}  // namespace
