// Stack, BRK/RTI and hardware interrupts, run by the interpreter from
// stack_irq.s. The test drives the interrupt lines at the program's labels;
// the handlers acknowledge the timer at $1403 and mask IRQ1 / IRQ2 at $1402.
#include <gtest/gtest.h>

#include "tests/support/program_loader.h"

static uint16_t label(const ProgramMachine& m, const char* name) {
  uint16_t v = 0;
  EXPECT_TRUE(program_label(m.image, name, &v)) << name;
  return v;
}

TEST(ProgramStackIrq, StackAndBrk) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "stack_irq"));
  ASSERT_TRUE(program_run_until(&m, "arm_all"));
  const uint16_t jsr_pushed = static_cast<uint16_t>(label(m, "jsr_site") + 2);
  const uint16_t brk_pushed = static_cast<uint16_t>(label(m, "brk_site") + 2);
  const std::vector<uint8_t> want = {
      0x33, 0x22, 0x11,  // PLA, PLX, PLY after PHA, PHX, PHY
      0x16,              // PLA of $00: Z
      0x1D,              // PHP pushed I D C with B set
      0x1D,              // PLP gave back D and C
      0xFF, 0x5C,        // push at S = 0: S = $FF, byte at $2100
      0x5C, 0x00,        // pull at S = $FF reads $2100, S = 0
      static_cast<uint8_t>(jsr_pushed & 0xFF), static_cast<uint8_t>(jsr_pushed >> 8),
      0x1C,              // BRK pushed P (I D) with B set
      static_cast<uint8_t>(brk_pushed & 0xFF), static_cast<uint8_t>(brk_pushed >> 8),
      0x14,              // in the handler: I set, D clear
      0x1C,              // after RTI: D back
  };
  EXPECT_EQ(program_diff(program_bytes(m, "results", want.size()), want), "");
  EXPECT_EQ(m.flat.cpu.interrupts_taken, 0);  // BRK is not counted
}

TEST(ProgramStackIrq, PriorityLatencyAndAcknowledge) {
  ProgramMachine m;
  ASSERT_TRUE(program_start(&m, "stack_irq"));
  const struct {
    const char* at;
    uint8_t lines;
  } script[] = {
      {"arm_all", kIrqTimer | kIrq1 | kIrq2},
      {"part_sei", 0},
      {"sei_site", kIrq1},
      {"part_ack", 0},
      {"ack_site", kIrqTimer | kIrq2},
  };
  for (const auto& s : script) {
    ASSERT_TRUE(program_run_until(&m, s.at)) << s.at;
    if (s.lines == 0) {
      // The timer handler's write to $1403 cleared only the timer line.
      EXPECT_EQ(m.flat.cpu.irq_request & kIrqTimer, 0) << s.at;
    }
    m.flat.cpu.irq_request = s.lines;
  }
  ASSERT_TRUE(program_run_until(&m, "done"));

  EXPECT_EQ(m.flat.cpu.interrupts_taken, 5);
  // The last entry came after the STA $1403 at ack_site (3 bytes).
  EXPECT_EQ(m.flat.cpu.pc_before_interrupt, label(m, "ack_site") + 3);
  EXPECT_EQ(program_bytes(m, "entry_count", 1), std::vector<uint8_t>{5});
  // Timer before IRQ1 before IRQ2, one instruction after CLI and after each
  // RTI (Y counts them); IRQ1 right after the SEI it was raised at; IRQ2 in
  // place of the timer the STA $1403 acknowledged.
  EXPECT_EQ(program_diff(program_bytes(m, "entry_src", 5), {3, 1, 2, 1, 2}), "");
  EXPECT_EQ(program_diff(program_bytes(m, "entry_y", 5), {0x01, 0x02, 0x03, 0x10, 0x20}), "");
  // Pushed P has B clear: D for the first three, I from the SEI, then none.
  EXPECT_EQ(program_diff(program_bytes(m, "entry_p", 5), {0x08, 0x08, 0x08, 0x04, 0x00}), "");
  // In every handler I is set and D clear (as PHP pushes it, B set).
  EXPECT_EQ(program_diff(program_bytes(m, "entry_own_p", 5), {0x14, 0x14, 0x14, 0x14, 0x14}), "");
}
