// The VDC (IRQ1) and timer interrupt handlers: a game's own handler through
// its user vector, or the BIOS's frame work at the vertical blank (control
// register and scroll rewritten, palette commands, frame counter, seed, sound
// tick, pads, VSYNC hook), the scanline part, and the timer's guarded sound
// tick. Each block is one machine step, so hooks and the tick are JSRs into
// the next block and nested interrupts resume there.
#include "bios/irq.h"

#include "bios/bios.h"
#include "bios/routines.h"
#include "bios/video_pad.h"
#include "bios/work_ram.h"
#include "console/bus.h"
#include "console/console.h"
#include "console/cpu.h"
#include "console/vdc.h"
#include "console/io_map.h"

namespace {

constexpr uint16_t kIrq1Vector = kBiosUserVectors + 2;
constexpr uint16_t kTimerVector = kBiosUserVectors + 4;
constexpr uint16_t kVsyncHook = kBiosUserVectors + 8;
constexpr uint16_t kRcrHook = kBiosUserVectors + 10;
constexpr uint16_t kPsgTick = 0xE6E8;

constexpr uint8_t kFlagsIrq1 = 0x02;
constexpr uint8_t kFlagsTimer = 0x04;
constexpr uint8_t kFlagsVsyncHook = 0x10;
constexpr uint8_t kFlagsSkipFrameWork = 0x20;
constexpr uint8_t kFlagsRcrHook = 0x40;
constexpr uint8_t kFlagsKeepSecondScroll = 0x80;

void set_bulk(Console* console) {
  if (console->sbios_table) console->sbios_table->bulk_cycles = 1;
}

// ST0 #value: the port-store callback advances two cycles of its own (which
// count in the step) and charges one; two more follow.
void st0(Console* console, uint8_t value) {
  CpuState* cpu = &console->cpu;
  cpu->insn_cycles += 2;
  cpu->port_store(cpu->ctx, 0, value);
  cpu_charge_now(&console->cpu, 2);
}

}  // namespace

void sbios_push_axy(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu_push(cpu, cpu->a);
  cpu_push(cpu, cpu->x);
  cpu_push(cpu, cpu->y);
}

void sbios_pull_axy_rti(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu->y = cpu_pull(cpu);
  cpu->x = cpu_pull(cpu);
  cpu->a = cpu_pull(cpu);
  sbios_rti(console);
}

void sbios_vdc_write_word(Console* console, uint16_t address) {
  CpuState* cpu = &console->cpu;
  cpu_charge_now(&console->cpu, 14);
  cpu->block_transfer = 1;
  cpu_write(cpu, kIoVdcDataLow, cpu_read(cpu, address));
  cpu_charge_now(&console->cpu, 6);
  cpu_write(cpu, kIoVdcDataHigh, cpu_read(cpu, static_cast<uint16_t>(address + 1)));
  cpu_charge_now(&console->cpu, 6);
  cpu->block_transfer = 0;
  cpu_charge_now(&console->cpu, 3);
}

void sbios_vdc_write_scroll(Console* console, uint16_t address_x, uint16_t address_y) {
  st0(console, 7);
  sbios_vdc_write_word(console, address_x);
  st0(console, 8);
  sbios_vdc_write_word(console, address_y);
}

void irq_vdc(Console* console) {
  CpuState* cpu = &console->cpu;
  set_bulk(console);
  const uint8_t flags = sbios_read_charged(console, kBiosIrqFlags);
  cpu_charge_now(&console->cpu, 15);
  if (flags & kFlagsIrq1) {
    // The game's own IRQ1 handler takes the interrupt as it stands.
    cpu->pc = sbios_read_word(console, kIrq1Vector);
    return;
  }
  sbios_push_axy(console);
  // Reading the status acknowledges the VDC's interrupt.
  const uint8_t status = sbios_read_charged(console, kIoVdcSelect);
  sbios_write_charged(console, kBiosVdcStatus, status);
  cpu_charge_now(&console->cpu, 10);
  if (!(status & kVdcStatusVblank)) {
    cpu_charge_now(&console->cpu, 2);
    irq_vdc_e8d2(console);
    return;
  }
  // The control register is rewritten from its shadows every frame.
  st0(console, 5);
  cpu_charge_now(&console->cpu, 4);
  sbios_write_charged(console, kIoVdcDataLow, sbios_read_charged(console, kBiosCrLow));
  cpu_charge_now(&console->cpu, 4);
  sbios_write_charged(console, kIoVdcDataHigh, sbios_read_charged(console, kBiosCrHigh));
  sbios_write_charged(console, kBiosFrameCount, static_cast<uint8_t>(sbios_read_charged(console, kBiosFrameCount) + 1));
  cpu_charge_now(&console->cpu, 13);
  if (sbios_read_charged(console, kBiosIrqFlags) & kFlagsSkipFrameWork) {
    cpu_charge_now(&console->cpu, 2);
    cpu->pc = 0xE8CD;
    return;
  }
  sbios_vdc_write_scroll(console, kBiosScrollShadows, kBiosScrollShadows + 4);
  cpu_charge_now(&console->cpu, 7);
  sbios_colorcmd_body(console);
  sbios_write_charged(console, kBiosRandomSeed, static_cast<uint8_t>(sbios_read_charged(console, kBiosRandomSeed) + 1));
  cpu_charge_now(&console->cpu, 15);
  cpu->a = sbios_read_charged(console, kBiosPsgStatus);
  cpu_set_nz(cpu, cpu->a);
  if (cpu->a == 1) {
    cpu_charge_now(&console->cpu, 7);
    sbios_jsr(console, kPsgTick, 0xE8CA);
  } else {
    cpu_charge_now(&console->cpu, 2);
    cpu->pc = 0xE8CA;
  }
}

void irq_vdc_e8ca(Console* console) {
  // A soft reset leaves from inside the pad reader with PC at its vector,
  // abandoning the interrupted state.
  const int soft_reset = sbios_read_pads(console);
  sbios_spend(console, 703);
  if (!soft_reset) console->cpu.pc = 0xE8CD;
}

void irq_vdc_e8cd(Console* console) {
  set_bulk(console);
  if (sbios_read_charged(console, kBiosIrqFlags) & kFlagsVsyncHook) {
    cpu_charge_now(&console->cpu, 21);
    sbios_jsr(console, sbios_read_word(console, kVsyncHook), 0xE8D2);
  } else {
    cpu_charge_now(&console->cpu, 8);
    console->cpu.pc = 0xE8D2;
  }
}

void irq_vdc_e8d2(Console* console) {
  set_bulk(console);
  cpu_charge_now(&console->cpu, 6);
  if (sbios_read_charged(console, kBiosVdcStatus) & kVdcStatusRaster) {
    cpu_charge_now(&console->cpu, 6);
    if (sbios_read_charged(console, kBiosIrqFlags) & kFlagsKeepSecondScroll) {
      cpu_charge_now(&console->cpu, 2);
    } else {
      sbios_vdc_write_scroll(console, kBiosScrollShadows + 2, kBiosScrollShadows + 6);
    }
    cpu_charge_now(&console->cpu, 6);
    if (sbios_read_charged(console, kBiosIrqFlags) & kFlagsRcrHook) {
      cpu_charge_now(&console->cpu, 15);
      sbios_jsr(console, sbios_read_word(console, kRcrHook), 0xE8EF);
      return;
    }
  }
  cpu_charge_now(&console->cpu, 2);
  console->cpu.pc = 0xE8EF;
}

void irq_vdc_e8ef(Console* console) {
  CpuState* cpu = &console->cpu;
  // The game's register select survives the interrupt.
  cpu->a = sbios_read_charged(console, kBiosVdcSelect);
  sbios_write_charged(console, kIoVdcSelect, cpu->a);
  sbios_pull_axy_rti(console);
  sbios_spend(console, 29);
}

void irq_timer(Console* console) {
  CpuState* cpu = &console->cpu;
  if (sbios_read_charged(console, kBiosIrqFlags) & kFlagsTimer) {
    const uint16_t vector = sbios_read_word(console, kTimerVector);
    sbios_spend(console, 15);
    cpu->pc = vector;
    return;
  }
  sbios_push_axy(console);
  sbios_write_charged(console, kIoIrqStatus, cpu->a);  // acknowledges the timer
  if (sbios_read_charged(console, kBiosPsgReentry) != 0) {
    // A tick is already running under this interrupt: no second one.
    sbios_pull_axy_rti(console);
    sbios_spend(console, 47);
    return;
  }
  sbios_write_charged(console, kBiosPsgReentry, static_cast<uint8_t>(sbios_read_charged(console, kBiosPsgReentry) + 1));
  // The tick runs with interrupts on, so the vertical blank is not delayed.
  cpu->p &= static_cast<uint8_t>(~kFlagI);
  if (sbios_read_charged(console, kBiosPsgStatus) == 0) {
    sbios_spend(console, 48);
    sbios_jsr(console, kPsgTick, 0xE6E2);
  } else {
    sbios_spend(console, 42);
    cpu->pc = 0xE6E2;
  }
}

void irq_timer_e6e2(Console* console) {
  sbios_write_charged(console, kBiosPsgReentry, 0);
  sbios_pull_axy_rti(console);
  sbios_spend(console, 23);
}
