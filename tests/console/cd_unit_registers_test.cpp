// The CD interface registers: reset values and read side effects, save RAM
// lock, the IRQ2 rule, the CD audio sample latch and the fade.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/console/scsi_host.h"

TEST(CdUnitRegisters, SweepAfterReset) {
  CdRig rig;
  // In address order, so each read sees the side effects of the earlier ones:
  // $1803 locks save RAM ($1807 then reads 0), $180A starts an ADPCM read ($180C bit 7).
  const uint8_t want[16] = {0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x0F, 0x00};
  for (uint32_t r = 0; r < 16; ++r) {
    EXPECT_EQ(rig.read(0x1800 + r), want[r]) << "$18" << std::hex << r;
  }
  EXPECT_EQ(rig.unit->save_unlocked, 0u);
  for (uint32_t a : {0x1810u, 0x1A00u, 0x1BFFu}) {
    EXPECT_EQ(rig.read(a), 0xFF) << std::hex << a;
    rig.write(a, 0x00);  // ignored
  }
  EXPECT_EQ(rig.read(0x1804), 0x00);
}

TEST(CdUnitRegisters, SaveRamHeaderAndLock) {
  CdRig rig;
  const uint8_t header[16] = {'H', 'U', 'B', 'M', 0x00, 0x88, 0x10, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(rig.unit->save_ram, header, 16), 0);
  for (int i = 16; i < kSaveRamBytes; ++i) ASSERT_EQ(rig.unit->save_ram[i], 0) << i;

  struct Step {
    bool is_write;
    uint32_t reg;
    uint8_t value;
    uint32_t unlocked_after;
  };
  const Step steps[] = {
      {false, 0x1807, 0, 1},  // $1807 reads do not lock
      {true, 0x1807, 0x00, 0},
      {true, 0x1807, 0x80, 1},
      {true, 0x1807, 0x7F, 0},  // bit 7 alone decides
      {true, 0x1807, 0xFF, 1},
      {false, 0x1803, 0, 0},
  };
  EXPECT_EQ(rig.unit->save_unlocked, 1u);
  EXPECT_EQ(rig.read(0x1807), 0x80);
  for (const Step& s : steps) {
    if (s.is_write) {
      rig.write(s.reg, s.value);
    } else {
      rig.read(s.reg);
    }
    EXPECT_EQ(rig.unit->save_unlocked, s.unlocked_after) << std::hex << s.reg << " " << int(s.value);
    EXPECT_EQ(rig.read(0x1807), s.unlocked_after ? 0x80 : 0x00);
  }
  // A reset restores the header and the unlock, and clears CD RAM.
  rig.unit->save_ram[0] = 'X';
  rig.unit->cd_ram[1234] = 7;
  cdunit_reset(rig.unit.get());
  EXPECT_EQ(std::memcmp(rig.unit->save_ram, header, 16), 0);
  EXPECT_EQ(rig.unit->save_unlocked, 1u);
  EXPECT_EQ(rig.unit->cd_ram[1234], 0);
}

TEST(CdUnitRegisters, Irq2Rule) {
  enum Action { kSetFlag, kClearFlag, kWriteMask, kWriteReset, kDropLine };
  struct Step {
    Action action;
    uint8_t value;
    uint8_t flags_after;
    uint8_t line_after;
  };
  const Step steps[] = {
      {kSetFlag, kCdIrqDataIn, 0x40, 0},       // masked off
      {kWriteMask, 0x40, 0x40, 1},             // unmasking raises the line
      {kWriteMask, 0x20, 0x40, 0},             // masking drops it at once; the flag stays
      {kSetFlag, kCdIrqStatus, 0x60, 1},
      {kClearFlag, kCdIrqStatus, 0x40, 0},
      {kSetFlag, kCdIrqAdpcmEnd, 0x48, 0},
      {kWriteMask, 0x7F, 0x48, 1},
      {kDropLine, 0, 0x48, 0},
      {kSetFlag, kCdIrqDataIn, 0x48, 0},       // already set: the line is left alone
      {kClearFlag, kCdIrqStatus, 0x48, 0},     // already clear: likewise
      {kSetFlag, kCdIrqAdpcmHalf, 0x4C, 1},
      {kWriteReset, 0x02, 0x0C, 1},            // $1804 bit 1 clears $10/$20/$40, keeps the ADPCM flags
      {kWriteReset, 0x00, 0x0C, 1},
      {kClearFlag, kCdIrqAdpcmHalf | kCdIrqAdpcmEnd, 0x00, 0},
  };
  CdRig rig;
  uint8_t& request = rig.console->cpu.irq_request;
  request = kIrq1 | kIrqTimer;  // the other lines are never touched
  int n = 0;
  for (const Step& s : steps) {
    switch (s.action) {
      case kSetFlag: cdunit_set_irq_flags(rig.unit.get(), s.value, true); break;
      case kClearFlag: cdunit_set_irq_flags(rig.unit.get(), s.value, false); break;
      case kWriteMask: rig.write(0x1802, s.value); break;
      case kWriteReset: rig.write(0x1804, s.value); break;
      case kDropLine: request = static_cast<uint8_t>(request & ~kIrq2); break;
    }
    EXPECT_EQ(rig.unit->irq_flags, s.flags_after) << "step " << n;
    EXPECT_EQ(request & kIrq2, s.line_after) << "step " << n;
    EXPECT_EQ(request & (kIrq1 | kIrqTimer), kIrq1 | kIrqTimer) << "step " << n;
    ++n;
  }
  EXPECT_EQ(rig.read(0x1802), 0x7F);
  EXPECT_EQ(rig.read(0x1803), 0x12);
}

TEST(CdUnitRegisters, SampleLatchToggle) {
  CdRig rig;
  rig.unit->cdda.left = 0x1234;
  rig.unit->cdda.right = -2;  // $FFFE
  rig.console->master_clock = 5000;
  EXPECT_EQ(rig.read(0x1803), 0x12);
  rig.write(0x1805, 0);  // latches the right sample
  EXPECT_EQ(rig.read(0x1803), 0x10);
  EXPECT_EQ(rig.read(0x1805), 0xFE);
  EXPECT_EQ(rig.read(0x1806), 0xFF);
  rig.console->master_clock = 5699;  // within 700 clocks: nothing
  rig.write(0x1805, 0);
  EXPECT_EQ(rig.read(0x1803), 0x10);
  EXPECT_EQ(rig.read(0x1805), 0xFE);
  rig.console->master_clock = 5700;
  rig.write(0x1805, 0);  // the left sample
  EXPECT_EQ(rig.read(0x1803), 0x12);
  EXPECT_EQ(rig.read(0x1805), 0x34);
  EXPECT_EQ(rig.read(0x1806), 0x12);
}

TEST(CdUnitRegisters, FadeTimings) {
  CdRig rig;
  uint64_t& clock = rig.console->master_clock;
  const uint64_t t0 = 1000;
  clock = t0;
  EXPECT_EQ(cdunit_fade_volume(rig.unit.get()), 0.0);  // no fade: length 0
  rig.write(0x180F, 0x08);
  EXPECT_EQ(rig.unit->fade_active, 1u);
  EXPECT_EQ(rig.unit->fade_adpcm, 0u);
  EXPECT_EQ(rig.unit->fade_length, 139602274u);
  EXPECT_EQ(rig.read(0x180F), 0x08);
  EXPECT_DOUBLE_EQ(cdunit_fade_volume(rig.unit.get()), 1.0);
  clock = t0 + 139602274 / 2;  // 3.25 s
  EXPECT_NEAR(cdunit_fade_volume(rig.unit.get()), 0.5, 1e-8);
  rig.write(0x180F, 0x0C);  // a fast fade continues from about 0.5
  EXPECT_NEAR(rig.unit->fade_start_volume, 0.5, 1e-8);
  EXPECT_EQ(rig.unit->fade_length, 53693182u);
  clock += 53693182 / 4;  // 0.625 s: a quarter of the fade length
  EXPECT_NEAR(cdunit_fade_volume(rig.unit.get()), 0.25, 1e-7);
  clock += 53693182 / 4 + 2;  // 1.25 s: silent
  EXPECT_EQ(cdunit_fade_volume(rig.unit.get()), 0.0);
  clock += 1000000000;
  EXPECT_EQ(cdunit_fade_volume(rig.unit.get()), 0.0);
  rig.write(0x180F, 0x00);  // ends the fade: a later fade starts from full volume
  EXPECT_EQ(rig.unit->fade_active, 0u);
  rig.write(0x180F, 0x0A);
  EXPECT_EQ(rig.unit->fade_start_volume, 1.0);
  EXPECT_EQ(rig.unit->fade_adpcm, 1u);
  EXPECT_EQ(rig.unit->fade_fast, 0u);
}

TEST(CdUnitRegisters, FadeWriteLogLine) {
  CdRig rig;
  rig.console->master_clock = static_cast<uint64_t>(kMasterClockHz) * 13 / 4;  // 3.25 s
  setenv("VUD_CD_LOG", "1", 1);
  testing::internal::CaptureStderr();
  rig.write(0x180F, 0x0C);
  std::string line = testing::internal::GetCapturedStderr();
  unsetenv("VUD_CD_LOG");
  EXPECT_EQ(line, "[3.25 s] fade $180F = 0C\n");
  testing::internal::CaptureStderr();
  rig.write(0x180F, 0x00);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CdUnitRegisters, ByteCopyWorksOnceRepointed) {
  CdRig rig;
  rig.send_command({0x00, 0, 0, 0, 0, 0});
  auto console2 = std::make_unique<Console>(*rig.console);
  auto unit2 = std::make_unique<CdUnit>(*rig.unit);
  cdunit_repoint(unit2.get(), console2.get());
  console2->cd_unit = unit2.get();
  EXPECT_EQ(unit2->scsi.unit, unit2.get());
  EXPECT_EQ(unit2->cdda.unit, unit2.get());
  EXPECT_EQ(unit2->adpcm.unit, unit2.get());
  EXPECT_EQ(unit2->master_clock, &console2->master_clock);
  EXPECT_EQ(unit2->disc, rig.unit->disc);
  // The copy finishes the command on its own; the original does not move.
  uint8_t original_phase = static_cast<uint8_t>(rig.unit->scsi.phase);
  for (int i = 0; i < kScsiTestUnitReadyClocks + 10; ++i) {
    console2->master_clock += 1;
    cdunit_advance(unit2.get(), 1);
  }
  EXPECT_EQ(unit2->scsi.phase, kScsiPhaseStatus);
  EXPECT_EQ(unit2->irq_flags & kCdIrqStatus, kCdIrqStatus);
  EXPECT_EQ(rig.unit->scsi.phase, original_phase);
  EXPECT_EQ(rig.unit->irq_flags & kCdIrqStatus, 0);
}
