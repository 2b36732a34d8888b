// Interrupt priority, entry, BRK and the one-instruction delay of I changes.
#include <gtest/gtest.h>

#include "console/interp.h"
#include "tests/support/flat_cpu.h"

// Vectors in the bank that MPR7 maps ($3F, so that a translation fault shows).
static void irq_setup(FlatCpu* flat) {
  flat_cpu_init(flat);
  flat->cpu.mpr[7] = 0x3F;
  flat->cpu.mpr[1] = 0xF8;
  const uint32_t page7 = 0x3Fu << 13;
  const uint8_t vectors[6] = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33};  // $FFF6 IRQ2, $FFF8 IRQ1, $FFFA timer
  // $FFF6 is offset 0x1FF6 in its 8 KiB bank, so the first byte goes to physical 0x7FFF6. Both
  // bytes of a vector are equal, so a handler address such as 0x3333 names its source at once.
  for (int i = 0; i < 6; ++i) flat->memory[page7 | (0x1FF6 + i)] = vectors[i];
}

TEST(CpuIrq, PriorityTimerThenIrq1ThenIrq2) {
  struct Case {
    uint8_t request, disable;
    uint16_t want_pc;  // 0: no entry
  };
  // The rows run from all three sources down to one, then mask the winner so that the next source
  // gets in, then mask every requested source, then request nothing.
  const Case cases[] = {
      {kIrqTimer | kIrq1 | kIrq2, 0, 0x3333}, {kIrq1 | kIrq2, 0, 0x2222}, {kIrq2, 0, 0x1111},
      {kIrqTimer | kIrq1 | kIrq2, kIrqTimer, 0x2222}, {kIrqTimer | kIrq2, kIrqTimer | kIrq2, 0}, {0, 0, 0},
  };
  static FlatCpu flat;
  for (const Case& c : cases) {
    // A fresh setup per row is needed because an entry changes PC, S, P and the interrupt count.
    irq_setup(&flat);
    flat.cpu.p = 0;
    flat.cpu.irq_request = c.request;
    flat.cpu.irq_disable = c.disable;
    int32_t cycles = flat_cpu_step_bytes(&flat, 0x4000, {0xEA});
    EXPECT_EQ(flat.cpu.pc, c.want_pc ? c.want_pc : 0x4001) << int(c.request);
    // The NOP takes 2 cycles and an entry adds 8. Without an entry the PC just moves on to 0x4001.
    EXPECT_EQ(cycles, c.want_pc ? 10 : 2);
    EXPECT_EQ(flat.cpu.interrupts_taken, c.want_pc ? 1 : 0);
  }
}

TEST(CpuIrq, EntryPushesPcAndPWithBClearAndSetsI) {
  static FlatCpu flat;
  irq_setup(&flat);
  // B is set in the live register so that the cleared bit in the pushed copy can be told from a
  // change to P itself.
  flat.cpu.p = kFlagD | kFlagC | kFlagN | kFlagB;
  flat.cpu.s = 0x80;
  flat.cpu.irq_request = kIrq1;
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, {0xEA}), 2 + 8);
  const uint32_t stack = 0xF8u << 13 | 0x100;
  const uint32_t page7 = 0x3Fu << 13;
  // The return address 0x4001 goes out high byte first, then P without B, at falling stack
  // addresses. The vector is then read low byte first from bank 0x3F.
  const std::vector<FlatAccess> want = {
      {kFlatRead, 0x4000, 0xEA},
      {kFlatWrite, stack + 0x80, 0x40},
      {kFlatWrite, stack + 0x7F, 0x01},
      {kFlatWrite, stack + 0x7E, kFlagD | kFlagC | kFlagN},
      {kFlatRead, page7 | 0x1FF8, 0x22},
      {kFlatRead, page7 | 0x1FF9, 0x22},
  };
  EXPECT_EQ(flat_cpu_bus_log(&flat), want);
  EXPECT_EQ(flat.cpu.p, kFlagI | kFlagC | kFlagN | kFlagB) << "D and T cleared, I set, B left as it was";
  EXPECT_EQ(flat.cpu.s, 0x7D);
  EXPECT_EQ(flat.cpu.pc_before_interrupt, 0x4001);
  // The hardware clock must cover the entry's 8 cycles as well as the NOP's 2.
  EXPECT_EQ(flat.advanced, 10 * 12);
}

TEST(CpuIrq, AcknowledgedTimerGivesWayToIrq1) {
  static FlatCpu flat;
  irq_setup(&flat);
  flat.cpu.pc = 0x4000;
  // The instruction cleared the timer request ($1403) without updating irq_pending.
  flat.cpu.irq_pending = kIrqTimer | kIrq1;
  flat.cpu.irq_request = kIrq1;
  // cpu_take_irq is called directly to feed it a stale irq_pending. The timer bit is no longer in
  // irq_request, so it loses its priority and IRQ1 is entered.
  EXPECT_EQ(cpu_take_irq(&flat.cpu), 1);
  EXPECT_EQ(flat.cpu.pc, 0x2222);
  flat.cpu.irq_pending = kIrqTimer;
  flat.cpu.irq_request = 0;
  // A pending bit with no request behind it leads to no entry, and the return value is 0.
  EXPECT_EQ(cpu_take_irq(&flat.cpu), 0);
}

TEST(CpuIrq, IChangesCountFromTheNextInstruction) {
  struct Case {
    const char* name;
    uint8_t p;
    std::vector<uint8_t> stack;  // pulled bytes, first pulled first
    std::vector<uint8_t> first;
    int32_t first_cycles;   // the I-changing instruction
    int32_t second_cycles;  // the NOP after it
  };
  const Case cases[] = {
      {"CLI", kFlagI, {}, {0x58}, 2, 2 + 8},
      {"SEI", 0, {}, {0x78}, 2 + 8, 2},
      {"PLP clearing I", kFlagI, {0x00}, {0x28}, 4, 2 + 8},
      {"RTI clearing I", kFlagI, {0x00, 0x00, 0x50}, {0x40}, 7, 2 + 8},
  };
  static FlatCpu flat;
  for (const Case& c : cases) {
    irq_setup(&flat);
    flat.cpu.p = c.p;
    // S is placed so that the pulled bytes end at the top of the stack page. RTI's three bytes
    // give S = 0xFC and lie at $21FD to $21FF: P, then PC low, then PC high, which makes 0x5000.
    flat.cpu.s = static_cast<uint8_t>(0xFF - c.stack.size());
    flat_cpu_poke(&flat, static_cast<uint16_t>(0x2100 + flat.cpu.s + 1), c.stack);
    flat.cpu.irq_request = kIrq1;
    flat_cpu_poke(&flat, 0x5000, {0xEA});
    flat_cpu_poke(&flat, 0x2222, {0xEA});  // the IRQ1 handler, for SEI's case
    EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, c.first), c.first_cycles) << c.name;
    // RTI lands at $5000; the others run on at $4001.
    if (c.first[0] != 0x40) flat_cpu_poke(&flat, 0x4001, {0xEA});
    // Continues from the PC the first instruction or its interrupt entry left behind.
    int32_t second = interp_step(&flat.cpu);
    EXPECT_EQ(second, c.second_cycles) << c.name;
  }
}

TEST(CpuIrq, BrkPushesBSetAndIsNotCounted) {
  static FlatCpu flat;
  irq_setup(&flat);
  flat.cpu.p = kFlagD | kFlagT;  // T is cleared before BRK runs
  // The byte after BRK is skipped: the pushed return address is 0x4002, not 0x4001.
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, {0x00, 0x77}), 8);
  const uint32_t stack = 0xF8u << 13 | 0x100;
  std::vector<FlatAccess> bus = flat_cpu_bus_log(&flat);
  // Two accesses come before the pushes, then three pushes and two vector reads.
  ASSERT_EQ(bus.size(), 7u);
  EXPECT_EQ(bus[2], (FlatAccess{kFlatWrite, stack + 0xFF, 0x40}));
  EXPECT_EQ(bus[3], (FlatAccess{kFlatWrite, stack + 0xFE, 0x02}));
  EXPECT_EQ(bus[4], (FlatAccess{kFlatWrite, stack + 0xFD, kFlagD | kFlagB}));
  // BRK goes through the same vector as IRQ2, $FFF6, so only the pushed B bit tells a handler
  // which of them happened.
  EXPECT_EQ(bus[5].address, 0x3Fu << 13 | 0x1FF6);
  EXPECT_EQ(bus[6].address, 0x3Fu << 13 | 0x1FF7);
  EXPECT_EQ(flat.cpu.pc, 0x1111);
  // The live P loses D and T and gains I, while B appears only in the pushed copy.
  EXPECT_EQ(flat.cpu.p, kFlagI);
  EXPECT_EQ(flat.cpu.interrupts_taken, 0);
}

TEST(CpuIrq, UpdatePendingFollowsIAndTheMask) {
  CpuState c{};
  c.irq_request = kIrqTimer | kIrq1;
  c.irq_disable = kIrq1;
  cpu_update_pending(&c);
  // Both sources are requested but IRQ1 is masked, which leaves the timer alone.
  EXPECT_EQ(c.irq_pending, kIrqTimer);
  c.p = kFlagI;
  cpu_update_pending(&c);
  EXPECT_EQ(c.irq_pending, 0);
}
