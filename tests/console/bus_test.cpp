#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"
#include "console/cpu.h"
#include "tests/support/console_fixture.h"

namespace {

ConsolePtr make_console(bool with_cd) {
  return console_fixture_nop_card(nullptr, with_cd);
}

constexpr uint32_t io(uint32_t offset) { return 0xFF << 13 | offset; }

TEST(Bus, JoypadReads) {
  struct Case {
    bool cd;
    uint8_t sel;
    uint8_t buttons;
    uint8_t expected;
  } cases[] = {
      {false, 1, 0x10, 0xBE},  // UP held, no CD unit
      {true, 1, 0x10, 0x3E},   // the same with a CD unit
      {false, 0, 0x01, 0xBE},  // button I on the other nibble
      {false, 0, 0x10, 0xBF},  // UP is not on SEL = 0
  };
  for (const Case& c : cases) {
    ConsolePtr console = make_console(c.cd);
    console->joy_buttons = c.buttons;
    bus_write(console.get(), io(0x1000), c.sel);  // CLR low
    EXPECT_EQ(bus_read(console.get(), io(0x1001)), c.expected);
  }
  ConsolePtr console = make_console(false);
  bus_write(console.get(), io(0x1000), 0x03);  // CLR high: nibble reads 0
  EXPECT_EQ(bus_read(console.get(), io(0x1000)), 0xB0);
}

TEST(Bus, MemoryMapAndCounters) {
  ConsolePtr console = make_console(true);
  Console* c = console.get();
  // The same work RAM byte through $F8 and then $F9 bumps one counter twice.
  uint32_t before = c->page_write_count[256 + 0x12];
  bus_write(c, 0xF8 << 13 | 0x1234, 5);
  bus_write(c, 0xF9 << 13 | 0x1234, 5);
  EXPECT_EQ(c->page_write_count[256 + 0x12], before + 2);
  EXPECT_EQ(bus_read(c, 0xFB << 13 | 0x1234), 5);
  // A ROM write changes nothing and bumps no counter.
  uint32_t sum_before = 0, sum_after = 0;
  for (uint32_t v : c->page_write_count) sum_before += v;
  bus_write(c, 0x00 << 13 | 0x0010, 0x12);
  for (uint32_t v : c->page_write_count) sum_after += v;
  EXPECT_EQ(bus_read(c, 0x0010), 0xEA);
  EXPECT_EQ(sum_after, sum_before);
  // CD RAM counts per 256-byte page.
  uint32_t cd_before = c->page_write_count[(0x83 - 0x80) * 32 + 0x05];
  bus_write(c, 0x83 << 13 | 0x0500, 9);
  EXPECT_EQ(bus_read(c, 0x83 << 13 | 0x0500), 9);
  EXPECT_EQ(c->page_write_count[(0x83 - 0x80) * 32 + 0x05], cd_before + 1);
  // Save RAM: locked reads $FF; unlocked, offsets from $800 still read $FF.
  c->cd_unit->save_unlocked = 0;
  EXPECT_EQ(bus_read(c, 0xF7 << 13 | 0x0000), 0xFF);
  bus_write(c, 0xF7 << 13 | 0x0000, 0x11);
  c->cd_unit->save_unlocked = 1;
  EXPECT_NE(bus_read(c, 0xF7 << 13 | 0x0000), 0x11);
  bus_write(c, 0xF7 << 13 | 0x0001, 0x22);
  EXPECT_EQ(bus_read(c, 0xF7 << 13 | 0x0001), 0x22);
  bus_write(c, 0xF7 << 13 | 0x0800, 0x33);
  EXPECT_EQ(bus_read(c, 0xF7 << 13 | 0x0800), 0xFF);
  // Unmapped banks and the empty I/O range.
  EXPECT_EQ(bus_read(c, 0x90 << 13), 0xFF);
  EXPECT_EQ(bus_read(c, io(0x1C00)), 0xFF);
}

TEST(Bus, NoCdUnitMeansNoCdMemory) {
  ConsolePtr console = make_console(false);
  Console* c = console.get();
  EXPECT_EQ(c->cd_attached, 0);
  bus_write(c, 0x80 << 13, 1);
  EXPECT_EQ(bus_read(c, 0x80 << 13), 0xFF);
  EXPECT_EQ(bus_read(c, 0xF7 << 13), 0xFF);
  EXPECT_EQ(bus_read(c, io(0x1800)), 0xFF);
}

TEST(Bus, TimerPorts) {
  ConsolePtr console = make_console(false);
  Console* c = console.get();
  bus_write(c, io(0x0C00), 0x85);
  EXPECT_EQ(c->timer_reload, 0x05);
  bus_write(c, io(0x0C01), 1);
  EXPECT_EQ(c->timer_running, 1u);
  EXPECT_EQ(c->timer_counter, 5);
  EXPECT_EQ(c->timer_prescaler, kTimerPrescale);
  // Writing 1 again while running restarts nothing.
  c->timer_prescaler = 100;
  c->timer_counter = 2;
  bus_write(c, io(0x0C01), 1);
  EXPECT_EQ(c->timer_prescaler, 100);
  EXPECT_EQ(c->timer_counter, 2);
  // Counter 0 with 15 or fewer clocks to go reads $7F in the low bits.
  c->timer_counter = 0;
  c->timer_prescaler = 15;
  c->io_latch = 0x80;
  EXPECT_EQ(bus_read(c, io(0x0C00)), 0xFF);
  c->timer_prescaler = 16;
  EXPECT_EQ(bus_read(c, io(0x0C00)) & 0x7F, 0);
}

TEST(Bus, InterruptControllerAndLatch) {
  ConsolePtr console = make_console(false);
  Console* c = console.get();
  c->cpu.irq_request = kIrq1 | kIrq2 | kIrqTimer;
  bus_write(c, io(0x1403), 0);
  EXPECT_EQ(c->cpu.irq_request, kIrq1 | kIrq2);
  bus_write(c, io(0x1402), 0xFD);
  EXPECT_EQ(c->cpu.irq_disable, 0x05);
  EXPECT_EQ(bus_read(c, io(0x1402)), 0xFD);
  EXPECT_EQ(bus_read(c, io(0x1403)), 0xFB);
  // During a block transfer these reads return 0 and leave the latch.
  c->cpu.block_transfer = 1;
  uint8_t latch = c->io_latch;
  EXPECT_EQ(bus_read(c, io(0x1000)), 0);
  EXPECT_EQ(bus_read(c, io(0x0C00)), 0);
  EXPECT_EQ(bus_read(c, io(0x1403)), 0);
  EXPECT_EQ(c->io_latch, latch);
}

TEST(Bus, PaletteReadsStepTheAddress) {
  ConsolePtr console = make_console(false);
  Console* c = console.get();
  bus_write(c, io(0x0402), 0x10);
  bus_write(c, io(0x0403), 0x00);
  bus_write(c, io(0x0404), 0xAA);
  bus_write(c, io(0x0405), 0x01);
  bus_write(c, io(0x0404), 0x55);
  bus_write(c, io(0x0405), 0x00);
  bus_write(c, io(0x0402), 0x10);
  EXPECT_EQ(bus_read(c, io(0x0404)), 0xAA);
  EXPECT_EQ(bus_read(c, io(0x0405)), 0xFF);
  EXPECT_EQ(bus_read(c, io(0x0404)), 0x55);
  EXPECT_EQ(bus_read(c, io(0x0405)), 0xFE);
}

}  // namespace
