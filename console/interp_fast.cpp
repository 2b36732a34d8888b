#include "console/interp_fast.h"

#include "console/bus.h"
#include "console/bus_inline.h"
#include "console/console.h"
#include "console/console_step.h"
#include "console/cpu.h"

// Everything below is forced inline into the one loop, and its state is one
// local record passed by reference: the compiler then keeps the registers and
// counts in host registers instead of memory.
#define QR_INLINE [[gnu::always_inline]] inline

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

QR_INLINE void fast_pages_build(Console* console, FastPages* pages) {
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

// The fast run's state. The registers are held here; the console's copy is
// brought up to date before anything outside plain memory can look at it.
struct FastRun {
  Console* console;
  CpuState* cpu;
  const FastPages* pages;
  // Held as full words, each 0-255 (PC 0-$FFFF): byte fields next to each
  // other get packed into one host register and unpacked at every use.
  uint32_t a, x, y, s, p;
  uint32_t pc;
  // What stays fixed between two of the console's own advances: master
  // clocks per cycle; the flags that stop the run (T, and I clear while an
  // interrupt line is up); whether the timer counts; and the most cycles the
  // hardware can take in quick advances (each only adds to counts) before the
  // next advance that has work to do, -1 when that is the next one.
  uint32_t clk;
  uint8_t stop_xor, stop_mask;
  bool timer;
  int32_t limit;
  // The cycles of the quick advances made here and not yet handed to the
  // console, and the last one's instruction, for the bookkeeping it leaves.
  int32_t owed;
  int32_t last_cycles;
  // The instruction under way: its bytes, and its cycles so far. Once it
  // has reached the console, which then finishes it, the cycles are counted
  // from kSlowBias up: the console has the base cycles, and what is above
  // the bias is added at the end as the instruction's extra cycles.
  const uint8_t* code;
  int32_t cycles;
};

// Far above any instruction's cycles, so that a slow instruction never
// passes the quick-advance test.
constexpr int32_t kSlowBias = 1 << 24;

QR_INLINE void fast_store(FastRun& r) {
  CpuState* cpu = r.cpu;
  cpu->a = static_cast<uint8_t>(r.a);
  cpu->x = static_cast<uint8_t>(r.x);
  cpu->y = static_cast<uint8_t>(r.y);
  cpu->s = static_cast<uint8_t>(r.s);
  cpu->p = static_cast<uint8_t>(r.p);
  cpu->pc = static_cast<uint16_t>(r.pc);
}

// The quick advances owed, made at once: an advance in one piece equals any
// split of it while each part only adds to counts.
QR_INLINE void fast_settle(FastRun& r) {
  if (r.owed == 0) return;
  Console* console = r.console;
  const uint32_t clocks = static_cast<uint32_t>(r.owed) * r.clk;
  console->master_clock += clocks;
  if (r.timer) console->timer_prescaler -= static_cast<int32_t>(clocks);
  console->video_pending_clocks += clocks;
  console->sound_pending_clocks += clocks;
  r.cpu->cycles += static_cast<uint64_t>(r.owed);
  r.owed = 0;
}

// The registers, read back from the console.
QR_INLINE void fast_fetch_registers(FastRun& r) {
  const CpuState* cpu = r.cpu;
  r.a = cpu->a;
  r.x = cpu->x;
  r.y = cpu->y;
  r.s = cpu->s;
  r.p = cpu->p;
  r.pc = cpu->pc;
}

// After the console has moved by itself: everything held here but the
// registers read again (they are read back only when the console changed
// them). False when the next instruction is left to interp_step's path: T
// set, or an interrupt taken after it. Only the console and the instructions
// that finish the console's way (SET, CLI, PLP, RTI among them) change what
// this looks at.
QR_INLINE bool fast_resume(FastRun& r) {
  Console* console = r.console;
  CpuState* cpu = r.cpu;
  r.clk = kSpeedClocks[cpu->speed & 1];
  const bool lines = (cpu->irq_request & ~cpu->irq_disable) != 0;
  r.stop_xor = lines ? kFlagI : 0;
  r.stop_mask = static_cast<uint8_t>(kFlagT | r.stop_xor);
  r.timer = console->timer_running == 1;
  const bool go = ((r.p ^ r.stop_xor) & r.stop_mask) == 0;
  // clk * cycles below the room of quick advances.
  const uint32_t room = console_quick_room(console);
  r.limit = room == 0 ? -1 : static_cast<int32_t>(r.clk == 3 ? (room - 1) / 3 : (room - 1) / 12);
  return go;
}

// The first access outside plain memory: the console is brought to the start
// of this instruction, as interp_step's begin leaves it (no extra cycle is
// ever counted before such an access), and the instruction is finished the
// console's way.
QR_INLINE void fast_to_console(FastRun& r) {
  if (r.cycles < kSlowBias) {
    fast_settle(r);
    CpuState* cpu = r.cpu;
    cpu->insn_cycles = r.cycles;
    cpu->extra_clocks = 0;
    cpu->clocks_done = 0;
    // An instruction starts here only when no interrupt is pending.
    cpu->irq_pending = 0;
    r.cycles = kSlowBias;
  }
  fast_store(r);
}

QR_INLINE uint8_t fast_read(FastRun& r, uint16_t address) {
  const uint8_t* page = r.pages->read[address >> 13];
  if (page) [[likely]] return page[address & 0x1FFF];
  fast_to_console(r);
  return bus_read(r.console, cpu_phys_addr(r.cpu, address));
}

QR_INLINE void fast_write(FastRun& r, uint16_t address, uint8_t value) {
  const int slot = address >> 13;
  const uint32_t offset = address & 0x1FFFu;
  uint8_t* page = r.pages->write[slot];
  if (page) [[likely]] {
    page[offset] = value;
    r.pages->counts[slot][offset >> 8] += 1;
    return;
  }
  fast_to_console(r);
  bus_write(r.console, cpu_phys_addr(r.cpu, address), value);
}

QR_INLINE void fast_push(FastRun& r, uint8_t value) {
  fast_write(r, static_cast<uint16_t>(kStackPage + r.s), value);
  r.s = static_cast<uint8_t>(r.s - 1);
}

QR_INLINE uint8_t fast_pull(FastRun& r) {
  r.s = static_cast<uint8_t>(r.s + 1);
  return fast_read(r, static_cast<uint16_t>(kStackPage + r.s));
}

// The pointer's high byte wraps inside the zero page.
QR_INLINE uint16_t fast_pointer(FastRun& r, uint8_t zp) {
  const uint8_t lo = fast_read(r, static_cast<uint16_t>(kZeroPage + zp));
  const uint8_t hi = fast_read(r, static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(zp + 1)));
  return static_cast<uint16_t>(hi << 8 | lo);
}

// Effective addresses of the addressing modes (logical, through the MPRs).
QR_INLINE uint16_t ea_abs(const FastRun& r) { return static_cast<uint16_t>(r.code[2] << 8 | r.code[1]); }
QR_INLINE uint16_t ea_zp(const FastRun& r) { return static_cast<uint16_t>(kZeroPage + r.code[1]); }
QR_INLINE uint16_t ea_zpx(const FastRun& r) { return static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(r.code[1] + r.x)); }
QR_INLINE uint16_t ea_zpy(const FastRun& r) { return static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(r.code[1] + r.y)); }
QR_INLINE uint16_t ea_absx(const FastRun& r) { return static_cast<uint16_t>(ea_abs(r) + r.x); }
QR_INLINE uint16_t ea_absy(const FastRun& r) { return static_cast<uint16_t>(ea_abs(r) + r.y); }
// TST's operand bytes are shifted by one: the immediate comes first.
QR_INLINE uint16_t ea_tst(const FastRun& r) { return static_cast<uint16_t>(r.code[3] << 8 | r.code[2]); }

// The ALU on the held registers: console/cpu.h's own helpers. T is never set
// here, so ORA, AND, EOR and ADC work on A.
QR_INLINE void fast_nz(FastRun& r, uint8_t value) { cpu_set_nz(&r, value); }

QR_INLINE void fast_nvz(FastRun& r, uint8_t m, uint8_t z_source) { cpu_set_nvz(&r, m, z_source); }

QR_INLINE void fast_load(FastRun& r, uint32_t& reg, uint8_t value) {
  reg = value;
  cpu_set_nz(&r, value);
}

QR_INLINE void fast_compare(FastRun& r, uint8_t reg, uint8_t operand) { cpu_compare(&r, reg, operand); }

// ORA, AND, EOR, ADC (kind 0-3).
QR_INLINE void fast_alu(FastRun& r, int kind, uint8_t operand) {
  uint8_t result;
  switch (kind) {
    case 0: result = static_cast<uint8_t>(r.a | operand); cpu_set_nz(&r, result); break;
    case 1: result = static_cast<uint8_t>(r.a & operand); cpu_set_nz(&r, result); break;
    case 2: result = static_cast<uint8_t>(r.a ^ operand); cpu_set_nz(&r, result); break;
    default: result = cpu_adc_value(&r, static_cast<uint8_t>(r.a), operand, &r.cycles); break;
  }
  r.a = result;
}

QR_INLINE void fast_sbc(FastRun& r, uint8_t operand) { cpu_sbc(&r, operand, &r.cycles); }

// ASL, LSR, ROL, ROR, INC, DEC (kind 0-5).
QR_INLINE uint8_t fast_shift(FastRun& r, int kind, uint8_t value) { return cpu_shift_op(&r, kind, value); }

// Read, shift and write back one byte at one address.
QR_INLINE void fast_rmw(FastRun& r, int kind, uint16_t address) {
  const uint8_t value = fast_read(r, address);
  fast_write(r, address, fast_shift(r, kind, value));
}

QR_INLINE void fast_branch(FastRun& r, bool taken, uint8_t displacement) {
  if (taken) {
    r.pc = static_cast<uint16_t>(r.pc + static_cast<int8_t>(displacement));
    r.cycles += 2;
  }
}

}  // namespace

int64_t interp_run_fast(Console* console, int64_t max_steps) {
  FastPages pages;
  fast_pages_build(console, &pages);
  FastRun r{};
  r.console = console;
  r.cpu = &console->cpu;
  r.pages = &pages;
  int64_t remaining = max_steps;

  fast_fetch_registers(r);
  if (!fast_resume(r)) goto held;
  while (remaining > 0) {
    // Left to interp_step's path: a synthetic BIOS routine's address, code
    // outside plain memory or too near its page's end to read seven bytes.
    const uint8_t* const page = pages.code[r.pc >> 13];
    const uint32_t offset = r.pc & 0x1FFFu;
    if (!page || offset > 0x2000 - 7) break;
    r.code = page + offset;
    const uint8_t op = r.code[0];
    r.cycles = kCycleTable[op];
    r.pc = static_cast<uint16_t>(r.pc + kInstructionLength[op]);

    switch (op) {
#define QR_ALU_GROUP(base, kind)                         \
  case base + 0x01: fast_alu(r, kind, fast_read(r, fast_pointer(r, static_cast<uint8_t>(r.code[1] + r.x)))); break; \
  case base + 0x05: fast_alu(r, kind, fast_read(r, ea_zp(r))); break;            \
  case base + 0x09: fast_alu(r, kind, r.code[1]); break;                \
  case base + 0x0D: fast_alu(r, kind, fast_read(r, ea_abs(r))); break;           \
  case base + 0x11: fast_alu(r, kind, fast_read(r, static_cast<uint16_t>(fast_pointer(r, r.code[1]) + r.y))); break; \
  case base + 0x12: fast_alu(r, kind, fast_read(r, fast_pointer(r, r.code[1]))); break;   \
  case base + 0x15: fast_alu(r, kind, fast_read(r, ea_zpx(r))); break;           \
  case base + 0x19: fast_alu(r, kind, fast_read(r, ea_absy(r))); break;          \
  case base + 0x1D: fast_alu(r, kind, fast_read(r, ea_absx(r))); break;
      QR_ALU_GROUP(0x00, 0)
      QR_ALU_GROUP(0x20, 1)
      QR_ALU_GROUP(0x40, 2)
      QR_ALU_GROUP(0x60, 3)
#undef QR_ALU_GROUP

      case 0xE1: fast_sbc(r, fast_read(r, fast_pointer(r, static_cast<uint8_t>(r.code[1] + r.x)))); break;
      case 0xE5: fast_sbc(r, fast_read(r, ea_zp(r))); break;
      case 0xE9: fast_sbc(r, r.code[1]); break;
      case 0xED: fast_sbc(r, fast_read(r, ea_abs(r))); break;
      case 0xF1: fast_sbc(r, fast_read(r, static_cast<uint16_t>(fast_pointer(r, r.code[1]) + r.y))); break;
      case 0xF2: fast_sbc(r, fast_read(r, fast_pointer(r, r.code[1]))); break;
      case 0xF5: fast_sbc(r, fast_read(r, ea_zpx(r))); break;
      case 0xF9: fast_sbc(r, fast_read(r, ea_absy(r))); break;
      case 0xFD: fast_sbc(r, fast_read(r, ea_absx(r))); break;

      case 0xC1: fast_compare(r, r.a, fast_read(r, fast_pointer(r, static_cast<uint8_t>(r.code[1] + r.x)))); break;
      case 0xC5: fast_compare(r, r.a, fast_read(r, ea_zp(r))); break;
      case 0xC9: fast_compare(r, r.a, r.code[1]); break;
      case 0xCD: fast_compare(r, r.a, fast_read(r, ea_abs(r))); break;
      case 0xD1: fast_compare(r, r.a, fast_read(r, static_cast<uint16_t>(fast_pointer(r, r.code[1]) + r.y))); break;
      case 0xD2: fast_compare(r, r.a, fast_read(r, fast_pointer(r, r.code[1]))); break;
      case 0xD5: fast_compare(r, r.a, fast_read(r, ea_zpx(r))); break;
      case 0xD9: fast_compare(r, r.a, fast_read(r, ea_absy(r))); break;
      case 0xDD: fast_compare(r, r.a, fast_read(r, ea_absx(r))); break;
      case 0xE0: fast_compare(r, r.x, r.code[1]); break;
      case 0xE4: fast_compare(r, r.x, fast_read(r, ea_zp(r))); break;
      case 0xEC: fast_compare(r, r.x, fast_read(r, ea_abs(r))); break;
      case 0xC0: fast_compare(r, r.y, r.code[1]); break;
      case 0xC4: fast_compare(r, r.y, fast_read(r, ea_zp(r))); break;
      case 0xCC: fast_compare(r, r.y, fast_read(r, ea_abs(r))); break;

      case 0xA1: fast_load(r, r.a, fast_read(r, fast_pointer(r, static_cast<uint8_t>(r.code[1] + r.x)))); break;
      case 0xA5: fast_load(r, r.a, fast_read(r, ea_zp(r))); break;
      case 0xA9: fast_load(r, r.a, r.code[1]); break;
      case 0xAD: fast_load(r, r.a, fast_read(r, ea_abs(r))); break;
      case 0xB1: fast_load(r, r.a, fast_read(r, static_cast<uint16_t>(fast_pointer(r, r.code[1]) + r.y))); break;
      case 0xB2: fast_load(r, r.a, fast_read(r, fast_pointer(r, r.code[1]))); break;
      case 0xB5: fast_load(r, r.a, fast_read(r, ea_zpx(r))); break;
      case 0xB9: fast_load(r, r.a, fast_read(r, ea_absy(r))); break;
      case 0xBD: fast_load(r, r.a, fast_read(r, ea_absx(r))); break;
      case 0xA2: fast_load(r, r.x, r.code[1]); break;
      case 0xA6: fast_load(r, r.x, fast_read(r, ea_zp(r))); break;
      case 0xAE: fast_load(r, r.x, fast_read(r, ea_abs(r))); break;
      case 0xB6: fast_load(r, r.x, fast_read(r, ea_zpy(r))); break;
      case 0xBE: fast_load(r, r.x, fast_read(r, ea_absy(r))); break;
      case 0xA0: fast_load(r, r.y, r.code[1]); break;
      case 0xA4: fast_load(r, r.y, fast_read(r, ea_zp(r))); break;
      case 0xAC: fast_load(r, r.y, fast_read(r, ea_abs(r))); break;
      case 0xB4: fast_load(r, r.y, fast_read(r, ea_zpx(r))); break;
      case 0xBC: fast_load(r, r.y, fast_read(r, ea_absx(r))); break;

      case 0x81: fast_write(r, fast_pointer(r, static_cast<uint8_t>(r.code[1] + r.x)), r.a); break;
      case 0x85: fast_write(r, ea_zp(r), r.a); break;
      case 0x8D: fast_write(r, ea_abs(r), r.a); break;
      case 0x91: fast_write(r, static_cast<uint16_t>(fast_pointer(r, r.code[1]) + r.y), r.a); break;
      case 0x92: fast_write(r, fast_pointer(r, r.code[1]), r.a); break;
      case 0x95: fast_write(r, ea_zpx(r), r.a); break;
      case 0x99: fast_write(r, ea_absy(r), r.a); break;
      case 0x9D: fast_write(r, ea_absx(r), r.a); break;
      case 0x86: fast_write(r, ea_zp(r), r.x); break;
      case 0x8E: fast_write(r, ea_abs(r), r.x); break;
      case 0x96: fast_write(r, ea_zpy(r), r.x); break;
      case 0x84: fast_write(r, ea_zp(r), r.y); break;
      case 0x8C: fast_write(r, ea_abs(r), r.y); break;
      case 0x94: fast_write(r, ea_zpx(r), r.y); break;
      case 0x64: fast_write(r, ea_zp(r), 0); break;
      case 0x74: fast_write(r, ea_zpx(r), 0); break;
      case 0x9C: fast_write(r, ea_abs(r), 0); break;
      case 0x9E: fast_write(r, ea_absx(r), 0); break;

      case 0x06: fast_rmw(r, 0, ea_zp(r)); break;
      case 0x16: fast_rmw(r, 0, ea_zpx(r)); break;
      case 0x0E: fast_rmw(r, 0, ea_abs(r)); break;
      case 0x1E: fast_rmw(r, 0, ea_absx(r)); break;
      case 0x46: fast_rmw(r, 1, ea_zp(r)); break;
      case 0x56: fast_rmw(r, 1, ea_zpx(r)); break;
      case 0x4E: fast_rmw(r, 1, ea_abs(r)); break;
      case 0x5E: fast_rmw(r, 1, ea_absx(r)); break;
      case 0x26: fast_rmw(r, 2, ea_zp(r)); break;
      case 0x36: fast_rmw(r, 2, ea_zpx(r)); break;
      case 0x2E: fast_rmw(r, 2, ea_abs(r)); break;
      case 0x3E: fast_rmw(r, 2, ea_absx(r)); break;
      case 0x66: fast_rmw(r, 3, ea_zp(r)); break;
      case 0x76: fast_rmw(r, 3, ea_zpx(r)); break;
      case 0x6E: fast_rmw(r, 3, ea_abs(r)); break;
      case 0x7E: fast_rmw(r, 3, ea_absx(r)); break;
      case 0xE6: fast_rmw(r, 4, ea_zp(r)); break;
      case 0xF6: fast_rmw(r, 4, ea_zpx(r)); break;
      case 0xEE: fast_rmw(r, 4, ea_abs(r)); break;
      case 0xFE: fast_rmw(r, 4, ea_absx(r)); break;
      case 0xC6: fast_rmw(r, 5, ea_zp(r)); break;
      case 0xD6: fast_rmw(r, 5, ea_zpx(r)); break;
      case 0xCE: fast_rmw(r, 5, ea_abs(r)); break;
      case 0xDE: fast_rmw(r, 5, ea_absx(r)); break;
      case 0x0A: r.a = fast_shift(r, 0, r.a); break;
      case 0x4A: r.a = fast_shift(r, 1, r.a); break;
      case 0x2A: r.a = fast_shift(r, 2, r.a); break;
      case 0x6A: r.a = fast_shift(r, 3, r.a); break;
      case 0x1A: r.a = fast_shift(r, 4, r.a); break;
      case 0x3A: r.a = fast_shift(r, 5, r.a); break;
      case 0xE8: fast_load(r, r.x, static_cast<uint8_t>(r.x + 1)); break;
      case 0xC8: fast_load(r, r.y, static_cast<uint8_t>(r.y + 1)); break;
      case 0xCA: fast_load(r, r.x, static_cast<uint8_t>(r.x - 1)); break;
      case 0x88: fast_load(r, r.y, static_cast<uint8_t>(r.y - 1)); break;

      case 0xAA: fast_load(r, r.x, r.a); break;
      case 0xA8: fast_load(r, r.y, r.a); break;
      case 0x8A: fast_load(r, r.a, r.x); break;
      case 0x98: fast_load(r, r.a, r.y); break;
      case 0xBA: fast_load(r, r.x, r.s); break;
      case 0x9A: r.s = r.x; break;
      case 0x02: { const uint8_t v = r.x; r.x = r.y; r.y = v; break; }
      case 0x22: { const uint8_t v = r.a; r.a = r.x; r.x = v; break; }
      case 0x42: { const uint8_t v = r.a; r.a = r.y; r.y = v; break; }
      case 0x62: r.a = 0; break;
      case 0x82: r.x = 0; break;
      case 0xC2: r.y = 0; break;

      case 0x24: { const uint8_t m = fast_read(r, ea_zp(r)); fast_nvz(r, m, static_cast<uint8_t>(r.a & m)); break; }
      case 0x2C: { const uint8_t m = fast_read(r, ea_abs(r)); fast_nvz(r, m, static_cast<uint8_t>(r.a & m)); break; }
      case 0x34: { const uint8_t m = fast_read(r, ea_zpx(r)); fast_nvz(r, m, static_cast<uint8_t>(r.a & m)); break; }
      case 0x3C: { const uint8_t m = fast_read(r, ea_absx(r)); fast_nvz(r, m, static_cast<uint8_t>(r.a & m)); break; }
      case 0x89: fast_nvz(r, r.code[1], static_cast<uint8_t>(r.a & r.code[1])); break;
      // TST. Here and below, every operand byte is read before the
      // instruction's own accesses, as interp_step fetches them: an access
      // may change the bytes (a push onto code in the stack page).
      case 0x83: case 0x93: case 0xA3: case 0xB3: {
        const uint8_t imm = r.code[1];
        uint16_t address = op & 0x10 ? ea_tst(r) : static_cast<uint16_t>(kZeroPage + r.code[2]);
        if (op & 0x20) address = op & 0x10 ? static_cast<uint16_t>(address + r.x)
                                           : static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(r.code[2] + r.x));
        const uint8_t m = fast_read(r, address);
        fast_nvz(r, m, static_cast<uint8_t>(imm & m));
        break;
      }
      // TSB and TRB: Z from the new value, N and V from the old one.
      case 0x04: case 0x0C: case 0x14: case 0x1C: {
        const uint16_t address = op & 0x08 ? ea_abs(r) : ea_zp(r);
        const uint8_t m = fast_read(r, address);
        const uint8_t v = op & 0x10 ? static_cast<uint8_t>(~r.a & m) : static_cast<uint8_t>(r.a | m);
        fast_nvz(r, m, v);
        fast_write(r, address, v);
        break;
      }

      // RMBn, SMBn, BBRn, BBSn: the bit number is the high nibble's low three bits.
      case 0x07: case 0x17: case 0x27: case 0x37: case 0x47: case 0x57: case 0x67: case 0x77:
      case 0x87: case 0x97: case 0xA7: case 0xB7: case 0xC7: case 0xD7: case 0xE7: case 0xF7: {
        const uint8_t mask = static_cast<uint8_t>(1u << ((op >> 4) & 7));
        const uint16_t address = ea_zp(r);
        const uint8_t m = fast_read(r, address);
        fast_write(r, address, op & 0x80 ? static_cast<uint8_t>(m | mask) : static_cast<uint8_t>(m & ~mask));
        break;
      }
      case 0x0F: case 0x1F: case 0x2F: case 0x3F: case 0x4F: case 0x5F: case 0x6F: case 0x7F:
      case 0x8F: case 0x9F: case 0xAF: case 0xBF: case 0xCF: case 0xDF: case 0xEF: case 0xFF: {
        const int8_t displacement = static_cast<int8_t>(r.code[2]);
        const uint8_t m = fast_read(r, ea_zp(r));
        if (((m >> ((op >> 4) & 7)) & 1) == (op >> 7)) {
          r.pc = static_cast<uint16_t>(r.pc + displacement);
          r.cycles += 2;
        }
        break;
      }

      case 0x10: fast_branch(r, !(r.p & kFlagN), r.code[1]); break;
      case 0x30: fast_branch(r, r.p & kFlagN, r.code[1]); break;
      case 0x50: fast_branch(r, !(r.p & kFlagV), r.code[1]); break;
      case 0x70: fast_branch(r, r.p & kFlagV, r.code[1]); break;
      case 0x90: fast_branch(r, !(r.p & kFlagC), r.code[1]); break;
      case 0xB0: fast_branch(r, r.p & kFlagC, r.code[1]); break;
      case 0xD0: fast_branch(r, !(r.p & kFlagZ), r.code[1]); break;
      case 0xF0: fast_branch(r, r.p & kFlagZ, r.code[1]); break;
      case 0x80: fast_branch(r, true, r.code[1]); break;

      case 0x4C: r.pc = ea_abs(r); break;
      case 0x6C: {
        const uint16_t address = ea_abs(r);
        const uint8_t lo = fast_read(r, address);
        const uint8_t hi = fast_read(r, static_cast<uint16_t>(address + 1));
        r.pc = static_cast<uint16_t>(hi << 8 | lo);
        break;
      }
      case 0x7C: {
        const uint16_t address = ea_absx(r);
        const uint8_t lo = fast_read(r, address);
        const uint8_t hi = fast_read(r, static_cast<uint16_t>(address + 1));
        r.pc = static_cast<uint16_t>(hi << 8 | lo);
        break;
      }
      case 0x20:
      case 0x44: {
        const uint16_t ret = static_cast<uint16_t>(r.pc - 1);
        const uint16_t target = op == 0x20 ? ea_abs(r) : static_cast<uint16_t>(r.pc + static_cast<int8_t>(r.code[1]));
        fast_push(r, static_cast<uint8_t>(ret >> 8));
        fast_push(r, static_cast<uint8_t>(ret));
        r.pc = target;
        break;
      }
      case 0x60: {
        const uint8_t lo = fast_pull(r);
        const uint8_t hi = fast_pull(r);
        r.pc = static_cast<uint16_t>((hi << 8 | lo) + 1);
        break;
      }
      case 0x40: {
        r.p = static_cast<uint8_t>(fast_pull(r) & ~kFlagB);
        const uint8_t lo = fast_pull(r);
        const uint8_t hi = fast_pull(r);
        r.pc = static_cast<uint16_t>(hi << 8 | lo);
        fast_to_console(r);
        break;
      }

      case 0x48: fast_push(r, r.a); break;
      case 0xDA: fast_push(r, r.x); break;
      case 0x5A: fast_push(r, r.y); break;
      case 0x08: fast_push(r, static_cast<uint8_t>(r.p | kFlagB)); break;
      case 0x68: fast_load(r, r.a, fast_pull(r)); break;
      case 0xFA: fast_load(r, r.x, fast_pull(r)); break;
      case 0x7A: fast_load(r, r.y, fast_pull(r)); break;
      case 0x28: r.p = static_cast<uint8_t>(fast_pull(r) & ~kFlagB); fast_to_console(r); break;

      case 0x18: r.p = static_cast<uint8_t>(r.p & ~kFlagC); break;
      case 0x38: r.p = static_cast<uint8_t>(r.p | kFlagC); break;
      // CLI and SET (like PLP and RTI) can change what stops the run: they are
      // finished the console's way, and the stop flags are looked at again.
      case 0x58: r.p = static_cast<uint8_t>(r.p & ~kFlagI); fast_to_console(r); break;
      case 0x78: r.p = static_cast<uint8_t>(r.p | kFlagI); break;
      case 0xB8: r.p = static_cast<uint8_t>(r.p & ~kFlagV); break;
      case 0xD8: r.p = static_cast<uint8_t>(r.p & ~kFlagD); break;
      case 0xF8: r.p = static_cast<uint8_t>(r.p | kFlagD); break;
      case 0xF4: r.p = static_cast<uint8_t>(r.p | kFlagT); fast_to_console(r); break;
      // The speed in force at the end counts for every cycle: finished the
      // console's way, and the clocks per cycle read again after.
      case 0x54: fast_to_console(r); r.cpu->speed = 0; break;
      case 0xD4: fast_to_console(r); r.cpu->speed = 1; break;

      case 0x53: {
        for (int i = 0; i < 8; ++i) {
          if (r.code[1] & (1 << i)) r.cpu->mpr[i] = r.a;
        }
        if (r.code[1] != 0) r.cpu->mpr_latch = r.a;
        fast_pages_build(r.console, &pages);
        break;
      }
      case 0x43: {
        if (r.code[1] != 0) {
          uint8_t v = 0;
          for (int i = 0; i < 8; ++i) {
            if (r.code[1] & (1 << i)) v |= r.cpu->mpr[i];
          }
          r.cpu->mpr_latch = v;
        }
        r.a = r.cpu->mpr_latch;
        break;
      }
      case 0x03: case 0x13: case 0x23:
        fast_to_console(r);
        if (r.cpu->port_store) r.cpu->port_store(r.cpu->ctx, op == 0x03 ? 0 : op == 0x13 ? 2 : 3, r.code[1]);
        break;

      // BRK and the block transfers: left whole to interp_step's path.
      case 0x00: case 0x73: case 0xC3: case 0xD3: case 0xE3: case 0xF3:
        r.pc = static_cast<uint16_t>(r.pc - kInstructionLength[op]);
        goto held;

      default: break;
    }

    --remaining;
    {
      const int32_t owed = r.owed + r.cycles;
      if (owed <= r.limit) {
        r.owed = owed;
        r.last_cycles = r.cycles;
        continue;
      }
    }
    if (r.cycles >= kSlowBias) {
      // Reached the console: finished its way.
      fast_store(r);
      r.cpu->insn_cycles += r.cycles - kSlowBias;
    } else {
      // This advance has work to do: made the console's way.
      fast_settle(r);
      fast_store(r);
      r.cpu->insn_cycles = r.cycles;
      r.cpu->extra_clocks = 0;
      r.cpu->clocks_done = 0;
      r.cpu->irq_pending = 0;
    }
    // Only an interrupt taken here changes the registers just stored.
    const int32_t taken = r.cpu->interrupts_taken;
    cpu_finish_instruction<ConsoleBus>(r.cpu);
    if (console->frame_done != 0) return max_steps - remaining;
    if (r.cpu->interrupts_taken != taken) fast_fetch_registers(r);
    if (!fast_resume(r)) break;
  }
held:
  // Between instructions: the console gets the quick advances owed, and the
  // bookkeeping the last of them leaves.
  if (r.owed != 0) {
    CpuState* cpu = r.cpu;
    fast_settle(r);
    cpu->insn_cycles = r.last_cycles;
    cpu->extra_clocks = 0;
    cpu->clocks_done = static_cast<int32_t>(static_cast<uint32_t>(r.last_cycles) * r.clk);
    cpu->irq_pending =
        (r.p & kFlagI) || !r.stop_xor ? 0 : static_cast<uint8_t>(cpu->irq_request & ~cpu->irq_disable);
  }
  fast_store(r);
  return max_steps - remaining;
}

#undef QR_INLINE
