// Branches, run by the interpreter from branch.s: each conditional branch
// taken (1) and not taken (0), BBR/BBS on $A5, BSR's return address, and
// branches that wrap across $FFFF into the second bank mapped at MPR0.
#include <gtest/gtest.h>

#include "tests/support/program_loader.h"

TEST(ProgramBranch, ConditionsBitBranchesBsrAndWrap) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "branch"));
  ASSERT_TRUE(program_run_until(&m, "done"));
  uint16_t bsr_site = 0;
  ASSERT_TRUE(program_label(m.image, "bsr_site", &bsr_site));
  const uint16_t pushed = static_cast<uint16_t>(bsr_site + 1);  // BSR's last byte
  const std::vector<uint8_t> want = {
      1, 0,  // C clear: BCC, BCS
      1, 0,  // C set: BCS, BCC
      1, 0,  // zero: BEQ, BNE
      1, 0,  // zero: BPL, BMI
      1, 0,  // $80: BMI, BPL
      1, 0,  // $80: BNE, BEQ
      1, 0,  // V clear: BVC, BVS
      1, 0,  // V set: BVS, BVC
      0, 1,  // bit 0 of $A5 is 1: BBR0, BBS0
      1, 0,  // bit 1 is 0: BBR1, BBS1
      1, 0,  // bit 6 is 0: BBR6, BBS6
      0, 1,  // bit 7 is 1: BBR7, BBS7
      static_cast<uint8_t>(pushed & 0xFF), static_cast<uint8_t>(pushed >> 8),
      0xB0,  // RTS came back after the BSR
      0xB1,  // BRA from $FFE0 reached $0000
      0xB2,  // BCC from $0005 reached $FFE2
  };
  EXPECT_EQ(program_diff(program_bytes(m, "results", want.size()), want), "");
  EXPECT_EQ(m.flat.cpu.mpr[0], m.image_bank + 1);
}
