/*
 * Splits a physical address into an 8 KiB bank number and an offset, then serves it from ROM
 * pages, work RAM, CD RAM, save RAM or, for bank $FF, the I/O page. Writes to work RAM and CD RAM
 * also count up that page's entry in page_write_count. Video runs lazily: clocks gather in
 * video_pending_clocks, and the VDC and VCE ports have them run off before the chip is touched.
 * Several I/O blocks share io_latch, the last byte seen there, which fills in bits a register does
 * not drive. The callbacks at the end choose between a plain access and one noted in the coverage
 * map.
 */
#include "console/bus.h"

#include "console/bus_inline.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/console_step.h"
#include "console/coverage_origin.h"
#include "console/cpu.h"
#include "console/io_map.h"
#include "console/psg.h"
#include "console/vce.h"
#include "console/vdc.h"

namespace {

constexpr uint32_t kBankIo = 0xFF;
constexpr uint32_t kBankSaveRam = 0xF7;

}  // namespace

// Clocks until the video must run again: the end of the pixel k dots beyond the current one, or
// the end of the line if that is nearer. With 4 clocks per pixel, pos 10 and k 3, the dot is 4 * 4
// - 2 = 14 clocks away. As pos % cpp is less than cpp, to_dot is at least 1.
void console_compute_next_video_event(Console* console) {
  const uint32_t cpp = static_cast<uint32_t>(console->vce.clocks_per_pixel);
  const uint32_t pos = static_cast<uint32_t>(console->vce.line_clock);
  const uint32_t k = static_cast<uint32_t>(vdc_bulk_dots(&console->vdc));
  uint32_t to_dot = (k + 1) * cpp - pos % cpp;
  uint32_t to_line_end = static_cast<uint32_t>(kLineClocks) - pos;
  console->next_video_event = to_dot < to_line_end ? to_dot : to_line_end;
}

// With nothing pending it still works out next_video_event afresh, which is why port accesses call
// it a second time after touching a chip. When vce_run returns true the frame is complete, and
// cpu.stop is set along with frame_done.
void console_sync_video(Console* console) {
  if (console->video_pending_clocks != 0) {
    uint32_t clocks = console->video_pending_clocks;
    console->video_pending_clocks = 0;
    if (vce_run(&console->vce, &console->vdc, static_cast<int32_t>(clocks))) {
      console->frame_done = 1;
      console->cpu.stop = 1;
    }
  }
  console_compute_next_video_event(console);
}

namespace {

// Every bank but the I/O page, which reads $FF here.
inline uint8_t memory_read(const Console* console, uint32_t bank, uint32_t offset) {
  // A null page is unmapped ROM and reads $FF, as does everything that falls through to the end.
  if (bank < 0x80) {
    const uint8_t* page = console->rom_pages[bank];
    return page ? page[offset] : 0xFF;
  }
  if (bank >= 0xF8 && bank <= 0xFB) return console->work_ram[offset];
  const CdUnit* cd = console->cd_unit;
  if (cd) {
    // The eight CD RAM banks lie end to end in cd_ram: bank $82, offset $0010 is index $4010.
    // Without a CD unit these banks read $FF.
    if (bank <= 0x87) return cd->cd_ram[((bank - 0x80) << 13) | offset];
    // Save RAM fills only the first 2 KiB of its bank, and only while unlocked; otherwise the bank
    // reads $FF.
    if (bank == kBankSaveRam && cd->save_unlocked) return offset < 0x800 ? cd->save_ram[offset] : 0xFF;
  }
  return 0xFF;
}

}  // namespace

// Out of line: the full map, for the accesses the inline paths hand over.
[[gnu::noinline]] uint8_t bus_read(Console* console, uint32_t phys) {
  // Address bits above the 21st are dropped. $1F0123 gives bank $F8 and offset $0123.
  const uint32_t bank = (phys >> 13) & 0xFF;
  const uint32_t offset = phys & 0x1FFF;
  if (bank == kBankIo) return io_read(console, offset);
  return memory_read(console, bank, offset);
}

// Bank $FF matches no test in memory_read, so it falls through to $FF and no register is touched.
uint8_t bus_peek(const Console* console, uint32_t phys) { return memory_read(console, (phys >> 13) & 0xFF, phys & 0x1FFF); }

[[gnu::noinline]] void bus_write(Console* console, uint32_t phys, uint8_t value) {
  const uint32_t bank = (phys >> 13) & 0xFF;
  const uint32_t offset = phys & 0x1FFF;
  // The I/O page first: the interpreter's inline path hands over little else.
  if (bank == kBankIo) {
    io_write(console, offset, value);
    return;
  }
  // ROM writes are dropped before any page counter moves.
  if (bank < 0x80) return;
  if (bank >= 0xF8 && bank <= 0xFB) {
    console->work_ram[offset] = value;
    // bus_write_uncovered bumps the same counters for the same writes; the two must stay alike, or
    // the count would depend on the route taken.
    console->page_write_count[console_work_ram_page(static_cast<int>(offset))] += 1;
    return;
  }
  CdUnit* cd = console->cd_unit;
  if (!cd) return;
  if (bank <= 0x87) {
    cd->cd_ram[((bank - 0x80) << 13) | offset] = value;
    console->page_write_count[console_cd_ram_page(static_cast<int>(bank), static_cast<int>(offset))] += 1;
  } else if (bank == kBankSaveRam && cd->save_unlocked && offset < 0x800) {
    // Save RAM has no page counter to bump; writes while locked or beyond 2 KiB are lost.
    cd->save_ram[offset] = value;
  }
}

// During a block transfer the PSG, timer, pad and interrupt blocks read 0 and leave io_latch as it
// was.
uint8_t io_read(Console* console, uint32_t offset) {
  CpuState* cpu = &console->cpu;
  const bool b = cpu->block_transfer != 0;
  switch (offset & kIoBlockMask) {
    case kIoVdcBlock: {
      // The cycles are charged before the sync, so the video has caught up to the moment of the
      // read. The sync after it refreshes next_video_event in case the read changed the VDC's
      // state.
      cpu_charge_now(&console->cpu, b ? 2 : 1);
      console_sync_video(console);
      uint8_t value = vdc_read(&console->vdc, offset & 3);
      console_sync_video(console);
      return value;
    }
    case kIoVceBlock:
      cpu_charge_now(&console->cpu, 1);
      console_sync_video(console);
      return vce_port_read(&console->vce, offset & 7);
    case kIoPsgBlock:
      return b ? 0 : console->io_latch;
    case kIoTimerBlock: {
      if (b) return 0;
      uint8_t t = console->timer_counter;
      // With the counter at 0 and the prescaler at 15 or below, the read shows $7F instead of 0.
      // Bit 7 comes from the latch: latch $80 and counter 5 read $85.
      if (console->timer_counter == 0 && console->timer_prescaler <= 15) t = 0x7F;
      uint8_t value = static_cast<uint8_t>((console->io_latch & 0x80) | (t & 0x7F));
      console->io_latch = value;
      return value;
    }
    case kIoPadBlock: {
      if (b) return 0;
      uint8_t value = 0x30;
      if (!console->cd_attached) value |= 0x80;
      // Buttons read inverted, a pressed one as 0, and joy_sel picks the high or low nibble. For
      // joy_buttons $21 with joy_sel 0, the nibble 1 becomes $E, giving $3E with a CD unit
      // attached and $BE without. While joy_clr is set the nibble stays 0.
      if (!console->joy_clr) {
        uint8_t nibble = console->joy_sel ? (console->joy_buttons >> 4) : console->joy_buttons;
        value |= static_cast<uint8_t>(~nibble & 0x0F);
      }
      console->io_latch = value;
      return value;
    }
    case kIoIrqBlock: {
      if (b) return 0;
      // Only the low three bits are driven, the upper five staying from the latch. Offsets 0 and 1
      // return the latch alone.
      switch (offset & 3) {
        case 2: console->io_latch = static_cast<uint8_t>((console->io_latch & 0xF8) | (cpu->irq_disable & 7)); break;
        case 3: console->io_latch = static_cast<uint8_t>((console->io_latch & 0xF8) | (cpu->irq_request & 7)); break;
        default: break;
      }
      return console->io_latch;
    }
    case kIoCdBlock:
      if (!console->cd_unit) return 0xFF;
      // The sound is settled before the register is reached, here and in the write path, because
      // the unit's delays and flags change as clocks are handed to it.
      console_settle_sound(console);
      return cdunit_read_reg(console->cd_unit, offset);
    default:
      return 0xFF;
  }
}

namespace {

// The sound chip must see the write at the cycles counted so far; the
// console's own advance without the call when it is quick.
[[gnu::noinline]] void io_write_psg(Console* console, uint32_t offset, uint8_t value) {
  CpuState* cpu = &console->cpu;
  if (cpu->advance == console_advance) {
    cpu_catch_up<ConsoleBus>(cpu);
  } else {
    cpu_catch_up(cpu);
  }
  console_psg_write(console, offset, value);
  console->io_latch = value;
}

// Every other block.
[[gnu::noinline]] void io_write_other(Console* console, uint32_t offset, uint8_t value) {
  CpuState* cpu = &console->cpu;
  const bool b = cpu->block_transfer != 0;
  switch (offset & kIoBlockMask) {
    case kIoVdcBlock:
      // The first sync runs the elapsed clocks under the old register values, the second works out
      // the next event under the new ones. Unlike a read, the access is charged after it has taken
      // effect.
      console_sync_video(console);
      vdc_write(&console->vdc, offset & 3, value);
      console_sync_video(console);
      cpu_charge_now(&console->cpu, b ? 2 : 1);
      return;
    case kIoVceBlock:
      console_sync_video(console);
      vce_port_write(&console->vce, offset & 7, value);
      console_sync_video(console);
      cpu_charge_now(&console->cpu, 1);
      return;
    case kIoTimerBlock:
      if ((offset & 1) == 0) {
        console->timer_reload = value & 0x7F;
      } else {
        uint32_t r = value & 1;
        // Only a change of the run bit acts. Starting reloads the counter, and both starting and
        // stopping refill the prescaler; writing 1 to a running timer disturbs nothing.
        if (r != console->timer_running) {
          console->timer_running = r;
          console->timer_prescaler = kTimerPrescale;
          if (r) console->timer_counter = console->timer_reload;
        }
      }
      console->io_latch = value;
      return;
    case kIoPadBlock:
      console->io_latch = value;
      console->joy_sel = value & 1;
      console->joy_clr = (value >> 1) & 1;
      return;
    case kIoIrqBlock:
      // Offset 2 sets the interrupt mask. A write to offset 3 acknowledges the timer interrupt
      // whatever the value; other requests stay.
      if ((offset & 3) == 2) cpu->irq_disable = value & 7;
      else if ((offset & 3) == 3) cpu->irq_request &= static_cast<uint8_t>(~kIrqTimer);
      console->io_latch = value;
      return;
    case kIoCdBlock:
      if (!console->cd_unit) return;
      console_settle_sound(console);
      cdunit_write_reg(console->cd_unit, offset, value);
      return;
    default:
      return;
  }
}

}  // namespace

// Two tail calls, so that the PSG writes of a sound driver (several per
// instruction loop) keep no registers for the other blocks' paths.
void io_write(Console* console, uint32_t offset, uint8_t value) {
  if ((offset & kIoBlockMask) == kIoPsgBlock) {
    io_write_psg(console, offset, value);
    return;
  }
  io_write_other(console, offset, value);
}

// The callbacks' coverage paths, out of line so that the ROM and work RAM
// accesses of every instruction save no registers for them.
[[gnu::noinline]] static uint8_t bus_read_covered(Console* console, uint32_t phys) {
  uint8_t value = bus_read(console, phys);
  coverage_note_read(console, phys, value);
  return value;
}

[[gnu::noinline]] static void bus_write_covered(Console* console, uint32_t phys, uint8_t value) {
  // Noted before memory changes, whereas a read is noted afterwards because the note needs its
  // value.
  coverage_note_write(console, phys, value);
  bus_write(console, phys, value);
}

uint8_t bus_read_callback(void* ctx, uint32_t phys) {
  Console* console = static_cast<Console*>(ctx);
  if (console->origin_map) return bus_read_covered(console, phys);
  return bus_read_uncovered(console, phys);
}

void bus_write_callback(void* ctx, uint32_t phys, uint8_t value) {
  Console* console = static_cast<Console*>(ctx);
  if (console->origin_map) {
    bus_write_covered(console, phys, value);
    return;
  }
  bus_write_uncovered(console, phys, value);
}

uint8_t bus_read_reference(void* ctx, uint32_t phys) { return bus_read_callback(ctx, phys); }

void bus_write_reference(void* ctx, uint32_t phys, uint8_t value) { bus_write_callback(ctx, phys, value); }
