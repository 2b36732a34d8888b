// TAM / TMA and CSH / CSL, run by the interpreter from mpr.s, with the image
// in bank $05 so that TMA #$80 shows a bank other than 0.
#include <gtest/gtest.h>

#include "tests/support/program_loader.h"

TEST(ProgramMpr, TamTmaMapAndLatch) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "mpr", 0x05));
  ASSERT_TRUE(program_run_until(&m, "done"));
  const std::vector<uint8_t> want = {
      0x10,  // TMA #$04: MPR2
      0x21,  // TMA #$10: MPR4, written by the same TAM as MPR3
      0x31,  // TMA #$0C: MPR2 | MPR3
      0x31,  // TMA #$00: the latch
      0x31,  // TAM #$00 kept the latch
      0x05,  // TMA #$80: the image bank
      0xF8,  // TMA #$02
      0x5A,  // bank $10 through MPR5 after a store through MPR2
      0x6B,  // bank $21 through MPR4 after a store through MPR3
  };
  EXPECT_EQ(program_diff(program_bytes(m, "results", want.size()), want), "");
  const uint8_t mprs[8] = {0xFF, 0xF8, 0x10, 0x21, 0x21, 0x10, 0x00, 0x05};
  for (int i = 0; i < 8; i++) EXPECT_EQ(m.flat.cpu.mpr[i], mprs[i]) << "MPR" << i;
  EXPECT_EQ(m.flat.memory[0x10 << 13], 0x5A);
}

TEST(ProgramMpr, SpeedChangesTheClocksOfEachCycle) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "mpr"));
  ASSERT_TRUE(program_run_until(&m, "csh_at"));
  EXPECT_EQ(m.flat.cpu.speed, 0);
  // CSH (3 cycles) counts at the new fast rate, then NOP at 3 clocks per
  // cycle; CSL at the slow rate, then NOP at 12.
  const struct {
    int speed;
    int64_t clocks;
  } steps[] = {{1, 9}, {1, 6}, {0, 36}, {0, 24}};
  for (const auto& s : steps) {
    const int64_t before = m.flat.advanced;
    program_step(&m);
    EXPECT_EQ(m.flat.cpu.speed, s.speed);
    EXPECT_EQ(m.flat.advanced - before, s.clocks);
  }
  uint16_t end = 0;
  ASSERT_TRUE(program_label(m.image, "speed_end", &end));
  EXPECT_EQ(m.flat.cpu.pc, end);
}
