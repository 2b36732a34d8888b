// Arithmetic, flags and T mode, run by the interpreter from the assembled
// programs alu.s and tmode.s. Every expected byte is worked out by hand from
// the instruction rules; a status byte is P as PHP pushes it (B, bit 4, set;
// I set throughout).
#include <gtest/gtest.h>

#include "tests/support/program_loader.h"

TEST(ProgramAlu, BinaryAndDecimalArithmeticAndFlags) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "alu"));
  ASSERT_TRUE(program_run_until(&m, "done"));
  const std::vector<uint8_t> want = {
      0xA0, 0xD4,  // $50 + $50: N V
      0x00, 0x17,  // $FF + $00 + C: C Z
      0x7F, 0x55,  // $80 + $FF: C V
      0x60, 0x14,  // $50 - $F0: borrow (C clear), no V
      0xA0, 0xD4,  // $50 - $B0: N V, borrow
      0xFF, 0x94,  // $05 - $05 - 1: N, borrow
      0x00, 0x1F,  // decimal $99 + $01: C Z, D
      0x10, 0x5C,  // decimal $09 + $01: V kept from BIT
      0x99, 0x9C,  // decimal $00 - $01: N, borrow
      0x27, 0x1D,  // decimal $42 - $15: C
      0x40, 0x94,  // CMP $40 with $41: N, C clear
      0x80, 0x17,  // CPX $80 with $80: C Z
      0x01, 0x14,  // CPY $01 with $FF: nothing
      0x00, 0xD6,  // BIT #$C0 with A = 0: N V Z
      0x00, 0x16,  // TSB $00 into $00: Z
      0xCF, 0xD4,  // TSB $0F into $C0: N V from $C0
      0x00, 0x16,  // TRB $FF from $0F: Z
      0x80, 0x94,  // TRB $01 from $81: N from $81
      0x02, 0x15,  // ASL $81: C
      0x00, 0x17,  // LSR $01: C Z
      0x01, 0x15,  // ROL $80 with C: C
      0x00, 0x17,  // ROR $01 without C: C Z
      0x81, 0x94,  // ROR $02 with C: N
      0x00, 0x17,  // INC A $FF: Z, C kept
      0xFF, 0x94,  // DEC A $00: N
  };
  EXPECT_EQ(program_diff(program_bytes(m, "results", want.size()), want), "");
}

TEST(ProgramAlu, TModeWorksOnTheZeroPageByteAtX) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "tmode"));

  // SET + ADC #: 2 + 2 + 3 cycles; decimal one more.
  ASSERT_TRUE(program_run_until(&m, "adc_at"));
  uint64_t before = m.flat.cpu.cycles;
  ASSERT_TRUE(program_run_until(&m, "adc_end"));
  EXPECT_EQ(m.flat.cpu.cycles - before, 7u);
  ASSERT_TRUE(program_run_until(&m, "dadc_at"));
  before = m.flat.cpu.cycles;
  ASSERT_TRUE(program_run_until(&m, "dadc_end"));
  EXPECT_EQ(m.flat.cpu.cycles - before, 8u);

  ASSERT_TRUE(program_run_until(&m, "done"));
  const std::vector<uint8_t> want = {
      0xF0, 0x14, 0x3F,  // ORA: $0F | $30, A kept
      0xF0, 0x14, 0x03,  // AND: $F3 & $0F
      0xF0, 0x94, 0xF0,  // EOR: $0F ^ $FF, N
      0xF0, 0xD4, 0x80,  // ADC: $7F + 1, N V
      0xF0, 0x5C, 0x20,  // decimal ADC: $19 + 1, D, V kept from the ADC before
      0xF1, 0xD4, 0xAA,  // SET then NOP: the ORA works on A (V still set)
      0xD4,              // PHP after SET: T clear
      0x0F, 0x15, 0x40,  // SBC ignores T: A = $10 - 1, C
  };
  EXPECT_EQ(program_diff(program_bytes(m, "results", want.size()), want), "");
}

TEST(ProgramLoader, MissingProgramFailsWithItsPath) {
  ProgramMachine m;
  std::string error;
  EXPECT_FALSE(program_start(&m, "no_such_program", 0, nullptr, &error));
  EXPECT_NE(error.find("no_such_program.bin"), std::string::npos) << error;
}
