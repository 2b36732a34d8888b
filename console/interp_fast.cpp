#include "console/interp_fast.h"

#include "console/bus.h"
#include "console/bus_inline.h"
#include "console/console.h"
#include "console/console_step.h"
#include "console/cpu.h"

// Every helper below is forced inline: one left out of line takes the
// addresses of the held registers with it, and they then live in memory.
#define QR_INLINE __attribute__((always_inline))

namespace {

// Where each of the eight logical pages reads and writes plain memory, as
// bus_read_uncovered and bus_write_uncovered find it; null where an access
// goes through bus_read or bus_write.
struct FastPages {
  const uint8_t* read[8];
  // Where instructions are fetched from: read, less the top page while a
  // synthetic BIOS routine may sit there.
  const uint8_t* code[8];
  uint8_t* write[8];
  // The write counter of the page's first 256 bytes.
  uint32_t* counts[8];
};

void fast_pages_build(Console* console, FastPages* pages) {
  for (int slot = 0; slot < 8; ++slot) {
    const uint32_t bank = console->cpu.mpr[slot];
    pages->read[slot] = bus_plain_page(console, bank);
    pages->code[slot] = pages->read[slot];
    uint8_t* write = nullptr;
    uint32_t* counts = nullptr;
    if ((bank & 0xFC) == 0xF8) {
      write = console->work_ram;
      counts = console->page_write_count + console_work_ram_page(0);
    } else if (bank - 0x80 < 8 && console->cd_unit) {
      write = console->cd_unit->cd_ram + ((bank - 0x80) << 13);
      counts = console->page_write_count + console_cd_ram_page(static_cast<int>(bank), 0);
    }
    pages->write[slot] = write;
    pages->counts[slot] = counts;
  }
  if (console->sbios_table && console->cpu.mpr[7] == 0x00) pages->code[7] = nullptr;
}

}  // namespace

int64_t interp_run_fast(Console* console, int64_t max_steps) {
  CpuState* const cpu = &console->cpu;
  FastPages pages;
  fast_pages_build(console, &pages);

  // The registers, held here for the run. The console's copy is brought up to
  // date before anything outside plain memory can look at it.
  uint8_t a = 0, x = 0, y = 0, s = 0, p = 0;
  uint16_t pc = 0;
  // What stays fixed between two of the console's own advances: master
  // clocks per cycle; the flags that stop the run (T, and I clear while an
  // interrupt line is up); and the most cycles the hardware can take in
  // quick advances (each only adds to counts) before the next advance that
  // has work to do, -1 when that is the next one.
  uint32_t clk = 0;
  uint8_t stop_xor = 0, stop_mask = 0;
  bool timer = false;
  int32_t limit = -1;
  // The cycles of the quick advances made here and not yet handed to the
  // console, and the last one's instruction, for the bookkeeping it leaves.
  int32_t owed = 0;
  int32_t last_cycles = 0;
  int64_t remaining = max_steps;

  auto store = [&]() QR_INLINE {
    cpu->a = a;
    cpu->x = x;
    cpu->y = y;
    cpu->s = s;
    cpu->p = p;
    cpu->pc = pc;
  };
  // The quick advances owed, made at once: an advance in one piece equals
  // any split of it while each part only adds to counts.
  auto settle = [&]() QR_INLINE {
    if (owed == 0) return;
    const uint32_t clocks = static_cast<uint32_t>(owed) * clk;
    console->master_clock += clocks;
    if (timer) console->timer_prescaler -= static_cast<int32_t>(clocks);
    console->video_pending_clocks += clocks;
    console->sound_pending_clocks += clocks;
    cpu->cycles += static_cast<uint64_t>(owed);
    owed = 0;
  };
  // After the console has moved by itself: everything held here read again.
  auto resume = [&]() QR_INLINE {
    a = cpu->a;
    x = cpu->x;
    y = cpu->y;
    s = cpu->s;
    p = cpu->p;
    pc = cpu->pc;
    clk = kSpeedClocks[cpu->speed & 1];
    const bool lines = (cpu->irq_request & ~cpu->irq_disable) != 0;
    stop_xor = lines ? kFlagI : 0;
    stop_mask = static_cast<uint8_t>(kFlagT | stop_xor);
    timer = console->timer_running == 1;
    // The same limits as console_advance_quick, for the sum of the advances.
    limit = -1;
    if (console->vdc.pending_read || console->vdc.pending_write) return;
    const uint32_t video = console->video_pending_clocks;
    const uint32_t sound = console->sound_pending_clocks;
    if (console->next_video_event <= video || console->sound_quiet_clocks <= sound) return;
    uint32_t budget = console->next_video_event - video;
    const uint32_t quiet = console->sound_quiet_clocks - sound;
    if (quiet < budget) budget = quiet;
    if (timer) {
      const int32_t prescaler = console->timer_prescaler;
      if (prescaler <= 0) return;
      if (static_cast<uint32_t>(prescaler) < budget) budget = static_cast<uint32_t>(prescaler);
    }
    // clk * cycles < budget.
    limit = static_cast<int32_t>(clk == 3 ? (budget - 1) / 3 : (budget - 1) / 12);
  };

  // The instruction under way.
  int32_t cycles = 0, extra = 0;
  bool slow = false;
  uint8_t b1 = 0, b2 = 0, b3 = 0;

  // The first access outside plain memory: the console is brought to the
  // start of this instruction, as interp_step's begin leaves it, and the
  // instruction is finished the console's way.
  auto to_console = [&]() QR_INLINE {
    if (!slow) {
      settle();
      cpu->insn_cycles = cycles;
      cpu->extra_clocks = 0;
      cpu->clocks_done = 0;
      // An instruction starts here only when no interrupt is pending.
      cpu->irq_pending = 0;
      slow = true;
    }
    store();
  };
  auto rd = [&](uint16_t address) QR_INLINE -> uint8_t {
    const uint8_t* page = pages.read[address >> 13];
    if (page) [[likely]] return page[address & 0x1FFF];
    to_console();
    return bus_read(console, cpu_phys_addr(cpu, address));
  };
  auto wr = [&](uint16_t address, uint8_t value) QR_INLINE {
    const int slot = address >> 13;
    const uint32_t offset = address & 0x1FFFu;
    uint8_t* page = pages.write[slot];
    if (page) [[likely]] {
      page[offset] = value;
      pages.counts[slot][offset >> 8] += 1;
      return;
    }
    to_console();
    bus_write(console, cpu_phys_addr(cpu, address), value);
  };
  auto push = [&](uint8_t value) QR_INLINE {
    wr(static_cast<uint16_t>(kStackPage + s), value);
    s = static_cast<uint8_t>(s - 1);
  };
  auto pull = [&]() QR_INLINE -> uint8_t {
    s = static_cast<uint8_t>(s + 1);
    return rd(static_cast<uint16_t>(kStackPage + s));
  };
  auto pointer = [&](uint8_t zp) QR_INLINE -> uint16_t {
    const uint8_t lo = rd(static_cast<uint16_t>(kZeroPage + zp));
    const uint8_t hi = rd(static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(zp + 1)));
    return static_cast<uint16_t>(hi << 8 | lo);
  };
  // Effective addresses of the addressing modes (logical, through the MPRs).
  auto abs = [&]() QR_INLINE { return static_cast<uint16_t>(b2 << 8 | b1); };
  auto zp = [&]() QR_INLINE { return static_cast<uint16_t>(kZeroPage + b1); };
  auto zpx = [&]() QR_INLINE { return static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(b1 + x)); };
  auto zpy = [&]() QR_INLINE { return static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(b1 + y)); };
  auto absx = [&]() QR_INLINE { return static_cast<uint16_t>(abs() + x); };
  auto absy = [&]() QR_INLINE { return static_cast<uint16_t>(abs() + y); };
  // TST's operand bytes are shifted by one: the immediate comes first.
  auto tst_abs = [&]() QR_INLINE { return static_cast<uint16_t>(b3 << 8 | b2); };

  // The ALU on the held registers, as console/cpu.h does it on a CpuState.
  // T is never set here, so ORA, AND, EOR and ADC work on A.
  auto nz = [&](uint8_t value) QR_INLINE {
    p = static_cast<uint8_t>((p & ~(kFlagN | kFlagZ)) | (value & kFlagN) | (value == 0 ? kFlagZ : 0));
  };
  auto nvz = [&](uint8_t m, uint8_t z_source) QR_INLINE {
    p = static_cast<uint8_t>((p & ~(kFlagN | kFlagV | kFlagZ)) | (m & (kFlagN | kFlagV)) |
                             (z_source == 0 ? kFlagZ : 0));
  };
  auto compare = [&](uint8_t reg, uint8_t operand) QR_INLINE {
    const uint8_t diff = static_cast<uint8_t>(reg - operand);
    p = static_cast<uint8_t>((p & ~(kFlagC | kFlagZ | kFlagN)) | (reg >= operand ? kFlagC : 0) |
                             (reg == operand ? kFlagZ : 0) | (diff & kFlagN));
  };
  auto alu = [&](int kind, uint8_t operand) QR_INLINE {
    uint8_t r;
    switch (kind) {
      case 0: r = a | operand; break;
      case 1: r = a & operand; break;
      case 2: r = a ^ operand; break;
      default: {
        const int c = p & kFlagC;
        int sum;
        if (p & kFlagD) {
          int lo = (operand & 0x0F) + (a & 0x0F) + c;
          if (lo > 9) lo += 6;
          sum = (lo > 15 ? 0x10 : 0) + (lo & 0x0F) + (operand & 0xF0) + (a & 0xF0);
          if (sum > 0x9F) sum += 0x60;
          extra += 1;
        } else {
          sum = a + operand + c;
          p = static_cast<uint8_t>((p & ~kFlagV) | ((~(a ^ operand) & (sum ^ a)) & 0x80 ? kFlagV : 0));
        }
        p = static_cast<uint8_t>((p & ~kFlagC) | (sum > 0xFF ? kFlagC : 0));
        r = static_cast<uint8_t>(sum);
        break;
      }
    }
    nz(r);
    a = r;
  };
  auto sbc = [&](uint8_t operand) QR_INLINE {
    const int m = operand ^ 0xFF;
    const int c = p & kFlagC;
    int r;
    if (p & kFlagD) {
      int lo = (a & 0x0F) + c + (m & 0x0F);
      if (lo <= 15) lo -= 6;
      r = (lo > 15 ? 0x10 : 0) + (lo & 0x0F) + (a & 0xF0) + (m & 0xF0);
      if (r <= 0xFF) r -= 0x60;
      extra += 1;
    } else {
      r = a + m + c;
      p = static_cast<uint8_t>((p & ~kFlagV) | ((~(a ^ m) & (r ^ a)) & 0x80 ? kFlagV : 0));
    }
    p = static_cast<uint8_t>((p & ~kFlagC) | (r > 0xFF ? kFlagC : 0));
    a = static_cast<uint8_t>(r);
    nz(a);
  };
  // ASL, LSR, ROL, ROR, INC, DEC (kind 0-5).
  auto shift = [&](int kind, uint8_t value) QR_INLINE -> uint8_t {
    uint8_t c = p & kFlagC;
    uint8_t r;
    switch (kind) {
      case 0: r = static_cast<uint8_t>(value << 1); c = value >> 7; break;
      case 1: r = static_cast<uint8_t>(value >> 1); c = value & 1; break;
      case 2: r = static_cast<uint8_t>(value << 1 | c); c = value >> 7; break;
      case 3: r = static_cast<uint8_t>(c << 7 | value >> 1); c = value & 1; break;
      case 4: r = static_cast<uint8_t>(value + 1); break;
      default: r = static_cast<uint8_t>(value - 1); break;
    }
    p = static_cast<uint8_t>((p & ~kFlagC) | c);
    nz(r);
    return r;
  };
  // Read, change and write back one byte at one address.
  auto modify = [&](uint16_t address, auto&& change) QR_INLINE {
    const uint8_t value = rd(address);
    wr(address, change(value));
  };
  auto rmw = [&](int kind, uint16_t address) QR_INLINE {
    modify(address, [&](uint8_t v) QR_INLINE { return shift(kind, v); });
  };
  auto branch = [&](bool taken, uint8_t displacement) QR_INLINE {
    if (taken) {
      pc = static_cast<uint16_t>(pc + static_cast<int8_t>(displacement));
      extra = 2;
    }
  };
  auto load = [&](uint8_t& reg, uint8_t value) QR_INLINE {
    reg = value;
    nz(value);
  };

  resume();
  while (remaining > 0) {
    // Left to interp_step's path: T set, an interrupt taken after this
    // instruction, a synthetic BIOS routine's address, code outside plain
    // memory or too near its page's end to read seven bytes.
    if ((p ^ stop_xor) & stop_mask) break;
    const uint8_t* const page = pages.code[pc >> 13];
    const uint32_t offset = pc & 0x1FFFu;
    if (!page || offset > 0x2000 - 7) break;
    const uint8_t* const code = page + offset;
    const uint8_t op = code[0];
    b1 = code[1];
    b2 = code[2];
    b3 = code[3];
    const uint16_t at = pc;
    cycles = kCycleTable[op];
    extra = 0;
    slow = false;
    pc = static_cast<uint16_t>(pc + kInstructionLength[op]);

    switch (op) {
#define QR_ALU_GROUP(base, kind)                         \
  case base + 0x01: alu(kind, rd(pointer(static_cast<uint8_t>(b1 + x)))); break; \
  case base + 0x05: alu(kind, rd(zp())); break;            \
  case base + 0x09: alu(kind, b1); break;                \
  case base + 0x0D: alu(kind, rd(abs())); break;           \
  case base + 0x11: alu(kind, rd(static_cast<uint16_t>(pointer(b1) + y))); break; \
  case base + 0x12: alu(kind, rd(pointer(b1))); break;   \
  case base + 0x15: alu(kind, rd(zpx())); break;           \
  case base + 0x19: alu(kind, rd(absy())); break;          \
  case base + 0x1D: alu(kind, rd(absx())); break;
      QR_ALU_GROUP(0x00, 0)
      QR_ALU_GROUP(0x20, 1)
      QR_ALU_GROUP(0x40, 2)
      QR_ALU_GROUP(0x60, 3)
#undef QR_ALU_GROUP

      case 0xE1: sbc(rd(pointer(static_cast<uint8_t>(b1 + x)))); break;
      case 0xE5: sbc(rd(zp())); break;
      case 0xE9: sbc(b1); break;
      case 0xED: sbc(rd(abs())); break;
      case 0xF1: sbc(rd(static_cast<uint16_t>(pointer(b1) + y))); break;
      case 0xF2: sbc(rd(pointer(b1))); break;
      case 0xF5: sbc(rd(zpx())); break;
      case 0xF9: sbc(rd(absy())); break;
      case 0xFD: sbc(rd(absx())); break;

      case 0xC1: compare(a, rd(pointer(static_cast<uint8_t>(b1 + x)))); break;
      case 0xC5: compare(a, rd(zp())); break;
      case 0xC9: compare(a, b1); break;
      case 0xCD: compare(a, rd(abs())); break;
      case 0xD1: compare(a, rd(static_cast<uint16_t>(pointer(b1) + y))); break;
      case 0xD2: compare(a, rd(pointer(b1))); break;
      case 0xD5: compare(a, rd(zpx())); break;
      case 0xD9: compare(a, rd(absy())); break;
      case 0xDD: compare(a, rd(absx())); break;
      case 0xE0: compare(x, b1); break;
      case 0xE4: compare(x, rd(zp())); break;
      case 0xEC: compare(x, rd(abs())); break;
      case 0xC0: compare(y, b1); break;
      case 0xC4: compare(y, rd(zp())); break;
      case 0xCC: compare(y, rd(abs())); break;

      case 0xA1: load(a, rd(pointer(static_cast<uint8_t>(b1 + x)))); break;
      case 0xA5: load(a, rd(zp())); break;
      case 0xA9: load(a, b1); break;
      case 0xAD: load(a, rd(abs())); break;
      case 0xB1: load(a, rd(static_cast<uint16_t>(pointer(b1) + y))); break;
      case 0xB2: load(a, rd(pointer(b1))); break;
      case 0xB5: load(a, rd(zpx())); break;
      case 0xB9: load(a, rd(absy())); break;
      case 0xBD: load(a, rd(absx())); break;
      case 0xA2: load(x, b1); break;
      case 0xA6: load(x, rd(zp())); break;
      case 0xAE: load(x, rd(abs())); break;
      case 0xB6: load(x, rd(zpy())); break;
      case 0xBE: load(x, rd(absy())); break;
      case 0xA0: load(y, b1); break;
      case 0xA4: load(y, rd(zp())); break;
      case 0xAC: load(y, rd(abs())); break;
      case 0xB4: load(y, rd(zpx())); break;
      case 0xBC: load(y, rd(absx())); break;

      case 0x81: wr(pointer(static_cast<uint8_t>(b1 + x)), a); break;
      case 0x85: wr(zp(), a); break;
      case 0x8D: wr(abs(), a); break;
      case 0x91: wr(static_cast<uint16_t>(pointer(b1) + y), a); break;
      case 0x92: wr(pointer(b1), a); break;
      case 0x95: wr(zpx(), a); break;
      case 0x99: wr(absy(), a); break;
      case 0x9D: wr(absx(), a); break;
      case 0x86: wr(zp(), x); break;
      case 0x8E: wr(abs(), x); break;
      case 0x96: wr(zpy(), x); break;
      case 0x84: wr(zp(), y); break;
      case 0x8C: wr(abs(), y); break;
      case 0x94: wr(zpx(), y); break;
      case 0x64: wr(zp(), 0); break;
      case 0x74: wr(zpx(), 0); break;
      case 0x9C: wr(abs(), 0); break;
      case 0x9E: wr(absx(), 0); break;

      case 0x06: rmw(0, zp()); break;
      case 0x16: rmw(0, zpx()); break;
      case 0x0E: rmw(0, abs()); break;
      case 0x1E: rmw(0, absx()); break;
      case 0x46: rmw(1, zp()); break;
      case 0x56: rmw(1, zpx()); break;
      case 0x4E: rmw(1, abs()); break;
      case 0x5E: rmw(1, absx()); break;
      case 0x26: rmw(2, zp()); break;
      case 0x36: rmw(2, zpx()); break;
      case 0x2E: rmw(2, abs()); break;
      case 0x3E: rmw(2, absx()); break;
      case 0x66: rmw(3, zp()); break;
      case 0x76: rmw(3, zpx()); break;
      case 0x6E: rmw(3, abs()); break;
      case 0x7E: rmw(3, absx()); break;
      case 0xE6: rmw(4, zp()); break;
      case 0xF6: rmw(4, zpx()); break;
      case 0xEE: rmw(4, abs()); break;
      case 0xFE: rmw(4, absx()); break;
      case 0xC6: rmw(5, zp()); break;
      case 0xD6: rmw(5, zpx()); break;
      case 0xCE: rmw(5, abs()); break;
      case 0xDE: rmw(5, absx()); break;
      case 0x0A: a = shift(0, a); break;
      case 0x4A: a = shift(1, a); break;
      case 0x2A: a = shift(2, a); break;
      case 0x6A: a = shift(3, a); break;
      case 0x1A: a = shift(4, a); break;
      case 0x3A: a = shift(5, a); break;
      case 0xE8: load(x, static_cast<uint8_t>(x + 1)); break;
      case 0xC8: load(y, static_cast<uint8_t>(y + 1)); break;
      case 0xCA: load(x, static_cast<uint8_t>(x - 1)); break;
      case 0x88: load(y, static_cast<uint8_t>(y - 1)); break;

      case 0xAA: load(x, a); break;
      case 0xA8: load(y, a); break;
      case 0x8A: load(a, x); break;
      case 0x98: load(a, y); break;
      case 0xBA: load(x, s); break;
      case 0x9A: s = x; break;
      case 0x02: { const uint8_t v = x; x = y; y = v; break; }
      case 0x22: { const uint8_t v = a; a = x; x = v; break; }
      case 0x42: { const uint8_t v = a; a = y; y = v; break; }
      case 0x62: a = 0; break;
      case 0x82: x = 0; break;
      case 0xC2: y = 0; break;

      case 0x24: { const uint8_t m = rd(zp()); nvz(m, static_cast<uint8_t>(a & m)); break; }
      case 0x2C: { const uint8_t m = rd(abs()); nvz(m, static_cast<uint8_t>(a & m)); break; }
      case 0x34: { const uint8_t m = rd(zpx()); nvz(m, static_cast<uint8_t>(a & m)); break; }
      case 0x3C: { const uint8_t m = rd(absx()); nvz(m, static_cast<uint8_t>(a & m)); break; }
      case 0x89: nvz(b1, static_cast<uint8_t>(a & b1)); break;
      case 0x83: { const uint8_t m = rd(static_cast<uint16_t>(kZeroPage + b2)); nvz(m, static_cast<uint8_t>(b1 & m)); break; }
      case 0x93: { const uint8_t m = rd(tst_abs()); nvz(m, static_cast<uint8_t>(b1 & m)); break; }
      case 0xA3: {
        const uint8_t m = rd(static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(b2 + x)));
        nvz(m, static_cast<uint8_t>(b1 & m));
        break;
      }
      case 0xB3: { const uint8_t m = rd(static_cast<uint16_t>(tst_abs() + x)); nvz(m, static_cast<uint8_t>(b1 & m)); break; }
      // TSB and TRB: Z from the new value, N and V from the old one.
      case 0x04: case 0x0C: case 0x14: case 0x1C:
        modify(op & 0x08 ? abs() : zp(), [&](uint8_t m) QR_INLINE {
          const uint8_t r = op & 0x10 ? static_cast<uint8_t>(~a & m) : static_cast<uint8_t>(a | m);
          nvz(m, r);
          return r;
        });
        break;

      // RMBn, SMBn, BBRn, BBSn: the bit number is the high nibble's low three bits.
      case 0x07: case 0x17: case 0x27: case 0x37: case 0x47: case 0x57: case 0x67: case 0x77:
      case 0x87: case 0x97: case 0xA7: case 0xB7: case 0xC7: case 0xD7: case 0xE7: case 0xF7: {
        const uint8_t mask = static_cast<uint8_t>(1u << ((op >> 4) & 7));
        modify(zp(), [&](uint8_t m) QR_INLINE {
          return op & 0x80 ? static_cast<uint8_t>(m | mask) : static_cast<uint8_t>(m & ~mask);
        });
        break;
      }
      case 0x0F: case 0x1F: case 0x2F: case 0x3F: case 0x4F: case 0x5F: case 0x6F: case 0x7F:
      case 0x8F: case 0x9F: case 0xAF: case 0xBF: case 0xCF: case 0xDF: case 0xEF: case 0xFF: {
        const uint8_t m = rd(zp());
        if (((m >> ((op >> 4) & 7)) & 1) == (op >> 7)) {
          pc = static_cast<uint16_t>(pc + static_cast<int8_t>(b2));
          extra = 2;
        }
        break;
      }

      case 0x10: branch(!(p & kFlagN), b1); break;
      case 0x30: branch(p & kFlagN, b1); break;
      case 0x50: branch(!(p & kFlagV), b1); break;
      case 0x70: branch(p & kFlagV, b1); break;
      case 0x90: branch(!(p & kFlagC), b1); break;
      case 0xB0: branch(p & kFlagC, b1); break;
      case 0xD0: branch(!(p & kFlagZ), b1); break;
      case 0xF0: branch(p & kFlagZ, b1); break;
      case 0x80: branch(true, b1); break;

      case 0x4C: pc = abs(); break;
      case 0x6C: {
        const uint8_t lo = rd(abs());
        const uint8_t hi = rd(static_cast<uint16_t>(abs() + 1));
        pc = static_cast<uint16_t>(hi << 8 | lo);
        break;
      }
      case 0x7C: {
        const uint8_t lo = rd(absx());
        const uint8_t hi = rd(static_cast<uint16_t>(absx() + 1));
        pc = static_cast<uint16_t>(hi << 8 | lo);
        break;
      }
      case 0x20:
      case 0x44: {
        const uint16_t ret = static_cast<uint16_t>(pc - 1);
        push(static_cast<uint8_t>(ret >> 8));
        push(static_cast<uint8_t>(ret));
        pc = op == 0x20 ? abs() : static_cast<uint16_t>(pc + static_cast<int8_t>(b1));
        break;
      }
      case 0x60: {
        const uint8_t lo = pull();
        const uint8_t hi = pull();
        pc = static_cast<uint16_t>((hi << 8 | lo) + 1);
        break;
      }
      case 0x40: {
        p = static_cast<uint8_t>(pull() & ~kFlagB);
        const uint8_t lo = pull();
        const uint8_t hi = pull();
        pc = static_cast<uint16_t>(hi << 8 | lo);
        break;
      }

      case 0x48: push(a); break;
      case 0xDA: push(x); break;
      case 0x5A: push(y); break;
      case 0x08: push(static_cast<uint8_t>(p | kFlagB)); break;
      case 0x68: load(a, pull()); break;
      case 0xFA: load(x, pull()); break;
      case 0x7A: load(y, pull()); break;
      case 0x28: p = static_cast<uint8_t>(pull() & ~kFlagB); break;

      case 0x18: p = static_cast<uint8_t>(p & ~kFlagC); break;
      case 0x38: p = static_cast<uint8_t>(p | kFlagC); break;
      case 0x58: p = static_cast<uint8_t>(p & ~kFlagI); break;
      case 0x78: p = static_cast<uint8_t>(p | kFlagI); break;
      case 0xB8: p = static_cast<uint8_t>(p & ~kFlagV); break;
      case 0xD8: p = static_cast<uint8_t>(p & ~kFlagD); break;
      case 0xF8: p = static_cast<uint8_t>(p | kFlagD); break;
      case 0xF4: p = static_cast<uint8_t>(p | kFlagT); break;
      // The speed in force at the end counts for every cycle: finished the
      // console's way, and the clocks per cycle read again after.
      case 0x54: to_console(); cpu->speed = 0; break;
      case 0xD4: to_console(); cpu->speed = 1; break;

      case 0x53: {
        for (int i = 0; i < 8; ++i) {
          if (b1 & (1 << i)) cpu->mpr[i] = a;
        }
        if (b1 != 0) cpu->mpr_latch = a;
        fast_pages_build(console, &pages);
        break;
      }
      case 0x43: {
        if (b1 != 0) {
          uint8_t v = 0;
          for (int i = 0; i < 8; ++i) {
            if (b1 & (1 << i)) v |= cpu->mpr[i];
          }
          cpu->mpr_latch = v;
        }
        a = cpu->mpr_latch;
        break;
      }
      case 0x03: case 0x13: case 0x23:
        to_console();
        if (cpu->port_store) cpu->port_store(cpu->ctx, op == 0x03 ? 0 : op == 0x13 ? 2 : 3, b1);
        break;

      // BRK and the block transfers: left whole to interp_step's path.
      case 0x00: case 0x73: case 0xC3: case 0xD3: case 0xE3: case 0xF3:
        pc = at;
        goto held;

      default: break;
    }

    --remaining;
    if (slow) {
      store();
      cpu->insn_cycles += extra;
      cpu_finish_instruction<ConsoleBus>(cpu);
      if (console->frame_done != 0) return max_steps - remaining;
      resume();
      continue;
    }
    cycles += extra;
    if (owed + cycles <= limit) {
      owed += cycles;
      last_cycles = cycles;
      continue;
    }
    // This advance has work to do: made the console's way.
    settle();
    store();
    cpu->insn_cycles = cycles;
    cpu->extra_clocks = 0;
    cpu->clocks_done = 0;
    cpu->irq_pending = 0;
    cpu_finish_instruction<ConsoleBus>(cpu);
    if (console->frame_done != 0) return max_steps - remaining;
    resume();
  }
held:
  // Between instructions: the console gets the quick advances owed, and the
  // bookkeeping the last of them leaves.
  if (owed != 0) {
    settle();
    cpu->insn_cycles = last_cycles;
    cpu->extra_clocks = 0;
    cpu->clocks_done = static_cast<int32_t>(static_cast<uint32_t>(last_cycles) * clk);
    cpu->irq_pending = (p & kFlagI) || !stop_xor ? 0 : static_cast<uint8_t>(cpu->irq_request & ~cpu->irq_disable);
  }
  store();
  return max_steps - remaining;
}

#undef QR_INLINE
