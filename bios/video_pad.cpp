// The System Card's video services: screen mode and size, the VDC control
// register and its interrupt enables, VRAM address and increment set-up, the
// sprite table and its DMA, palette commands and the frame wait. Each routine
// makes the card's guest accesses in the card's order and costs the card's
// cycles, so the VDC sees its registers change at the same moments.
#include "bios/video_pad.h"

#include "bios/bios.h"
#include "bios/routines.h"
#include "bios/video_pad_ops.h"
#include "bios/work_ram.h"
#include "console/bus.h"
#include "console/console.h"
#include "console/console_step.h"
#include "console/cpu.h"
#include "console/io_map.h"

namespace {


// Written by the screen set-up before the size is checked, so for a moment they can hold a size
// that is then refused.
constexpr uint16_t kScreenMode = 0x2244;
constexpr uint16_t kScreenWidth = 0x2245;
constexpr uint16_t kScreenHeight = 0x2246;

// The opcodes for the small copy routine that the palette command builds in guest memory. The
// bytes are stored there as the card stores them, but the copying is done by the loop in
// colorcmd_transfer, not by running them.
constexpr uint8_t kOpTai = 0xF3;
constexpr uint8_t kOpTia = 0xE3;
constexpr uint8_t kOpRts = 0x60;

// A = r, the shadow, then the VDC's select port.
void select_register(Console* console, uint8_t r) {
  console->cpu.a = r;
  cpu_set_nz(&console->cpu, r);
  // The shadow records which register is selected. ex_setdma depends on it to put the caller's
  // selection back, so the port should not be written without it.
  sbios_write_charged(console, kBiosVdcSelect, r);
  sbios_write_charged(console, kIoVdcSelect, r);
}

// select 5, then the high shadow to the high data port.
void write_cr_high(Console* console) {
  // Leaves register 5 selected and the high byte in A. The low data port is not written, so the
  // display and interrupt bits stay as they are in the VDC.
  select_register(console, 5);
  sbios_vp_load_a(console, kBiosCrHigh);
  sbios_write_charged(console, kIoVdcDataHigh, console->cpu.a);
}

// Replaces the bits of the memory-width value that mask clears with y. The two callers divide the
// byte between them: $70 keeps the size for dot_mode, $8F keeps the dot mode for ex_scrsiz.
void update_mwr(Console* console, uint8_t mask, uint8_t y) {
  CpuState* cpu = &console->cpu;
  cpu->y = y;
  // A stored $0A with mask $8F and y = $50 becomes $5A. y must have no bits inside the mask, since
  // it is only ORed in.
  const uint8_t mwr = static_cast<uint8_t>((sbios_read_charged(console, kBiosMwr) & mask) | y);
  sbios_write_charged(console, kBiosMwr, mwr);
  cpu_charge_now(&console->cpu, 28);
  select_register(console, 9);
  cpu_charge_now(&console->cpu, 5);
  sbios_vp_load_a(console, kBiosMwr);
  sbios_write_charged(console, kIoVdcDataLow, cpu->a);  // the low byte only: bits 8-15 of MWR keep theirs
  cpu_charge_now(&console->cpu, 7);
}

// Works without returning to the guest, so it can serve both as the body of ex_dotmod and as the
// last part of the screen set-up.
void dot_mode(Console* console, uint8_t a) {
  CpuState* cpu = &console->cpu;
  sbios_vp_bulk(console);
  const uint8_t y = static_cast<uint8_t>(a & 0x8F);
  cpu->y = y;
  cpu_set_nz(cpu, y);
  cpu_charge_now(&console->cpu, 6);
  update_mwr(console, 0x70, y);
}

// One pass of the screen set-up for mode m, width w tiles, height h rows;
// returns 1 when the size was accepted.
int screen_mode_pass(Console* console, uint8_t m, uint8_t w, uint8_t h) {
  CpuState* cpu = &console->cpu;
  // The mode is stored twice, first as given and then cut down, because both writes are guest
  // accesses of the card.
  sbios_write_charged(console, kScreenMode, m);
  // Only bits 0 and 2 survive. Bit 0 picks the dot clock and with it the width limits; bit 2
  // reaches the VCE inverted.
  const uint8_t mode = static_cast<uint8_t>(m & 5);
  cpu->a = mode;
  cpu_set_nz(cpu, mode);
  sbios_write_charged(console, kScreenMode, mode);
  sbios_write_charged(console, kScreenWidth, w);
  sbios_write_charged(console, kScreenHeight, h);
  const int hi = m & 1;
  const int minimum = hi ? 16 : 10;
  // The upper limit is exclusive: widths of 16 to 44 tiles pass in the high mode and 10 to 34 in
  // the low one. Heights run from 10 to 30 rows, both included.
  const int limit = hi ? 45 : 35;
  const bool height_ok = h >= 10 && h <= 30;
  const bool width_ok = w >= minimum && w < limit;
  // The tests run in the card's order, height before width, and each outcome has its own cost. A
  // size with both values wrong is charged for the height alone.
  if (h < 10) {
    cpu_charge_now(&console->cpu, 33);
  } else if (h >= 31) {
    cpu_charge_now(&console->cpu, 37);
  } else if (w < minimum) {
    cpu_charge_now(&console->cpu, 56 + 2 * hi);
  } else if (w >= limit) {
    cpu_charge_now(&console->cpu, 60 + 2 * hi);
  } else {
    cpu_charge_now(&console->cpu, 66 + 2 * hi);
  }
  // At this point no video register has been written, so a refused size leaves the picture alone,
  // though the three work RAM bytes already hold the refused values.
  if (!height_ok || !width_ok) return 0;

  // Vertical: sync width, display start, display lines, end.
  cpu_charge_now(&console->cpu, 6);
  select_register(console, 12);
  sbios_vp_store_immediate(console, kIoVdcDataLow, 2);
  cpu_charge_now(&console->cpu, 2);
  cpu_charge_now(&console->cpu, 23);
  // Centres the picture: 30 rows start at 135 - 120 = 15, and 28 rows start later, at 23.
  sbios_write_charged(console, kIoVdcDataHigh, static_cast<uint8_t>(135 - 4 * (h & 31)));
  cpu_charge_now(&console->cpu, 6);
  select_register(console, 13);
  // Rows become lines, less one: 30 rows give 239. The height limit keeps this and the sum below
  // within a byte.
  sbios_write_charged(console, kIoVdcDataLow, static_cast<uint8_t>(8 * h - 1));
  sbios_vp_store_immediate(console, kIoVdcDataHigh, 0);
  cpu_charge_now(&console->cpu, 2);
  cpu_charge_now(&console->cpu, 6);
  select_register(console, 14);
  cpu_charge_now(&console->cpu, 10);
  // For 30 rows, 8 * 30 + 1 = 241, halved to 120, plus 126 gives 246.
  sbios_write_charged(console, kIoVdcDataLow, static_cast<uint8_t>((static_cast<uint8_t>(8 * h + 1) >> 1) + 126));
  sbios_vp_store_immediate(console, kIoVdcDataHigh, 0);
  cpu_charge_now(&console->cpu, 2);
  cpu_charge_now(&console->cpu, 7);
  // Turns bit 2 over and passes bit 0 on: mode 0 is written as 4 and mode 5 as 1.
  sbios_write_charged(console, kIoVceControl, static_cast<uint8_t>(sbios_read_charged(console, kScreenMode) ^ 4));
  cpu_charge_now(&console->cpu, 7);

  // Horizontal: sync width, display start, display width, end.
  cpu_charge_now(&console->cpu, 6);
  select_register(console, 10);
  sbios_vp_store_immediate(console, kIoVdcDataLow, hi ? 3 : 2);
  cpu_charge_now(&console->cpu, 2);
  cpu->x = static_cast<uint8_t>(w - 1);
  // In byte arithmetic this is 18 - w / 2 in the low mode and 24 - w / 2 in the high one. For w =
  // 32 in the low mode, $13 + $EF wraps to 2.
  const uint8_t hds = static_cast<uint8_t>((hi ? 0x19 : 0x13) + static_cast<uint8_t>(~(w >> 1)));
  cpu_charge_now(&console->cpu, 17);
  sbios_write_charged(console, kIoVdcDataHigh, hds);
  // The complement prepares a subtraction from a fixed total, which the addition below completes.
  cpu->y = static_cast<uint8_t>(~static_cast<uint8_t>(hds + w));
  cpu_charge_now(&console->cpu, 17);
  select_register(console, 11);
  sbios_write_charged(console, kIoVdcDataLow, cpu->x);
  // Start, width and end together make 38 in the low mode and 52 in the high one. For w = 32 in
  // the low mode, 2 + 32 = 34, its complement is $DD, and $DD + $27 wraps to 4, so 2 + 32 + 4 =
  // 38. The width limits keep the result from going below zero.
  const uint8_t hde = static_cast<uint8_t>(cpu->y + (hi ? 0x35 : 0x27));
  cpu_charge_now(&console->cpu, 6);
  sbios_write_charged(console, kIoVdcDataHigh, hde);
  cpu_charge_now(&console->cpu, 9);

  dot_mode(console, hi ? 0x0A : 0);
  // Clear carry tells the guest that the size was accepted. It comes after dot_mode, so nothing
  // later in the pass can change it.
  cpu->p = static_cast<uint8_t>(cpu->p & ~kFlagC);
  cpu_charge_now(&console->cpu, 9);
  return 1;
}

// The control-register services: one bit of the low shadow, then CR low.
void update_cr(Console* console, uint8_t bit, int set, int32_t cycles) {
  sbios_vp_bulk(console);
  const uint8_t cr = sbios_read_charged(console, kBiosCrLow);
  // Only the named bit changes. The rest of the shadow goes to the VDC with it, so earlier display
  // switches that were made in the shadow alone take effect here too.
  sbios_write_charged(console, kBiosCrLow, static_cast<uint8_t>(set ? (cr | bit) : (cr & ~bit)));
  cpu_charge_now(&console->cpu, cycles);
  select_register(console, 5);
  cpu_charge_now(&console->cpu, 4);
  sbios_vp_load_a(console, kBiosCrLow);
  sbios_write_charged(console, kIoVdcDataLow, console->cpu.a);
  cpu_charge_now(&console->cpu, 7);
}

// The shadow-only display switches: the vertical-blank handler writes CR.
void shadow_cr(Console* console, uint8_t set, uint8_t keep, int32_t total) {
  const uint8_t cr = sbios_read_charged(console, kBiosCrLow);
  // To switch on, callers pass the bits with a keep of $FF; to switch off, they pass 0 and the
  // inverted bits.
  sbios_write_charged(console, kBiosCrLow, static_cast<uint8_t>((cr & keep) | set));
  sbios_spend(console, total);
  sbios_rts(console);
}

// Writes A and X to register r, low byte first. On return A is the caller's value, or 2 when
// then_data is set, because the second selection goes through A.
void set_register(Console* console, uint8_t r, int then_data) {
  CpuState* cpu = &console->cpu;
  sbios_vp_bulk(console);
  const uint8_t a = cpu->a;
  // select_register overwrites A, so the low byte waits on the guest stack. A real push is used
  // because the guest can see its stack.
  cpu_push(cpu, a);
  cpu_charge_now(&console->cpu, 9);
  select_register(console, r);
  cpu_charge_now(&console->cpu, 4);
  cpu->a = cpu_pull(cpu);
  cpu_set_nz(cpu, cpu->a);
  sbios_write_charged(console, kIoVdcDataLow, cpu->a);
  sbios_write_charged(console, kIoVdcDataHigh, cpu->x);
  // With register 2 selected, the caller's next writes to the data ports go to VRAM at the address
  // just set.
  if (then_data) {
    cpu_charge_now(&console->cpu, 6);
    select_register(console, 2);
  }
  cpu_charge_now(&console->cpu, 7);
  sbios_rts(console);
}

// Every block of the frame wait models an instruction at whose end the CPU
// samples the interrupt lines; the first sample of a step is the one taken.
void vsync_sample(CpuState* cpu) {
  // Blocks such as $E3E8 go on to charge cycles after this call, and a later sample must not
  // replace the one from the start.
  if (cpu->sbios_irq_sampled) return;
  cpu->sbios_irq_sample = cpu->irq_request;
  cpu->sbios_irq_sampled = 1;
}

// Handles one half of the palette. The descriptor is a two-byte address in guest memory; count is
// in palettes, and half chooses entries from 0 or from 256. Callers leave out a count of 0.
void colorcmd_transfer(Console* console, uint16_t descriptor, uint8_t count, uint8_t half, int reading) {
  CpuState* cpu = &console->cpu;
  // A palette is 16 colors of two bytes: a count of 16 gives 512 bytes, the whole half. The
  // largest count, 255, gives 8160 and still fits.
  const uint16_t length = static_cast<uint16_t>(count * 32);
  sbios_write_charged(console, kBiosColorStub + 6, 0);
  sbios_write_charged(console, kBiosColorStub + 5, static_cast<uint8_t>(length));
  sbios_write_charged(console, kBiosColorStub + 6, static_cast<uint8_t>(length >> 8));
  // The stub holds its opcode at 0, source at 1-2, destination at 3-4, length at 5-6 and RTS at 7.
  // Guest memory is the destination when reading the palette and the source when writing it.
  const uint16_t memory_side = reading ? kBiosColorStub + 3 : kBiosColorStub + 1;
  sbios_write_charged(console, memory_side, sbios_read_charged(console, descriptor));
  sbios_write_charged(console, static_cast<uint16_t>(memory_side + 1), sbios_read_charged(console, static_cast<uint16_t>(descriptor + 1)));
  cpu_charge_now(&console->cpu, 63);
  sbios_write_charged(console, kIoVceAddressLow, 0);
  if (half == 1) cpu_charge_now(&console->cpu, 2);
  sbios_write_charged(console, kIoVceAddressHigh, half);
  // Taken back from the stub, not from the descriptor, so the copy uses the address the guest's
  // own instruction would find there.
  const uint16_t memory = sbios_read_word(console, memory_side);
  cpu_charge_now(&console->cpu, 21);
  // The stub's TIA/TAI: its own 6 cycles a byte; the VCE adds its wait.
  cpu->block_transfer = 1;
  for (uint32_t i = 0; i < length; ++i) {
    // The port alternates between low and high data while the memory address counts up, so each
    // color moves as a low byte and then a high byte. An odd start would swap them.
    const uint16_t port = static_cast<uint16_t>(kIoVceDataLow + (i & 1));
    const uint16_t address = static_cast<uint16_t>(memory + i);
    if (reading) {
      cpu_write(cpu, address, cpu_read(cpu, port));
    } else {
      cpu_write(cpu, port, cpu_read(cpu, address));
    }
    cpu_charge_now(&console->cpu, 6);
  }
  // The mark covers only the loop's accesses; left set, it would make later ones count as part of
  // the block move.
  cpu->block_transfer = 0;
  cpu_charge_now(&console->cpu, 10);
}

}  // namespace

// Carries out a pending palette request without returning to the guest, so other code can call it
// in the middle of its own work. Bit 0 of the request gives the direction, and a request of 0
// means there is nothing to do.
void sbios_colorcmd_body(Console* console) {
  CpuState* cpu = &console->cpu;
  // The caller may be in bulk mode already, so its value is taken before sbios_vp_bulk and put
  // back on both ways out.
  const uint32_t caller_bulk = console->sbios_table->bulk_cycles;
  sbios_vp_bulk(console);
  sbios_vp_load_a(console, kBiosColorRequest);
  const uint8_t request = cpu->a;
  if (request == 0) {
    cpu_charge_now(&console->cpu, 14);
    console->sbios_table->bulk_cycles = caller_bulk;
    return;
  }
  const int reading = request & 1;
  if (reading) {
    cpu_charge_now(&console->cpu, 66);
    sbios_write_charged(console, kBiosColorStub, kOpTai);
    sbios_write_charged(console, kBiosColorStub + 1, static_cast<uint8_t>(kIoVceDataLow));
    sbios_write_charged(console, kBiosColorStub + 2, static_cast<uint8_t>(kIoVceDataLow >> 8));
  } else {
    cpu_charge_now(&console->cpu, 48);
    sbios_write_charged(console, kBiosColorStub, kOpTia);
    sbios_write_charged(console, kBiosColorStub + 3, static_cast<uint8_t>(kIoVceDataLow));
    sbios_write_charged(console, kBiosColorStub + 4, static_cast<uint8_t>(kIoVceDataLow >> 8));
  }
  sbios_write_charged(console, kBiosColorStub + 7, kOpRts);
  const uint8_t background = sbios_read_charged(console, 0x2222);
  // The two halves are independent: a count of 0 skips one and leaves its palette entries alone.
  if (background != 0) {
    colorcmd_transfer(console, 0x2220, background, 0, reading);
  } else {
    cpu_charge_now(&console->cpu, 2);
  }
  cpu_charge_now(&console->cpu, 7);
  const uint8_t sprites = sbios_read_charged(console, 0x2225);
  if (sprites != 0) {
    colorcmd_transfer(console, 0x2223, sprites, 1, reading);
  } else {
    cpu_charge_now(&console->cpu, 2);
  }
  // Cleared only after both copies, so a request is carried out once and code that watches this
  // byte sees 0 when the colors have moved.
  sbios_write_charged(console, kBiosColorRequest, 0);
  cpu_charge_now(&console->cpu, 12);
  console->sbios_table->bulk_cycles = caller_bulk;
}

void ex_scrsiz(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_vp_bulk(console);
  const uint8_t size = static_cast<uint8_t>(cpu->a & 7);
  cpu->p = static_cast<uint8_t>((cpu->p & ~kFlagZ) | (size == 0 ? kFlagZ : 0));
  cpu_charge_now(&console->cpu, 18);
  update_mwr(console, 0x8F, static_cast<uint8_t>(size << 4));
  sbios_rts(console);
}

void ex_dotmod(Console* console) {
  dot_mode(console, console->cpu.a);
  sbios_rts(console);
}

void ex_scrmod(Console* console) {
  CpuState* cpu = &console->cpu;
  sbios_vp_bulk(console);
  // The guest registers are passed as they came in. A refused size falls into the default below,
  // so the guest always ends up with a valid screen.
  if (!screen_mode_pass(console, cpu->a, cpu->x, cpu->y)) {
    // A size the card cannot show: it sets up 256 x 240 in the low dot mode.
    cpu->a = 0;
    cpu->x = 0x20;
    cpu->y = 0x1E;
    cpu_charge_now(&console->cpu, 14);
    // 32 tiles and 30 rows lie inside the limits of mode 0, so this pass cannot be refused and its
    // result needs no test.
    screen_mode_pass(console, 0, 0x20, 0x1E);
    cpu->a = 1;
    // The pass above cleared carry to report success, so the failure has to be set after it.
    cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagZ)) | kFlagC);
    cpu_charge_now(&console->cpu, 11);
  }
  sbios_rts(console);
}

void ex_imode(Console* console) {
  CpuState* cpu = &console->cpu;
  // The two-bit code lands in bits 3-4 of the high byte, where the VDC keeps its address
  // increment: A = 2 gives $10.
  const uint8_t code = static_cast<uint8_t>((cpu->a & 3) << 3);
  sbios_vp_modify(console, kBiosCrHigh, 0xF7, 0);
  sbios_vp_modify(console, kBiosCrHigh, 0xEF, 0);
  sbios_vp_modify(console, kBiosCrHigh, 0xFF, code);
  write_cr_high(console);
  sbios_spend(console, 67);
  sbios_rts(console);
}

void ex_vmode(Console* console) {
  sbios_vp_modify(console, kBiosCrHigh, 0xFF, 0x08);
  // Bits 4-5 of the memory width tell whether the map is wider than 32 tiles. If so the code ends
  // as $10, a step of 64 words; otherwise it ends as $08, a step of 32. Either way a write moves
  // down one map row.
  if (sbios_read_charged(console, kBiosMwr) & 0x30) {
    sbios_vp_modify(console, kBiosCrHigh, 0xFF, 0x10);
    sbios_vp_modify(console, kBiosCrHigh, 0xF7, 0);
  } else {
    sbios_vp_modify(console, kBiosCrHigh, 0xEF, 0);
  }
  write_cr_high(console);
  sbios_spend(console, 71);
  sbios_rts(console);
}

void ex_hmode(Console* console) {
  // With both bits clear the VDC steps by one word, along a map row. The sprite table routines
  // need this setting.
  sbios_vp_modify(console, kBiosCrHigh, 0xF7, 0);
  sbios_vp_modify(console, kBiosCrHigh, 0xEF, 0);
  write_cr_high(console);
  sbios_spend(console, 47);
  sbios_rts(console);
}

void ex_rcron(Console* console) {
  update_cr(console, kVdcCrRasterIrq, 1, 17);
  sbios_rts(console);
}

void ex_rcroff(Console* console) {
  update_cr(console, kVdcCrRasterIrq, 0, 17);
  sbios_rts(console);
}

void ex_irqon(Console* console) {
  update_cr(console, kVdcCrVblankIrq, 1, 17);
  sbios_rts(console);
}

void ex_irqoff(Console* console) {
  update_cr(console, kVdcCrVblankIrq, 0, 13);
  sbios_rts(console);
}

void ex_bgon(Console* console) { shadow_cr(console, kVdcCrBackground, 0xFF, 18); }
void ex_bgoff(Console* console) { shadow_cr(console, 0, static_cast<uint8_t>(~kVdcCrBackground), 18); }
void ex_spron(Console* console) { shadow_cr(console, kVdcCrSprites, 0xFF, 18); }
void ex_sproff(Console* console) { shadow_cr(console, 0, static_cast<uint8_t>(~kVdcCrSprites), 18); }
void ex_dspon(Console* console) { shadow_cr(console, kVdcCrBackground | kVdcCrSprites, 0xFF, 25); }
void ex_dspoff(Console* console) { shadow_cr(console, 0, static_cast<uint8_t>(~(kVdcCrBackground | kVdcCrSprites)), 25); }

void ex_dmamod(Console* console) {
  CpuState* cpu = &console->cpu;
  // This cost is the whole routine's, so it must be changed together with the accesses above.
  const uint8_t dcr = static_cast<uint8_t>(cpu->a & 0x1F);
  cpu->a = dcr;
  cpu_set_nz(cpu, dcr);
  // The shadow receives the masked value and the port is then loaded from the shadow, so the two
  // agree.
  sbios_write_charged(console, kBiosDmaControl, dcr);
  select_register(console, 15);
  sbios_vp_load_a(console, kBiosDmaControl);
  sbios_write_charged(console, kIoVdcDataLow, cpu->a);
  sbios_spend(console, 45);
  sbios_rts(console);
}

void ex_sprdma(Console* console) {
  sbios_vp_bulk(console);
  cpu_charge_now(&console->cpu, 6);
  // Register $13 takes the VRAM address of the sprite table. Both bytes are written, low first,
  // even if the address has not changed, because the write itself requests the copy.
  select_register(console, 0x13);
  cpu_charge_now(&console->cpu, 5);
  sbios_vp_load_a(console, kBiosSatbAddress);
  sbios_write_charged(console, kIoVdcDataLow, console->cpu.a);
  cpu_charge_now(&console->cpu, 5);
  sbios_vp_load_a(console, kBiosSatbAddress + 1);
  sbios_write_charged(console, kIoVdcDataHigh, console->cpu.a);
  cpu_charge_now(&console->cpu, 7);
  sbios_rts(console);
}

// Fills the sprite table in VRAM with zeros and empties the count. It sets the write address but
// not the increment, so a step other than 1 would spread the zeros over other VRAM.
void ex_satclr(Console* console) {
  CpuState* cpu = &console->cpu;
  cpu_charge_now(&console->cpu, 2);
  select_register(console, 0);
  sbios_vp_load_a(console, kBiosSatbAddress);
  sbios_write_charged(console, kIoVdcDataLow, cpu->a);
  sbios_vp_load_a(console, kBiosSatbAddress + 1);
  sbios_write_charged(console, kIoVdcDataHigh, cpu->a);
  cpu_charge_now(&console->cpu, 2);
  select_register(console, 2);
  cpu_charge_now(&console->cpu, 2);
  // 64 sprites of four words make 256 words.
  for (int i = 0; i < 256; ++i) {
    sbios_vp_store_immediate(console, kIoVdcDataLow, 0);
    sbios_vp_store_immediate(console, kIoVdcDataHigh, 0);
    // The last pass costs 2 cycles less because its loop branch is not taken.
    cpu_charge_now(&console->cpu, i == 255 ? 4 : 6);
  }
  // X and the flags are left as a loop that counts X down to zero leaves them.
  cpu->x = 0;
  cpu->p = static_cast<uint8_t>((cpu->p & ~kFlagN) | kFlagZ);
  sbios_write_charged(console, kBiosSpriteCount, 0);
  sbios_spend(console, 4158);
  sbios_rts(console);
}

// Appends one sprite, taken from the four words at kBiosSpriteWords, to the table in VRAM. As in
// ex_satclr, the VDC must be stepping by 1 for the words to land side by side.
void ex_sprput(Console* console) {
  CpuState* cpu = &console->cpu;
  const uint8_t count = sbios_read_charged(console, kBiosSpriteCount);
  if (count >= 64) {
    // The table is full: nothing is written, the count comes back.
    cpu->a = count;
    // Sets the flags as the card's compare does: for a count of 64, Z and carry are set.
    sbios_vp_compare(cpu, count, 64);
    sbios_spend(console, 22);
    sbios_rts(console);
    return;
  }
  cpu_charge_now(&console->cpu, 9);
  cpu_push(cpu, cpu->y);
  select_register(console, 0);
  cpu_charge_now(&console->cpu, 6);
  // Kept wider than a byte so the carry survives: with a low byte of $10 and count 63, $10 + 252 =
  // $10C, so $0C is written here and 1 goes into the high byte below.
  const unsigned low = sbios_read_charged(console, kBiosSatbAddress) + count * 4u;
  sbios_write_charged(console, kIoVdcDataLow, static_cast<uint8_t>(low));
  cpu_charge_now(&console->cpu, 2);
  const uint8_t high = static_cast<uint8_t>(sbios_read_charged(console, kBiosSatbAddress + 1) + (low >> 8));
  sbios_write_charged(console, kIoVdcDataHigh, high);
  cpu_charge_now(&console->cpu, 2);
  select_register(console, 2);
  cpu_charge_now(&console->cpu, 2);
  for (int pair = 0; pair < 4; ++pair) {
    const uint16_t word = static_cast<uint16_t>(kBiosSpriteWords + 2 * pair);
    sbios_vp_load_a(console, word);
    sbios_write_charged(console, kIoVdcDataLow, cpu->a);
    cpu_charge_now(&console->cpu, 2);
    sbios_vp_load_a(console, static_cast<uint16_t>(word + 1));
    sbios_write_charged(console, kIoVdcDataHigh, cpu->a);
    cpu_charge_now(&console->cpu, pair == 3 ? 6 : 8);
  }
  // Raised only after the four words are in VRAM, so the next call writes to the following slot.
  // The count goes to 64 at most, as the test at the top stops it there.
  sbios_vp_modify(console, kBiosSpriteCount, 0xFF, 0, 1);
  // Nothing above changes Y; the push and pull are kept because they write to the guest's stack,
  // and the flags follow from the value pulled.
  cpu->y = cpu_pull(cpu);
  cpu->p = static_cast<uint8_t>(cpu->p | kFlagC);
  cpu_set_nz(cpu, cpu->y);
  sbios_spend(console, 221);
  sbios_rts(console);
}

void ex_setrcr(Console* console) { set_register(console, 6, 0); }
void ex_setred(Console* console) { set_register(console, 1, 1); }
void ex_setwrt(Console* console) { set_register(console, 0, 1); }

void ex_setdma(Console* console) {
  CpuState* cpu = &console->cpu;
  // The selection is saved because the copy needs three registers of its own, and the caller may
  // be in the middle of writing to another.
  cpu_push(cpu, sbios_read_charged(console, kBiosVdcSelect));
  // Source, destination, then length: the length's high byte starts the copy.
  const uint16_t order[3][2] = {{16, 0x20FA}, {17, 0x20FE}, {18, 0x20FC}};
  for (const auto& r : order) {
    select_register(console, static_cast<uint8_t>(r[0]));
    const uint16_t source = r[1];
    sbios_vp_load_a(console, source);
    sbios_write_charged(console, kIoVdcDataLow, cpu->a);
    sbios_vp_load_a(console, static_cast<uint16_t>(source + 1));
    sbios_write_charged(console, kIoVdcDataHigh, cpu->a);
  }
  cpu->a = cpu_pull(cpu);
  cpu_set_nz(cpu, cpu->a);
  // The shadow goes before the port, as in select_register, so the two again name the caller's
  // register.
  sbios_write_charged(console, kBiosVdcSelect, cpu->a);
  sbios_write_charged(console, kIoVdcSelect, cpu->a);
  sbios_spend(console, 130);
  sbios_rts(console);
}

void ex_colorcmd(Console* console) {
  sbios_colorcmd_body(console);
  sbios_rts(console);
}

// The frame wait, one block per instruction group so that the vertical-blank
// interrupt can be taken between them.
void ex_vsync(Console* console) {
  vsync_sample(&console->cpu);
  sbios_spend(console, 4);
  console->cpu.pc = 0xE3CE;
}

void ex_vsync_e3ce(Console* console) {
  vsync_sample(&console->cpu);
  sbios_vp_bulk(console);
  // The game's own IRQ1 handler would never count the frame: no wait.
  if (sbios_read_charged(console, kBiosIrqFlags) & 0x02) {
    sbios_spend(console, 8);
    console->cpu.pc = 0xE3DF;
  } else {
    sbios_spend(console, 6);
    console->cpu.pc = 0xE3D1;
  }
}

void ex_vsync_e3d1(Console* console) {
  vsync_sample(&console->cpu);
  // The wait ends only when the vertical-blank handler changes the frame count, so interrupts must
  // be open even if the guest came here with them shut.
  console->cpu.p = static_cast<uint8_t>(console->cpu.p & ~kFlagI);
  sbios_spend(console, 2);
  console->cpu.pc = 0xE3D2;
}

void ex_vsync_e3d2(Console* console) {
  vsync_sample(&console->cpu);
  sbios_vp_bulk(console);
  // If the interrupt is already enabled the call to $E3E8 is skipped; otherwise no handler would
  // run and the count would stand still.
  if (sbios_read_charged(console, kBiosCrLow) & kVdcCrVblankIrq) {
    sbios_spend(console, 8);
    console->cpu.pc = 0xE3D7;
  } else {
    sbios_spend(console, 6);
    console->cpu.pc = 0xE3D5;
  }
}

void ex_vsync_e3d5(Console* console) {
  vsync_sample(&console->cpu);
  sbios_spend(console, 8);
  // The return address is the next block's, so the subroutine's sbios_rts goes on at $E3D7 by way
  // of the guest stack.
  sbios_jsr(console, 0xE3E8, 0xE3D7);
}

void ex_vsync_e3e8(Console* console) {
  vsync_sample(&console->cpu);
  update_cr(console, kVdcCrVblankIrq, 1, 17);
  sbios_rts(console);
}

void ex_vsync_e3d7(Console* console) {
  vsync_sample(&console->cpu);
  sbios_vp_bulk(console);
  // A keeps this starting count through the whole loop, which compares the live count with it. A
  // handler that does not restore A would upset the wait.
  sbios_vp_load_a(console, kBiosFrameCount);
  sbios_spend(console, 5);
  console->cpu.pc = 0xE3DA;
}

void ex_vsync_e3da(Console* console) {
  vsync_sample(&console->cpu);
  sbios_vp_bulk(console);
  // A block apart from the branch, so an interrupt can come between the two. The branch then acts
  // on the flags from before it, and a changed count is noticed one round later.
  sbios_vp_compare(&console->cpu, console->cpu.a, sbios_read_charged(console, kBiosFrameCount));
  sbios_spend(console, 5);
  console->cpu.pc = 0xE3DD;
}

void ex_vsync_e3dd(Console* console) {
  CpuState* cpu = &console->cpu;
  vsync_sample(cpu);
  // The branch on the compare's Z, which an interrupt between the blocks keeps.
  if (cpu->p & kFlagZ) {
    sbios_spend(console, 4);
    cpu->pc = 0xE3DA;
  } else {
    sbios_spend(console, 2);
    cpu->pc = 0xE3DF;
  }
}

// Skips whole rounds of the wait loop at $E3DA and $E3DD in one go and returns the number of
// machine steps they stand for, two a round. It returns 0 when no round fits or something is not
// as expected, and the caller then has to step normally.
int64_t sbios_vsync_wait_steps(Console* console, int64_t max_steps) {
  CpuState* cpu = &console->cpu;
  // Whole rounds (5 + 4 cycles) whose time only adds to the hardware's counts:
  // nothing in them can change what the next round finds. How many fit comes
  // first: most calls come just before a video event or a sound sample, where
  // none does, and nothing else then needs looking at.
  const int64_t round = 9 * static_cast<int64_t>(kSpeedClocks[cpu->speed & 1]);
  int64_t room = static_cast<int64_t>(console->next_video_event) - console->video_pending_clocks;
  const int64_t quiet = static_cast<int64_t>(console->sound_quiet_clocks) - console->sound_pending_clocks;
  if (quiet < room) room = quiet;
  // The timer limits the room only while it runs; a stopped one has nothing to deliver.
  if (console->timer_running == 1 && console->timer_prescaler < room) room = console->timer_prescaler;
  if (room > 0x7FFFFFFF) room = 0x7FFFFFFF;
  // The less-one keeps the skip short of the event: with rounds of 27 clocks and room for 81, (81
  // - 1) / 27 gives 2, so the round that would reach the event is stepped normally.
  int64_t rounds = room > 0 ? (room - 1) / round : 0;
  if (max_steps / 2 < rounds) rounds = max_steps / 2;
  if (rounds <= 0) return 0;

  const BiosRoutineMap* map = console->sbios_table;
  // Both blocks must be the ones the guest would really run: bank 0 mapped at $E000, and the map
  // still naming these two functions. The index is the address within the bank, $E3DA giving $3DA.
  if (!map || cpu->pc != 0xE3DA || cpu->mpr[7] != 0x00 || map->routines[0x3DA] != ex_vsync_e3da ||
      map->routines[0x3DD] != ex_vsync_e3dd) {
    return 0;
  }
  // The frame count is read from plain work RAM (no side effect, no charge in
  // bulk mode), and the console takes its time through console_advance.
  if (cpu->read != bus_read_callback || console->origin_map || cpu->advance != console_advance ||
      cpu->ctx != console || (cpu->mpr[kBiosFrameCount >> 13] & 0xFC) != 0xF8) {
    return 0;
  }
  // The compare finds the count unchanged, so the branch goes back, and
  // neither step ends in an interrupt.
  if (console->work_ram[kBiosFrameCount & 0x1FFF] != cpu->a) return 0;
  // With interrupts open, a request that is not masked would be taken after the next step, so
  // nothing may be skipped.
  if (!(cpu->p & kFlagI) && static_cast<uint8_t>(cpu->irq_request & ~cpu->irq_disable) != 0) return 0;

  if (!console_advance_quick(console, static_cast<int32_t>(rounds * round))) return 0;

  // The state the last round's $E3DD step leaves.
  sbios_vp_compare(cpu, cpu->a, cpu->a);
  cpu->p &= static_cast<uint8_t>(~kFlagT);
  cpu->sbios_i_at_entry = (cpu->p & kFlagI) ? 1 : 0;
  cpu->sbios_irq_sample = cpu->irq_request;
  cpu->sbios_irq_sampled = 1;
  console->sbios_table->bulk_cycles = 0;
  cpu->extra_clocks = 0;
  // The values of a taken branch, the last step skipped. pc needs no change, since a whole round
  // ends where it began, at $E3DA.
  cpu->insn_cycles = 4;
  cpu->clocks_done = 4 * static_cast<int32_t>(kSpeedClocks[cpu->speed & 1]);
  cpu->irq_pending = 0;
  cpu->cycles += static_cast<uint64_t>(9 * rounds);
  return 2 * rounds;
}

void ex_vsync_e3df(Console* console) {
  vsync_sample(&console->cpu);
  // Both the finished wait and the early way out from $E3CE come here, so the return is charged in
  // one place.
  sbios_spend(console, 7);
  sbios_rts(console);
}
