// Every addressing mode, run by the interpreter from addr.s: loads from a ROM
// table ($10 + index) and zero-page bytes set up with absolute stores, stores
// read back with absolute loads, wraps in the zero page and at $FFFF.
#include <gtest/gtest.h>

#include "tests/support/program_loader.h"

TEST(ProgramAddr, EveryModeFindsItsByte) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "addr"));
  ASSERT_TRUE(program_run_until(&m, "done"));
  const std::vector<uint8_t> want = {
      0x81,                    // #
      0xA5,                    // zp
      0x6B,                    // zp,X wrapping to $30
      0x13, 0x15, 0x17,        // abs, abs,X, abs,Y
      0x19,                    // (zp,X) with the pointer offset wrapping
      0x1A,                    // (zp),Y
      0x1C,                    // (zp) at $FF, high byte from $00
      0x9E,                    // (zp),Y: $FFF0 + $20 wraps to $0010 (MPR0)
      0x9F,                    // abs,X: $FFF8 + $19 wraps to $0011
      0xA5, 0x1E,              // LDX zp,Y (wrap), abs,Y
      0xB6, 0x1D, 0x1B, 0xB6,  // LDY zp,X (wrap), abs,X, abs; LDX zp
      0xC1, 0xC2, 0xC3,        // STA zp,X, STX zp,Y, STY zp,X, all wrapping
      0xC4, 0xC5, 0xC6, 0xC7,  // STA (zp,X), (zp),Y, (zp), abs,Y
      0x00, 0x00, 0x00, 0x00,  // STZ abs, abs,X, zp, zp,X over $EE
      0x00,                    // INC abs,X of $FF
      0xFF,                    // DEC zp,X (wrap) of $00
      0x81,                    // ROR abs of $03 with C
      0x01,                    // LSR abs of $02
      0x80,                    // ASL zp of $40
      0xD6,                    // TST #$3E, zp ($C1): N V Z
      0xD4,                    // TST #$01, abs ($C5): N V
      0x96,                    // TST #$7F, zp,X ($80): N Z
      0x14,                    // TST #$04, abs,X ($14): none
      0x16,                    // BIT abs,X ($12) with A = $01: Z
      0x94,                    // BIT zp,X ($80) with A = $80: N
      0xD1,                    // JMP (abs) took its high byte from $2400
      0xD2,                    // JMP (abs,X)
  };
  EXPECT_EQ(program_diff(program_bytes(m, "results", want.size()), want), "");
  // The wrapped accesses at $0010 went through MPR0 to bank $FF.
  EXPECT_EQ(m.flat.memory[uint32_t{kProgramIoBank} << 13 | 0x0010], 0x9E);
}
