// The routine contract's shared operations: what each charges, when the
// hardware sees it, and what it does to the registers and the stack.
#include <gtest/gtest.h>

#include "bios/bios.h"
#include "tests/bios/bios_rig.h"

namespace {

// Runs the shared charging, stack, branch and bit operations directly on a BiosRig and compares
// registers, memory and time with hand-worked values. Time is checked in two units: insn_cycles
// counts CPU cycles, while advances lists the clocks of each step given to the hardware, 12 per
// cycle at low speed and 3 at high speed. Accesses charge as they happen, and a later sbios_spend
// adds only what is still missing from the path total, so both work on the same insn_cycles.
struct AccessCase {
  uint16_t logical;
  uint8_t speed;
  uint32_t bulk;
  int32_t cycles;  // expected charge
};

// The page decides the cycles: $2000-$20FF is the zero page and costs 4, while its neighbours
// $1FFF and $2100 cost 5. Speed changes only the clocks per cycle, not the cycles.
TEST(BiosContract, ChargeAccessByPageSpeedAndBulkMode) {
  const AccessCase cases[] = {
      {0x2000, 0, 0, 4}, {0x20FF, 0, 0, 4}, {0x2100, 0, 0, 5}, {0x1FFF, 0, 0, 5},
      {0xE000, 1, 0, 5}, {0x2010, 1, 0, 4},
      // Bulk mode: RAM and ROM accesses are paid in the path total, the I/O page is not.
      {0x2010, 0, 1, 0}, {0x4000, 0, 1, 0}, {0x0402, 0, 1, 5}, {0x1800, 1, 1, 5},
  };
  for (const AccessCase& c : cases) {
    BiosRig rig;
    rig.cpu()->speed = c.speed;
    rig.map->bulk_cycles = c.bulk;
    rig.cpu()->insn_cycles = 4;  // a jump-table slot already charged
    // The 48 clocks match the 4 cycles above, so the check below proves that a charge adds to
    // clocks_done: $2100 at low speed ends at 48 + 60 = 108.
    rig.cpu()->clocks_done = 4 * 12;
    sbios_charge_access(rig.console.get(), c.logical);
    const int32_t per_cycle = c.speed ? 3 : 12;
    EXPECT_EQ(rig.cpu()->insn_cycles, 4 + c.cycles) << std::hex << c.logical;
    EXPECT_EQ(rig.clocks(), c.cycles * per_cycle) << std::hex << c.logical;
    EXPECT_EQ(rig.cpu()->clocks_done, 48 + c.cycles * per_cycle) << std::hex << c.logical;
    // A charge of zero must not call the hardware at all, not even with an advance of 0 clocks.
    EXPECT_EQ(rig.advances.size(), c.cycles ? 1u : 0u);
  }
}

TEST(BiosContract, AccessUpdatesPendingInterruptsUnlessIIsSet) {
  for (uint8_t p : {uint8_t{0}, kFlagI}) {
    BiosRig rig;
    rig.cpu()->p = p;
    rig.cpu()->irq_disable = kIrq2;
    rig.raise_on_advance = kIrq1 | kIrq2;
    sbios_charge_access(rig.console.get(), 0x3000);
    EXPECT_EQ(rig.cpu()->irq_pending, p ? 0 : kIrq1);
  }
}

TEST(BiosContract, ReadWordUsesEachBytesOwnPage) {
  BiosRig rig;
  // $3FFF goes through MPR1 and $4000 through MPR2. Translating the first address once and adding
  // 1 would miss bank $10 and the high byte $12.
  rig.cpu()->mpr[2] = 0x10;
  rig.at(0x3FFF) = 0x34;  // last work RAM byte (bank $F8)
  rig.at(0x4000) = 0x12;  // first byte of bank $10
  EXPECT_EQ(sbios_read_word(rig.console.get(), 0x3FFF), 0x1234);
  EXPECT_EQ(rig.cpu()->insn_cycles, 10);
  // Two advances of 5 cycles, not one of 10: the hardware moves on between the two bytes.
  EXPECT_EQ(rig.advances, (std::vector<int32_t>{60, 60}));
  // Zero page: 4 + 4.
  BiosRig zp;
  zp.at(0x20FE) = 0xCD;
  zp.at(0x20FF) = 0xAB;
  EXPECT_EQ(sbios_read_word(zp.console.get(), 0x20FE), 0xABCD);
  EXPECT_EQ(zp.cpu()->insn_cycles, 8);
}

// The total is a target for insn_cycles, not an amount to add: with 4 already charged and a total
// of 18, the spend adds 14 as 4, 4, 4 and 2.
struct SpendCase {
  int32_t already;  // cycles charged before the spend
  int32_t total;
  std::vector<int32_t> chunks;  // cycles of each advance the spend makes
  int32_t final_cycles;
};

TEST(BiosContract, SpendTopsUpInChunksOfAtMostFour) {
  const SpendCase cases[] = {
      // A jump-table routine of 18 cycles: the slot's 4 count, 14 remain.
      {4, 18, {4, 4, 4, 2}, 18},
      {0, 4, {4}, 4},
      {0, 1, {1}, 1},
      {4, 4, {}, 4},
      // Accesses already charged more than the total: the step keeps them.
      {27, 20, {}, 27},
      {0, 0, {}, 0},
  };
  for (const SpendCase& c : cases) {
    BiosRig rig;
    rig.cpu()->insn_cycles = c.already;
    sbios_spend(rig.console.get(), c.total);
    std::vector<int32_t> expected;
    for (int32_t k : c.chunks) expected.push_back(k * 12);
    EXPECT_EQ(rig.advances, expected) << c.already << " " << c.total;
    EXPECT_EQ(rig.cpu()->insn_cycles, c.final_cycles);
    // clocks_done starts at 0 here, so it holds only what the spend added: (18 - 4) * 12 = 168 in
    // the first case.
    EXPECT_EQ(rig.cpu()->clocks_done, (c.final_cycles - c.already) * 12);
  }
}

TEST(BiosContract, BlockWhoseAccessesChargedMoreThanItsTotal) {
  BiosRig rig;
  Console* c = rig.console.get();
  rig.cpu()->insn_cycles = 4;
  for (uint16_t a = 0x2200; a < 0x2204; ++a) sbios_charge_access(c, a);  // 4 x 5
  sbios_spend(c, 18);
  EXPECT_EQ(rig.cpu()->insn_cycles, 24);
  // The slot's 4 cycles were put straight into the counter, so the clock saw only the four
  // accesses. The total of 18 is below the 24 charged and adds nothing.
  EXPECT_EQ(rig.clocks(), 20 * 12);
}

TEST(BiosContract, SpendAtFastSpeedAndInBulkMode) {
  BiosRig rig;
  rig.cpu()->speed = 1;
  rig.map->bulk_cycles = 1;
  sbios_charge_access(rig.console.get(), 0x2300);  // not charged
  sbios_spend(rig.console.get(), 9);
  // The uncharged access leaves all 9 cycles to the spend: chunks of 4, 4 and 1, at 3 clocks each.
  EXPECT_EQ(rig.advances, (std::vector<int32_t>{12, 12, 3}));
  EXPECT_EQ(rig.cpu()->insn_cycles, 9);
}

TEST(BiosContract, JsrPushesReturnMinusOneAndRtsComesBack) {
  BiosRig rig;
  Console* c = rig.console.get();
  rig.cpu()->s = 0xF0;
  // The pushed address comes from the third argument, not from pc: $EC24 - 1 = $EC23, high byte
  // first at $21F0, and the return adds the 1 again.
  rig.cpu()->pc = 0xE009;
  sbios_jsr(c, 0xE917, 0xEC24);
  EXPECT_EQ(rig.cpu()->pc, 0xE917);
  EXPECT_EQ(rig.cpu()->s, 0xEE);
  EXPECT_EQ(rig.at(0x21F0), 0xEC);
  EXPECT_EQ(rig.at(0x21EF), 0x23);
  // The stack goes through MPR1.
  EXPECT_EQ(rig.writes, (std::vector<uint32_t>{0xF8u << 13 | 0x01F0, 0xF8u << 13 | 0x01EF}));
  sbios_rts(c);
  EXPECT_EQ(rig.cpu()->pc, 0xEC24);
  EXPECT_EQ(rig.cpu()->s, 0xF0);
  // None of it is charged: the path total covers it.
  EXPECT_EQ(rig.cpu()->insn_cycles, 0);
  EXPECT_TRUE(rig.advances.empty());
}

// With S at $00 the high byte goes to $2100, S wraps to $FF and the low byte lands at $21FF. The
// pull has to wrap the same way to rebuild $1235.
TEST(BiosContract, StackWrapsInItsPage) {
  BiosRig rig;
  rig.cpu()->s = 0x00;
  sbios_jsr(rig.console.get(), 0x4000, 0x1235);
  EXPECT_EQ(rig.at(0x2100), 0x12);
  EXPECT_EQ(rig.at(0x21FF), 0x34);
  EXPECT_EQ(rig.cpu()->s, 0xFE);
  sbios_rts(rig.console.get());
  EXPECT_EQ(rig.cpu()->pc, 0x1235);
}

TEST(BiosContract, RtiPullsFlagsWithoutBThenPc) {
  BiosRig rig;
  rig.cpu()->s = 0xFC;
  rig.at(0x21FD) = 0xFF;  // P with B set
  rig.at(0x21FE) = 0xCE;
  rig.at(0x21FF) = 0xE3;
  sbios_rti(rig.console.get());
  EXPECT_EQ(rig.cpu()->p, 0xFF & ~kFlagB);
  // Unlike sbios_rts, the pulled address is used as it stands, with no 1 added.
  EXPECT_EQ(rig.cpu()->pc, 0xE3CE);
  EXPECT_EQ(rig.cpu()->s, 0xFF);
  EXPECT_EQ(rig.cpu()->insn_cycles, 0);
}

TEST(BiosContract, BranchChargesTakenAndNotTaken) {
  BiosRig taken;
  sbios_branch(taken.console.get(), 0xEC70, 1, 0xEC24);
  EXPECT_EQ(taken.cpu()->pc, 0xEC24);
  EXPECT_EQ(taken.cpu()->insn_cycles, 4);
  EXPECT_EQ(taken.advances, (std::vector<int32_t>{48}));
  BiosRig not_taken;
  not_taken.map->bulk_cycles = 1;  // bulk mode does not cover branches
  sbios_branch(not_taken.console.get(), 0xEC70, 0, 0xEC24);
  // A branch not taken continues after its two bytes: $EC70 + 2.
  EXPECT_EQ(not_taken.cpu()->pc, 0xEC72);
  EXPECT_EQ(not_taken.cpu()->insn_cycles, 2);
  EXPECT_EQ(not_taken.advances, (std::vector<int32_t>{24}));
}

struct BitCase {
  uint8_t mask, value, p_before, p_after;
};

TEST(BiosContract, BitSetsZFromMaskAndNVFromValue) {
  const BitCase cases[] = {
      {0x40, 0x40, kFlagC | kFlagZ, kFlagC | kFlagV},
      {0x01, 0x80, kFlagD, kFlagD | kFlagN | kFlagZ},
      {0xFF, 0xC1, kFlagZ, kFlagN | kFlagV},
      {0x00, 0x00, kFlagN | kFlagV | kFlagI, kFlagI | kFlagZ},
  };
  for (const BitCase& c : cases) {
    BiosRig rig;
    rig.cpu()->p = c.p_before;
    rig.at(0x2241) = c.value;
    sbios_bit(rig.console.get(), c.mask, 0x2241);
    EXPECT_EQ(rig.cpu()->p, c.p_after) << int(c.mask) << " " << int(c.value);
    EXPECT_EQ(rig.cpu()->insn_cycles, 5);
  }
}

// N and V come from the value before the write, but Z from the result. Clearing $FF from $C0 gives
// $00 with N, V and Z all set, while setting $02 in $80 gives $82 with Z clear, although a & value
// is 0.
struct TsbCase {
  int set;
  uint8_t a, value, result, flags;  // flags: N, V, Z after
};

TEST(BiosContract, TsbTrbWriteAndFlags) {
  const TsbCase cases[] = {
      {1, 0x02, 0x80, 0x82, kFlagN},
      {0, 0x02, 0x42, 0x40, kFlagV},
      {0, 0xFF, 0xC0, 0x00, kFlagN | kFlagV | kFlagZ},
      {1, 0x00, 0x00, 0x00, kFlagZ},
  };
  for (const TsbCase& c : cases) {
    BiosRig rig;
    rig.cpu()->a = c.a;
    rig.cpu()->p = kFlagC;
    rig.at(0x1804) = c.value;
    sbios_tsb_trb(rig.console.get(), 0x1804, c.set);
    EXPECT_EQ(rig.at(0x1804), c.result);
    EXPECT_EQ(rig.cpu()->p, kFlagC | c.flags);
    EXPECT_EQ(rig.cpu()->a, c.a);
    // One charge of 7 cycles, not one per access.
    EXPECT_EQ(rig.cpu()->insn_cycles, 7);
    EXPECT_EQ(rig.advances, (std::vector<int32_t>{84}));
  }
}

// $2210 is work RAM, so the path total covers it; $1802 lies on the I/O page and keeps its full 7
// cycles.
TEST(BiosContract, TsbTrbInBulkModeIsChargedOnlyOnTheIoPage) {
  BiosRig ram;
  ram.map->bulk_cycles = 1;
  sbios_tsb_trb(ram.console.get(), 0x2210, 1);
  EXPECT_EQ(ram.cpu()->insn_cycles, 0);
  EXPECT_TRUE(ram.advances.empty());
  BiosRig io;
  io.map->bulk_cycles = 1;
  sbios_tsb_trb(io.console.get(), 0x1802, 0);
  EXPECT_EQ(io.cpu()->insn_cycles, 7);
}

TEST(BiosContract, MissingRoutineReportsOnceAndWaitsFourCycles) {
  BiosRig rig;
  Console* c = rig.console.get();
  rig.cpu()->pc = 0xE000;
  rig.cpu()->insn_cycles = 4;  // the slot's 4 cycles, charged by the step
  testing::internal::CaptureStderr();
  sbios_missing_routine(c);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Synthetic BIOS: the game called routine $E000, which does not exist.\n");
  // pc stays on the routine, so the next step arrives at the same place again.
  EXPECT_EQ(rig.cpu()->pc, 0xE000);
  EXPECT_EQ(rig.cpu()->insn_cycles, 4);
  EXPECT_EQ(rig.map->first_missing_pc, 0xE000);

  // A later missing routine, outside the jump table, prints nothing and costs 4.
  rig.cpu()->pc = 0xF123;
  rig.cpu()->insn_cycles = 0;
  testing::internal::CaptureStderr();
  sbios_missing_routine(c);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rig.cpu()->insn_cycles, 4);
  EXPECT_EQ(rig.cpu()->pc, 0xF123);
  EXPECT_EQ(rig.map->first_missing_pc, 0xE000);
}

// A nonzero first_missing_pc also serves as the mark that a report was made. It silences the
// message and keeps the first address, $E0F3.
TEST(BiosContract, MissingRoutineAfterABootFailureReportPrintsNothing) {
  BiosRig rig;
  rig.map->first_missing_pc = 0xE0F3;
  rig.cpu()->pc = 0xE05A;
  testing::internal::CaptureStderr();
  sbios_missing_routine(rig.console.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rig.map->first_missing_pc, 0xE0F3);
}

}  // namespace
