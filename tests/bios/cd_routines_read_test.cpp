// cd_read through the BIOS on a fixture disc whose sectors carry their own
// LBA: every destination, the refused ones, the cycle totals across runs,
// reads under an interrupt storm and a read that can never succeed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/bios/cd_console.h"

namespace {

constexpr uint16_t kCdRead = 0xE009;

std::vector<uint8_t> sector_bytes(uint32_t lba) {
  std::vector<uint8_t> s(2048);
  disc_fixture_user_data(lba, s.data());
  return s;
}

class CdRead : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscFixtureDesc desc;
    desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 40));
    ASSERT_TRUE(disc_fixture_write(desc, &disc_));
    console_ = cd_console_make(disc_);
    ASSERT_NE(console_, nullptr);
    k_ = console_.get();
  }
  // Base 0 = 2, so sector s of the call is LBA s + 2.
  void set_base0() { cd_ram_byte(k_, kBiosCdBases + 2) = 2; }
  DiscFixture disc_;
  ConsolePtr console_;
  Console* k_ = nullptr;
};

TEST_F(CdRead, BytesIntoWorkRamDrainTheRestOfTheLastSector) {
  set_base0();
  // Sector 3, 3,000 bytes to $2800: all of LBA 5 and the start of LBA 6.
  cd_set_args(k_, {0xB8, 0x0B, 0x00, 0x28, 0x00, 0x00, 0x03, 0x00});
  const CdCallResult r = cd_call(k_, kCdRead);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(k_->cpu.a, 0);
  const std::vector<uint8_t> first = sector_bytes(5), second = sector_bytes(6);
  EXPECT_EQ(std::memcmp(k_->work_ram + 0x800, first.data(), 2048), 0);
  EXPECT_EQ(std::memcmp(k_->work_ram + 0x1000, second.data(), 952), 0);
  EXPECT_EQ(k_->work_ram[0x1000 + 952], 0);  // nothing past the count
  EXPECT_EQ(k_->cd_unit->scsi.command[0], 0x08);
  EXPECT_EQ(k_->cd_unit->scsi.command[3], 5);
  EXPECT_EQ(k_->cd_unit->scsi.command[4], 2);  // READ(6) of two sectors
  EXPECT_EQ(k_->cd_unit->scsi.phase, kScsiPhaseBusFree);
  // The caller's arguments are saved at entry.
  EXPECT_EQ(cd_ram_byte(k_, kBiosCdArgSave), 0xB8);
}

TEST_F(CdRead, SectorsIntoCdRam) {
  // Two sectors from LBA 7 to $4000 (MPR2 maps CD RAM bank $80).
  cd_set_args(k_, {0x02, 0x00, 0x00, 0x40, 0x00, 0x00, 0x07, 0x01});
  ASSERT_TRUE(cd_call(k_, kCdRead).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(std::memcmp(k_->cd_unit->cd_ram + 2048 * i, sector_bytes(7 + i).data(), 2048), 0) << i;
  }
}

TEST_F(CdRead, BankReadFillsWholeBanksAndAPartOneThenRestoresTheMpr) {
  // Ten sectors from LBA 0 into banks $84-$86 through MPR3.
  cd_set_args(k_, {0x0A, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x03});
  ASSERT_TRUE(cd_call(k_, kCdRead).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  EXPECT_EQ(k_->cpu.mpr[3], 0x81);  // as it was before the read
  const uint8_t* bank84 = k_->cd_unit->cd_ram + 4 * 0x2000;
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(std::memcmp(bank84 + 2048 * i, sector_bytes(i).data(), 2048), 0) << i;
  }
  EXPECT_EQ(bank84[10 * 2048], 0);  // the third bank holds only two sectors
}

TEST_F(CdRead, SectorsIntoVram) {
  // Two sectors from LBA 3 to VRAM word $1000, through the fast transfer.
  cd_set_args(k_, {0x02, 0x00, 0x00, 0x10, 0x00, 0x00, 0x03, 0xFF});
  ASSERT_TRUE(cd_call(k_, kCdRead).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  for (uint32_t i = 0; i < 2; ++i) {
    const std::vector<uint8_t> s = sector_bytes(3 + i);
    for (int w = 0; w < 1024; ++w) {
      ASSERT_EQ(k_->vdc.vram[0x1000 + 1024 * i + w], s[2 * w] | s[2 * w + 1] << 8) << i << " " << w;
    }
  }
  EXPECT_EQ(cd_ram_byte(k_, kBiosCdVramFlag), 0);
}

TEST_F(CdRead, BytesIntoVramByHandshake) {
  // 100 bytes of LBA 9 to VRAM word $0200.
  cd_set_args(k_, {0x64, 0x00, 0x00, 0x02, 0x00, 0x00, 0x09, 0xFE});
  ASSERT_TRUE(cd_call(k_, kCdRead).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  const std::vector<uint8_t> s = sector_bytes(9);
  for (int w = 0; w < 50; ++w) ASSERT_EQ(k_->vdc.vram[0x200 + w], s[2 * w] | s[2 * w + 1] << 8) << w;
  EXPECT_EQ(k_->vdc.vram[0x200 + 50], 0);
}

TEST_F(CdRead, RefusedRequestsNeverReachTheDrive) {
  struct Case {
    uint8_t dest;
    uint8_t count;
    uint64_t cycles;
  } cases[] = {
      {0x07, 4, 340}, {0x86, 4, 340}, {0x87, 4, 340}, {0xFD, 4, 340},  // no MPR of that number
      {0x02, 0, 340}, {0xFF, 0, 330}, {0x01, 0, 295},                  // nothing to read
  };
  for (const Case& c : cases) {
    ConsolePtr console = cd_console_make(disc_);
    Console* k = console.get();
    cd_set_args(k, {c.count, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, c.dest});
    const uint8_t mprs[8] = {k->cpu.mpr[0], k->cpu.mpr[1], k->cpu.mpr[2], k->cpu.mpr[3],
                             k->cpu.mpr[4], k->cpu.mpr[5], k->cpu.mpr[6], k->cpu.mpr[7]};
    const CdCallResult r = cd_call(k, kCdRead, 10);
    ASSERT_TRUE(r.returned) << std::hex << int(c.dest);
    EXPECT_EQ(k->cpu.a, 0x22) << std::hex << int(c.dest);
    // cd_read's 157 and the block's path; the slot's 4 cycles are in the 157.
    EXPECT_EQ(r.cycles, 157 + c.cycles) << std::hex << int(c.dest);
    EXPECT_EQ(k->cd_unit->scsi.command_count, 0u);
    EXPECT_EQ(k->cd_unit->scsi.phase, kScsiPhaseBusFree);
    EXPECT_EQ(std::memcmp(mprs, k->cpu.mpr, 8), 0);
  }
}

TEST_F(CdRead, CyclesAreTheSameOnEveryRun) {
  uint64_t cycles[2];
  for (uint64_t& c : cycles) {
    ConsolePtr console = cd_console_make(disc_);
    cd_set_args(console.get(), {0x03, 0x00, 0x00, 0x40, 0x00, 0x00, 0x01, 0x01});
    const CdCallResult r = cd_call(console.get(), kCdRead);
    ASSERT_TRUE(r.returned);
    c = r.cycles;
  }
  EXPECT_EQ(cycles[0], cycles[1]);
  // Seek and three sectors at 1/75 s each: well over 0.19 s of CPU time.
  EXPECT_GT(cycles[0], 1400000u);
}

int g_irq_vdc = 0;
int g_irq_timer = 0;

void storm_timer_handler(Console* console) {
  ++g_irq_timer;
  console->cpu.write(console->cpu.ctx, 0xFFu << 13 | 0x1403, 0);
  sbios_charge_access(console, 0x1403);
  sbios_rti(console);
  sbios_spend(console, 20);
}

// Reads the VDC status (clearing its request) and, like a real handler,
// uses A, X and Y, restoring them before the RTI.
void storm_vdc_handler(Console* console) {
  CpuState* cpu = &console->cpu;
  ++g_irq_vdc;
  const uint8_t a = cpu->a, x = cpu->x, y = cpu->y;
  cpu->a = cpu->read(cpu->ctx, 0xFFu << 13);
  sbios_charge_access(console, 0x0000);
  cpu->x = 0x55;
  cpu->y = 0xAA;
  cpu->a = a;
  cpu->x = x;
  cpu->y = y;
  sbios_rti(console);
  sbios_spend(console, 40);
}

TEST_F(CdRead, AnInterruptStormDoesNotCorruptTheData) {
  k_->sbios_table->routines[0xE6CC - 0xE000] = storm_timer_handler;
  k_->sbios_table->routines[0xE889 - 0xE000] = storm_vdc_handler;
  auto io = [&](uint16_t port, uint8_t v) { k_->cpu.write(k_->cpu.ctx, 0xFFu << 13 | port, v); };
  io(0x1402, 0);  // timer, IRQ1 and IRQ2 enabled at the controller
  io(0x0C00, 0);  // the shortest timer period
  io(0x0C01, 1);
  // VDC: vertical blank and raster interrupts every frame.
  io(0x0000, 6);
  io(0x0002, 100);
  io(0x0003, 0);
  io(0x0000, 5);
  io(0x0002, 0x0C);
  io(0x0003, 0);
  k_->cpu.p = 0;
  g_irq_vdc = g_irq_timer = 0;
  cd_set_args(k_, {0x04, 0x00, 0x00, 0x40, 0x00, 0x00, 0x10, 0x01});
  ASSERT_TRUE(cd_call(k_, kCdRead).returned);
  EXPECT_EQ(k_->cpu.a, 0);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::memcmp(k_->cd_unit->cd_ram + 2048 * i, sector_bytes(16 + i).data(), 2048), 0) << i;
  }
  EXPECT_GT(g_irq_timer, 1000);
  EXPECT_GT(g_irq_vdc, 10);
}

TEST(CdReadShortFile, AReadPastTheEndOfAShortFileSaysSoAndKeepsRetrying) {
  DiscFixtureDesc desc;
  desc.tracks.push_back(disc_fixture_track(kTrackMode1_2048, 2));
  desc.extra_bytes = 1000;  // a partial third sector: listed, never readable
  DiscFixture disc;
  ASSERT_TRUE(disc_fixture_write(desc, &disc));
  ConsolePtr console = cd_console_make(disc);
  ASSERT_NE(console, nullptr);
  ASSERT_EQ(console->disc->total_sectors, 3u);
  cd_set_args(console.get(), {0x01, 0x00, 0x00, 0x40, 0x00, 0x00, 0x02, 0x01});
  testing::internal::CaptureStderr();
  const CdCallResult r = cd_call(console.get(), kCdRead, 3000000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.returned);
  EXPECT_NE(err.find("CD: could not read sector 2 from the disc image"), std::string::npos) << err;
  EXPECT_EQ(console->sbios_table->first_missing_pc, 0);  // retrying, not stuck on a missing routine
  EXPECT_GE(console->cpu.pc, 0xE000);
}

}  // namespace
