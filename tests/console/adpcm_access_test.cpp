// ADPCM RAM through the registers: slot timings, address loads, the length
// counter of register reads and writes, and DMA from the drive.
#include <gtest/gtest.h>

#include <cstring>

#include "console/adpcm.h"
#include "tests/console/scsi_host.h"

namespace {

// Drives a CD rig through its registers and checks ADPCM RAM, the address and length counters and
// the flags. Each pass of this loop moves the master clock first and then lets the unit catch up
// by the same single clock, so delays can be counted exactly. Tests fill the latch, pass it on
// through $180D, start an access at $180A or DMA at $180B, and then run enough clocks for it to
// finish. Register writes alone do not complete a RAM access; skipping the run would leave it
// pending.
void run_clocks(CdRig& rig, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    rig.console->master_clock += 1;
    cdunit_advance(rig.unit.get(), 1);
    cdunit_clock_callback(rig.unit.get(), 1);
    rig.note();
  }
}

// Clocks until (status & bit) drops, or -1.
int clocks_until_clear(CdRig& rig, uint8_t bit, int limit = 100) {
  // Status is read before any clock runs, so 0 means the bit was already clear; the limit itself
  // is still tested.
  for (int n = 0; n <= limit; ++n) {
    if ((rig.read(0x180C) & bit) == 0) return n;
    run_clocks(rig, 1);
  }
  return -1;
}

// Fills the latch alone; the counters take it through $180D, at an edge for addresses or at an
// advance while bit 4 is set.
void set_latch(CdRig& rig, uint16_t v) {
  rig.write(0x1808, v & 0xFF);
  rig.write(0x1809, v >> 8);
}

// Moves the clock without running the unit, so call it before starting an access. At most 35 steps
// are needed.
void at_residue(CdRig& rig, uint64_t r) {
  while (rig.console->master_clock % 36 != r) rig.console->master_clock += 1;
}

}  // namespace

TEST(AdpcmAccess, SlotTimings) {
  struct Case {
    bool is_write;
    uint64_t residue;
    int clocks;
  };
  // Writes land when the clock modulo 36 reaches 9, reads when it reaches 27; inside an open
  // window the wait is 1. A write at 26 has just missed its window: 26 + 19 = 45, which is 9
  // modulo 36. A read at 35 gives 35 + 28 = 63, which is 27.
  const Case cases[] = {
      {true, 26, 19}, {true, 9, 1}, {true, 0, 9}, {true, 35, 10},
      {false, 35, 28}, {false, 0, 27}, {false, 27, 1}, {false, 26, 1},
  };
  for (const Case& c : cases) {
    CdRig rig;
    at_residue(rig, c.residue);
    if (c.is_write) {
      rig.write(0x180A, 0x5A);
      EXPECT_EQ(clocks_until_clear(rig, 0x04), c.clocks) << "write at " << c.residue;
      EXPECT_EQ(rig.unit->adpcm.ram[0], 0x5A);
    } else {
      rig.read(0x180A);
      EXPECT_EQ(clocks_until_clear(rig, 0x80), c.clocks) << "read at " << c.residue;
    }
  }
}

TEST(AdpcmAccess, AddressLoadsOnRisingEdges) {
  CdRig rig;
  AdpcmUnit& a = rig.unit->adpcm;
  set_latch(rig, 0x1234);
  struct Step {
    uint8_t control;
    uint16_t read_addr;
    uint16_t write_addr;
  };
  // Order matters: each row's edges depend on the control value the row before left behind.
  const Step steps[] = {
      {0x0C, 0x1234, 0x0000},  // bits 3 and 2: the latch itself
      {0x00, 0x1234, 0x0000},
      {0x08, 0x1233, 0x0000},  // bit 3 alone: the latch minus 1
      {0x03, 0x1233, 0x1234},
      {0x02, 0x1233, 0x1234},  // bit 1 still set: no edge
      {0x00, 0x1233, 0x1234},
      {0x02, 0x1233, 0x1233},
  };
  for (const Step& s : steps) {
    rig.write(0x180D, s.control);
    EXPECT_EQ(a.read_addr, s.read_addr) << std::hex << int(s.control);
    EXPECT_EQ(a.write_addr, s.write_addr) << std::hex << int(s.control);
    EXPECT_EQ(rig.read(0x180D), s.control);
  }
  set_latch(rig, 0x0000);
  rig.write(0x180D, 0x08);
  EXPECT_EQ(a.read_addr, 0xFFFF);  // latch - 1 wraps
}

TEST(AdpcmAccess, RegisterReadsAndWritesCountTheLength) {
  CdRig rig;
  AdpcmUnit& a = rig.unit->adpcm;
  rig.write(0x1802, 0x0C);
  set_latch(rig, 0x0100);
  rig.write(0x180D, 0x03);  // write address = $0100
  rig.write(0x180D, 0x00);
  for (uint8_t v : {0xAB, 0xCD}) {
    rig.write(0x180A, v);
    // 36 clocks cover a full slot cycle, longer than the worst wait of 28, so the access is done
    // before the next one starts.
    run_clocks(rig, 36);
  }
  EXPECT_EQ(a.ram[0x100], 0xAB);
  EXPECT_EQ(a.ram[0x101], 0xCD);
  EXPECT_EQ(a.write_addr, 0x102);
  // The first write found length 0: the end flag; each write counts up.
  EXPECT_EQ(a.length, 2u);
  EXPECT_EQ(a.end_flag, 1u);
  // Half is set as well as end, since lengths 0 and 1 are below $8000.
  EXPECT_EQ(rig.unit->irq_flags & 0x0C, 0x0C);

  rig.write(0x180D, 0x0C);  // read address = $0100
  rig.write(0x180D, 0x00);
  EXPECT_EQ(rig.read(0x180A), 0x00);  // the latch as it was; the read starts now
  run_clocks(rig, 36);
  EXPECT_EQ(rig.read(0x180A), 0xAB);
  run_clocks(rig, 36);
  EXPECT_EQ(rig.read(0x180A), 0xCD);
  run_clocks(rig, 36);
  EXPECT_EQ(a.length, 0u);  // three reads: 2 -> 1 -> 0, then one at 0
  // The address moves on even for the read that found length 0.
  EXPECT_EQ(a.read_addr, 0x103);

  // Register accesses test the half flag below $8000.
  struct Case {
    bool is_write;
    uint32_t length_before;
    uint32_t length_after;
    bool half;
  };
  // Reads test the length after counting down, writes before counting up: $8000 read becomes $7FFF
  // and sets half, while $7FFF written sets it although the result is $8000. The flag is
  // recomputed per access, so it also clears again.
  const Case cases[] = {
      {false, 0x8001, 0x8000, false},
      {false, 0x8000, 0x7FFF, true},
      {true, 0x8000, 0x8001, false},
      {true, 0x7FFF, 0x8000, true},
      {true, 0x1FFFF, 0x00000, false},  // 17 bits wrap
  };
  for (const Case& c : cases) {
    // Set directly because the 16-bit latch cannot hold $1FFFF.
    a.length = c.length_before;
    if (c.is_write) {
      rig.write(0x180A, 0);
    } else {
      rig.read(0x180A);
    }
    run_clocks(rig, 36);
    EXPECT_EQ(a.length, c.length_after) << std::hex << c.length_before;
    EXPECT_EQ((rig.unit->irq_flags & 0x04) != 0, c.half) << std::hex << c.length_before;
  }
}

TEST(AdpcmAccess, LengthLoadHeldByBit4) {
  CdRig rig;
  AdpcmUnit& a = rig.unit->adpcm;
  set_latch(rig, 0x0040);
  rig.write(0x180D, 0x10);
  // Raised after the $180D write, so it must be the advance that clears both flags.
  cdunit_set_irq_flags(rig.unit.get(), 0x08, true);
  a.end_flag = 1;
  run_clocks(rig, 1);
  EXPECT_EQ(a.length, 0x40u);
  EXPECT_EQ(a.end_flag, 0u);
  EXPECT_EQ(rig.unit->irq_flags & 0x08, 0);
  rig.write(0x180A, 1);
  rig.read(0x180A);
  run_clocks(rig, 36);
  EXPECT_EQ(a.length, 0x40u);  // neither access counted
  set_latch(rig, 0x0041);
  run_clocks(rig, 1);
  EXPECT_EQ(a.length, 0x41u);  // reloaded at every advance
}

TEST(AdpcmAccess, DmaSetting1RefusedWithoutBufferedData) {
  CdRig rig;
  // Bit 0 is dropped because the drive has no data waiting; bit 1 is kept.
  rig.write(0x180B, 0x03);
  EXPECT_EQ(rig.read(0x180B), 0x02);
}

TEST(AdpcmDma, OneSectorOrAll) {
  for (uint8_t setting : {1, 2}) {
    CdRig rig;
    AdpcmUnit& a = rig.unit->adpcm;
    rig.send_command({0x08, 0x00, 0x00, 0x00, 0x02, 0x00});  // READ(6) LBA 0, two sectors
    // One deadline shared by all the waits below, so a stalled drive fails the test instead of
    // hanging it.
    uint64_t limit = rig.now() + 20000000;
    while (rig.signals() != 0xC8 && rig.now() < limit) run_clocks(rig, 1);
    ASSERT_EQ(rig.signals(), 0xC8) << "no data";
    set_latch(rig, 0x0000);
    // Bits 1 and 0 together load the latch itself; bit 1 alone would start the transfer at $FFFF.
    rig.write(0x180D, 0x03);
    rig.write(0x180D, 0x00);
    rig.write(0x180B, setting);
    EXPECT_EQ(rig.read(0x180B), setting);
    if (setting == 2) {
      while (rig.signals() != 0xD8 && rig.now() < limit) run_clocks(rig, 1);
      EXPECT_EQ(rig.signals(), 0xD8) << "no status after the transfer";
      EXPECT_EQ(a.dma, 2);  // stays until the guest clears it
    } else {
      while ((a.dma & 1) && rig.now() < limit) run_clocks(rig, 1);
      run_clocks(rig, 600000);  // the second sector arrives, nobody takes it
      EXPECT_EQ(a.dma, 0);
      EXPECT_EQ(rig.signals(), 0xC8);
    }
    uint8_t want[2048];
    for (uint32_t lba = 0; lba < 2; ++lba) {
      disc_fixture_user_data(lba, want);
      // Setting 1 stops after 2048 bytes, so the second sector's place must still hold the zeros
      // of a fresh rig.
      if (lba == 1 && setting == 1) std::memset(want, 0, sizeof(want));
      EXPECT_EQ(std::memcmp(a.ram + lba * 2048, want, 2048), 0) << "sector " << lba << " dma " << int(setting);
    }
    EXPECT_EQ(a.write_addr, setting == 2 ? 4096 : 2048);
    // The byte just past two sectors shows that neither setting overruns.
    EXPECT_EQ(a.ram[4096], 0);
  }
}
