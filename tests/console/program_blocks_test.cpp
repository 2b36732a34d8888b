// Block transfers, run by the interpreter from blocks.s: a ROM pattern
// $01..$08 copied into work RAM by each kind, the registers and the stack
// bytes around a TII, its cycles, and an overlapping TII.
#include <gtest/gtest.h>

#include "tests/support/program_loader.h"

TEST(ProgramBlocks, EveryKindMovesItsBytes) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "blocks"));
  ASSERT_TRUE(program_run_until(&m, "tii_at"));
  const uint64_t before = m.flat.cpu.cycles;
  ASSERT_TRUE(program_run_until(&m, "tii_end"));
  EXPECT_EQ(m.flat.cpu.cycles - before, 17u + 6u * 8u);

  ASSERT_TRUE(program_run_until(&m, "done"));
  const std::vector<uint8_t> want = {
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // TII
      0x05, 0x06, 0x07, 0x08,                          // TDD from the end, 4 bytes
      0x00, 0x00, 0x00, 0x00,                          // untouched
      0x05, 0x00,                                      // TIN: the last byte, one address
      0x05, 0x04,                                      // TIA: alternating pair, bytes 4 and 3
      0x01, 0x02, 0x01, 0x02, 0x01, 0x02,              // TAI: alternating source
      0xA1, 0xB2, 0xC3, 0xFF,                          // A, X, Y back; S unchanged
      0x77, 0x77, 0x77, 0x77, 0x77, 0x00,              // overlapping TII repeats $77
      0xC3, 0xA1, 0xB2,                                // pushed Y, A, X at $21FF down
  };
  EXPECT_EQ(program_diff(program_bytes(m, "results", want.size()), want), "");
}
