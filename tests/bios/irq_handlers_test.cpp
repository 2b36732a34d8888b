// The VDC and timer interrupt handlers on a booted console: the frame
// counter over 600 frames, the user vectors, the skipped frame work, the
// register select kept across the handler, and the timer's guarded tick.
#include <gtest/gtest.h>

#include "bios/work_ram.h"
#include "console/bios_services.h"
#include "console/cpu.h"
#include "console/vdc.h"
#include "tests/bios/boot_console.h"
#include "tests/support/boot_disc.h"

namespace {

constexpr uint16_t kReturnPc = 0x2B26;  // the spinning boot code

class IrqHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(boot_disc_write(boot_disc_image_with_entry({0x4C, 0x26, 0x2B}), BootDiscOptions{}, &disc_));
    console_ = boot_console_make(disc_.cue_path);
    ASSERT_EQ(boot_console_run_to(console_.get(), kBootEntryAddress), kBootEntryAddress);
  }
  // The state an interrupt taken at the boot code leaves: PC and P pushed, I set.
  void enter(uint16_t handler) {
    CpuState* cpu = &console_->cpu;
    cpu->irq_request = 0;
    cpu_push(cpu, kReturnPc >> 8);
    cpu_push(cpu, kReturnPc & 0xFF);
    cpu_push(cpu, cpu->p);
    cpu->p |= kFlagI;
    cpu->pc = handler;
    s_at_entry_ = cpu->s;
  }
  uint64_t step() {
    const uint64_t before = console_->cpu.cycles;
    console_step(console_.get());
    return console_->cpu.cycles - before;
  }
  // Runs the handler's blocks back to the interrupted code.
  void finish() {
    for (int i = 0; i < 100 && console_->cpu.pc != kReturnPc; ++i) console_step(console_.get());
    ASSERT_EQ(console_->cpu.pc, kReturnPc);
  }
  uint8_t& ram(uint16_t logical) { return console_->work_ram[logical & 0x1FFF]; }
  DiscFixture disc_;
  ConsolePtr console_;
  uint8_t s_at_entry_ = 0;
};

TEST_F(IrqHandlers, CountsEveryFrame) {
  ASSERT_TRUE(console_run_frame(console_.get()));
  int counted = 0;
  uint8_t last = ram(kBiosFrameCount);
  for (int f = 0; f < 600; ++f) {
    ASSERT_TRUE(console_run_frame(console_.get()));
    const uint8_t now = ram(kBiosFrameCount);
    ASSERT_EQ(static_cast<uint8_t>(now - last), 1) << "frame " << f;
    counted += static_cast<uint8_t>(now - last);
    last = now;
  }
  EXPECT_EQ(counted, 600);
}

TEST_F(IrqHandlers, UserVectorsTakeTheInterruptAsItStands) {
  struct Case {
    uint16_t handler;
    uint8_t flag;
    uint16_t vector;
    uint64_t cycles;
  } cases[] = {{0xE889, 0x02, kBiosUserVectors + 2, 15}, {0xE6CC, 0x04, kBiosUserVectors + 4, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    ram(kBiosIrqFlags) = c.flag;
    ram(c.vector) = 0x34;
    ram(c.vector + 1) = 0x12;
    enter(c.handler);
    EXPECT_EQ(step(), c.cycles);
    EXPECT_EQ(console_->cpu.pc, 0x1234);
    EXPECT_EQ(console_->cpu.s, s_at_entry_);
    console_->cpu.s = static_cast<uint8_t>(console_->cpu.s + 3);
  }
}

TEST_F(IrqHandlers, VerticalBlankWithFrameWorkSkipped) {
  ram(kBiosIrqFlags) = 0x20;
  ram(kBiosCrLow) = 0xCC;
  ram(kBiosCrHigh) = 0x00;
  ram(kBiosVdcSelect) = 2;
  ram(kBiosScrollShadows) = 0x55;
  const uint8_t frames = ram(kBiosFrameCount), seed = ram(kBiosRandomSeed);
  const uint16_t bxr = console_->vdc.regs[7];
  console_->vdc.status = kVdcStatusVblank;
  console_->cpu.a = 0xA1;
  console_->cpu.x = 0xB2;
  console_->cpu.y = 0xC3;
  enter(0xE889);
  step();
  EXPECT_EQ(console_->cpu.pc, 0xE8CD);
  EXPECT_EQ(console_->vdc.regs[5], 0x00CC);  // the control register from its shadows
  EXPECT_EQ(ram(kBiosVdcStatus), kVdcStatusVblank);
  finish();
  EXPECT_EQ(ram(kBiosFrameCount), static_cast<uint8_t>(frames + 1));
  EXPECT_EQ(ram(kBiosRandomSeed), seed);
  EXPECT_EQ(console_->vdc.regs[7], bxr);
  // Registers, stack and the game's register select as before the interrupt.
  EXPECT_EQ(console_->cpu.a, 0xA1);
  EXPECT_EQ(console_->cpu.x, 0xB2);
  EXPECT_EQ(console_->cpu.y, 0xC3);
  EXPECT_EQ(console_->cpu.s, static_cast<uint8_t>(s_at_entry_ + 3));
  EXPECT_EQ(console_->vdc.address_register, 2);
}

TEST_F(IrqHandlers, FullVerticalBlankWritesScrollAndSteps) {
  ram(kBiosIrqFlags) = 0x00;
  ram(kBiosScrollShadows) = 0x21;
  ram(kBiosScrollShadows + 1) = 0x01;
  ram(kBiosScrollShadows + 4) = 0x07;
  const uint8_t frames = ram(kBiosFrameCount), seed = ram(kBiosRandomSeed);
  console_->vdc.status = kVdcStatusVblank;
  enter(0xE889);
  step();
  EXPECT_EQ(console_->cpu.pc, 0xE8CA);  // sound driver stopped: no tick
  finish();
  EXPECT_EQ(console_->vdc.regs[7], 0x0121);
  EXPECT_EQ(console_->vdc.regs[8], 0x0007);
  EXPECT_EQ(ram(kBiosFrameCount), static_cast<uint8_t>(frames + 1));
  EXPECT_EQ(ram(kBiosRandomSeed), static_cast<uint8_t>(seed + 1));
}

TEST_F(IrqHandlers, ScanlineHookOutsideTheVerticalBlank) {
  ram(kBiosIrqFlags) = 0xC0;  // RCR hook, second scroll pair kept
  ram(kBiosUserVectors + 10) = 0x00;
  ram(kBiosUserVectors + 11) = 0x30;
  const uint8_t frames = ram(kBiosFrameCount);
  console_->vdc.status = kVdcStatusRaster;
  enter(0xE889);
  step();
  // The whole scanline part ran in the entry step and called the hook.
  EXPECT_EQ(console_->cpu.pc, 0x3000);
  EXPECT_EQ(ram(kBiosFrameCount), frames);
  // Its return is the handler's last block.
  EXPECT_EQ(ram(static_cast<uint16_t>(0x2100 + console_->cpu.s + 1)), 0xEE);
  EXPECT_EQ(ram(static_cast<uint16_t>(0x2100 + console_->cpu.s + 2)), 0xE8);
}

struct TimerCase {
  const char* what;
  uint8_t reentry;
  uint8_t psg_status;
  uint16_t pc_after_entry;
  uint64_t entry_cycles;
};

TEST_F(IrqHandlers, TimerTicksOnlyWhenTimerDrivenAndNotNested) {
  const TimerCase cases[] = {
      {"tick running", 1, 0x00, kReturnPc, 47},
      {"driver stopped", 0, 0x80, 0xE6E2, 42},
      {"vertical-blank mode", 0, 0x01, 0xE6E2, 42},
      {"timer mode", 0, 0x00, 0xE6E8, 48},
  };
  for (const TimerCase& t : cases) {
    SCOPED_TRACE(t.what);
    ram(kBiosIrqFlags) = 0;
    ram(kBiosPsgReentry) = t.reentry;
    ram(kBiosPsgStatus) = t.psg_status;
    console_->cpu.irq_request = kIrqTimer;
    enter(0xE6CC);
    console_->cpu.irq_request = kIrqTimer;
    EXPECT_EQ(step(), t.entry_cycles);
    EXPECT_EQ(console_->cpu.irq_request & kIrqTimer, 0);  // acknowledged
    EXPECT_EQ(console_->cpu.pc, t.pc_after_entry);
    if (t.pc_after_entry == kReturnPc) {
      EXPECT_EQ(ram(kBiosPsgReentry), 1);
      continue;
    }
    EXPECT_EQ(ram(kBiosPsgReentry), 1);
    EXPECT_EQ(console_->cpu.p & kFlagI, 0);  // the tick runs with interrupts on
    if (t.pc_after_entry == 0xE6E8) {
      // The sound tick is called with the handler's last block as its return.
      EXPECT_EQ(ram(static_cast<uint16_t>(0x2100 + console_->cpu.s + 1)), 0xE1);
      EXPECT_EQ(ram(static_cast<uint16_t>(0x2100 + console_->cpu.s + 2)), 0xE6);
      console_->cpu.s = static_cast<uint8_t>(console_->cpu.s + 2);
      console_->cpu.pc = 0xE6E2;
    }
    EXPECT_EQ(step(), 23u);
    EXPECT_EQ(console_->cpu.pc, kReturnPc);
    EXPECT_EQ(ram(kBiosPsgReentry), 0);
    EXPECT_EQ(console_->cpu.s, static_cast<uint8_t>(s_at_entry_ + 3));
  }
}

}  // namespace
