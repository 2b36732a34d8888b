// HuC6280 instruction semantics shared by the interpreter and the compiled
// code. Everything is inline and works only on the CpuState and its
// callbacks: these run for every guest instruction, so no allocation, no
// statics, no state of their own. The number and order of bus accesses each
// operation makes is part of its behaviour (I/O registers react to reads,
// RAM writes bump page counters), so no helper here reads or writes more than
// its instruction does.
#pragma once
#include <cstdint>

#include "console/cpu_state.h"
#include "console/cpu_tables.h"

constexpr uint16_t kZeroPage = 0x2000;
constexpr uint16_t kStackPage = 0x2100;

// ---------------------------------------------------------------------------
// Addressing and bus access

// How the operations reach memory and the hardware: through the CpuState's
// callbacks, which serve any host. The console's interpreter passes its own
// policy (console/bus_inline.h) with the same three operations, which reaches
// RAM and ROM pages without a call; both make the same accesses in the same
// order.
struct CpuCallbacks {
  static uint8_t read(CpuState* cpu, uint32_t phys) { return cpu->read(cpu->ctx, phys); }
  static void write(CpuState* cpu, uint32_t phys, uint8_t value) { cpu->write(cpu->ctx, phys, value); }
  // False when the host takes no hardware time (no advance callback).
  static bool advance(CpuState* cpu, int32_t master_clocks) {
    if (!cpu->advance) return false;
    cpu->advance(cpu->ctx, master_clocks);
    return true;
  }
  // Instruction bytes to read directly: none, every byte goes through read.
  static const uint8_t* code_at(CpuState*, uint16_t) { return nullptr; }
};

inline uint32_t cpu_phys_addr(const CpuState* cpu, uint16_t logical) {
  return static_cast<uint32_t>(cpu->mpr[logical >> 13]) << 13 | (logical & 0x1FFFu);
}

template <class Bus = CpuCallbacks>
inline uint8_t cpu_read(CpuState* cpu, uint16_t logical) {
  return Bus::read(cpu, cpu_phys_addr(cpu, logical));
}

template <class Bus = CpuCallbacks>
inline void cpu_write(CpuState* cpu, uint16_t logical, uint8_t value) {
  Bus::write(cpu, cpu_phys_addr(cpu, logical), value);
}

template <class Bus = CpuCallbacks>
inline void cpu_push(CpuState* cpu, uint8_t value) {
  cpu_write<Bus>(cpu, static_cast<uint16_t>(kStackPage + cpu->s), value);
  cpu->s = static_cast<uint8_t>(cpu->s - 1);
}

template <class Bus = CpuCallbacks>
inline uint8_t cpu_pull(CpuState* cpu) {
  cpu->s = static_cast<uint8_t>(cpu->s + 1);
  return cpu_read<Bus>(cpu, static_cast<uint16_t>(kStackPage + cpu->s));
}

// Takes any record with CpuState's register fields, like the ALU helpers.
template <class Regs>
[[gnu::always_inline]] inline void cpu_set_nz(Regs* cpu, uint8_t value) {
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagZ)) | (value & kFlagN) | (value == 0 ? kFlagZ : 0));
}

// The pointer's high byte wraps inside the zero page: ($FF) takes its high
// byte from offset $00.
template <class Bus = CpuCallbacks>
inline uint16_t cpu_read_zp_pointer(CpuState* cpu, uint8_t zp) {
  uint8_t lo = cpu_read<Bus>(cpu, static_cast<uint16_t>(kZeroPage + zp));
  uint8_t hi = cpu_read<Bus>(cpu, static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(zp + 1)));
  return static_cast<uint16_t>(hi << 8 | lo);
}

inline uint16_t cpu_add_x(const CpuState* cpu, uint16_t address) {
  return static_cast<uint16_t>(address + cpu->x);
}

// ---------------------------------------------------------------------------
// Interrupt lines and hardware time

// The interrupts the CPU would take now: the requested lines not disabled in
// the controller, and none while I is set.
inline void cpu_update_pending(CpuState* cpu) {
  cpu->irq_pending = (cpu->p & kFlagI) ? 0 : static_cast<uint8_t>(cpu->irq_request & ~cpu->irq_disable);
}

// Hands the hardware `clocks` master clocks of the current instruction at
// once, ahead of the end-of-instruction catch-up, so that interrupts and video
// land where the instruction's own timing puts them; then the lines are
// sampled again.
inline void cpu_advance_now(CpuState* cpu, int32_t clocks) {
  if (clocks > 0 && cpu->advance) {
    cpu->advance(cpu->ctx, clocks);
    cpu->clocks_done += clocks;
  }
  cpu_update_pending(cpu);
}

// Counts `cycles` more for the current instruction and hands them to the
// hardware at once, at the speed in force now.
inline void cpu_charge_now(CpuState* cpu, int32_t cycles) {
  cpu->insn_cycles += cycles;
  cpu_advance_now(cpu, cycles * static_cast<int32_t>(kSpeedClocks[cpu->speed & 1]));
}

// Hands the hardware the master clocks of the instruction so far that it has
// not yet seen. The speed in force now applies to every cycle counted, and
// the hardware is never moved backwards.
template <class Bus = CpuCallbacks>
inline void cpu_catch_up(CpuState* cpu) {
  uint32_t target = kSpeedClocks[cpu->speed & 1] * static_cast<uint32_t>(cpu->insn_cycles) +
                    static_cast<uint32_t>(cpu->extra_clocks);
  uint32_t done = static_cast<uint32_t>(cpu->clocks_done);
  if (target > done) {
    uint32_t step = target - done;
    if (!Bus::advance(cpu, static_cast<int32_t>(step))) return;
    cpu->clocks_done = static_cast<int32_t>(done + step);
    cpu_update_pending(cpu);
  }
}

// Enters the highest-priority interrupt that may be taken. The timer needs its
// request bit still set: a write to $1403 during the instruction clears the
// request without touching irq_pending, and then IRQ1 or IRQ2 goes first.
template <class Bus = CpuCallbacks>
inline int cpu_take_irq(CpuState* cpu) {
  uint16_t vector;
  if (cpu->irq_pending & cpu->irq_request & kIrqTimer) {
    vector = 0xFFFA;
  } else if (cpu->irq_pending & kIrq1) {
    vector = 0xFFF8;
  } else if (cpu->irq_pending & kIrq2) {
    vector = 0xFFF6;
  } else {
    return 0;
  }
  cpu->interrupts_taken += 1;
  cpu->pc_before_interrupt = cpu->pc;
  cpu_push<Bus>(cpu, static_cast<uint8_t>(cpu->pc >> 8));
  cpu_push<Bus>(cpu, static_cast<uint8_t>(cpu->pc));
  cpu_push<Bus>(cpu, static_cast<uint8_t>(cpu->p & ~kFlagB));
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagD | kFlagT)) | kFlagI);
  uint8_t lo = cpu_read<Bus>(cpu, vector);
  uint8_t hi = cpu_read<Bus>(cpu, static_cast<uint16_t>(vector + 1));
  cpu->pc = static_cast<uint16_t>(hi << 8 | lo);
  cpu->insn_cycles += 8;
  return 1;
}

// ---------------------------------------------------------------------------
// Per-instruction accounting

// Start of an instruction: T is remembered and cleared so that it affects
// exactly this one instruction and is never seen set inside it. Returns the
// remembered T (0 or 1). PC is moved by the executor.
inline int cpu_begin_instruction(CpuState* cpu, uint8_t opcode) {
  int t = (cpu->p & kFlagT) ? 1 : 0;
  cpu->p = static_cast<uint8_t>(cpu->p & ~kFlagT);
  cpu->extra_clocks = 0;
  cpu->clocks_done = 0;
  cpu->insn_cycles = kCycleTable[opcode];
  cpu_update_pending(cpu);
  return t;
}

// End of an instruction: the interrupt check uses irq_pending as the
// instruction left it, so an I flag it changed counts from the next one on.
template <class Bus = CpuCallbacks>
inline void cpu_finish_instruction(CpuState* cpu) {
  if (cpu->irq_pending != 0 || (cpu->irq_request & kIrqTimer)) cpu_take_irq<Bus>(cpu);
  cpu_catch_up<Bus>(cpu);
  cpu->cycles += static_cast<uint64_t>(static_cast<int64_t>(cpu->insn_cycles));
}

// ---------------------------------------------------------------------------
// ALU

// The helpers that touch only the registers take any record with CpuState's
// register fields (a, x, y, p), so that the interpreter's fast run can use
// them on registers it holds in locals.

// Binary or decimal ADC of operand into first; sets C, Z, N (and V when
// binary) and returns the result byte.
template <class Regs>
[[gnu::always_inline]] inline uint8_t cpu_adc_value(Regs* cpu, uint8_t first, uint8_t operand, int32_t* extra) {
  int c = cpu->p & kFlagC;
  int r;
  uint8_t p = cpu->p;
  if (p & kFlagD) {
    int lo = (operand & 0x0F) + (first & 0x0F) + c;
    if (lo > 9) lo += 6;
    r = (lo > 15 ? 0x10 : 0) + (lo & 0x0F) + (operand & 0xF0) + (first & 0xF0);
    if (r > 0x9F) r += 0x60;
    *extra += 1;
  } else {
    r = first + operand + c;
    p = static_cast<uint8_t>((p & ~kFlagV) | ((~(first ^ operand) & (r ^ first)) & 0x80 ? kFlagV : 0));
  }
  p = static_cast<uint8_t>((p & ~kFlagC) | (r > 0xFF ? kFlagC : 0));
  cpu->p = p;
  uint8_t result = static_cast<uint8_t>(r);
  cpu_set_nz(cpu, result);
  return result;
}

// ORA, AND, EOR, ADC (kind 0-3). With t the first operand is the zero-page
// byte at X, read after the instruction's own operand, and the result goes
// back there; A is left alone and the instruction costs 3 more cycles.
template <class Bus = CpuCallbacks>
[[gnu::always_inline]] inline void cpu_alu_tmode(CpuState* cpu, int kind, uint8_t operand, int t, int32_t* extra) {
  uint16_t zx = static_cast<uint16_t>(kZeroPage + cpu->x);
  uint8_t first = t ? cpu_read<Bus>(cpu, zx) : cpu->a;
  uint8_t r;
  switch (kind) {
    case 0: r = first | operand; cpu_set_nz(cpu, r); break;
    case 1: r = first & operand; cpu_set_nz(cpu, r); break;
    case 2: r = first ^ operand; cpu_set_nz(cpu, r); break;
    default: r = cpu_adc_value(cpu, first, operand, extra); break;
  }
  if (t) {
    cpu_write<Bus>(cpu, zx, r);
    *extra += 3;
  } else {
    cpu->a = r;
  }
}

template <class Regs>
[[gnu::always_inline]] inline void cpu_sbc(Regs* cpu, uint8_t operand, int32_t* extra) {
  int a = cpu->a;
  int m = operand ^ 0xFF;
  int c = cpu->p & kFlagC;
  int r;
  uint8_t p = cpu->p;
  if (p & kFlagD) {
    int lo = (a & 0x0F) + c + (m & 0x0F);
    if (lo <= 15) lo -= 6;
    // A negative lo counts as no carry into the high digit; its low four
    // bits are taken as they stand in two's complement.
    r = (lo > 15 ? 0x10 : 0) + (lo & 0x0F) + (a & 0xF0) + (m & 0xF0);
    if (r <= 0xFF) r -= 0x60;
    *extra += 1;
  } else {
    r = a + m + c;
    p = static_cast<uint8_t>((p & ~kFlagV) | ((~(a ^ m) & (r ^ a)) & 0x80 ? kFlagV : 0));
  }
  p = static_cast<uint8_t>((p & ~kFlagC) | (r > 0xFF ? kFlagC : 0));
  cpu->p = p;
  cpu->a = static_cast<uint8_t>(r);
  cpu_set_nz(cpu, cpu->a);
}

template <class Regs>
[[gnu::always_inline]] inline void cpu_compare(Regs* cpu, uint8_t reg, uint8_t operand) {
  uint8_t diff = static_cast<uint8_t>(reg - operand);
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagC | kFlagZ | kFlagN)) | (reg >= operand ? kFlagC : 0) |
                                (reg == operand ? kFlagZ : 0) | (diff & kFlagN));
}

// N and V from bits 7 and 6 of m, Z from z_source == 0 (BIT, TST, TSB, TRB).
template <class Regs>
[[gnu::always_inline]] inline void cpu_set_nvz(Regs* cpu, uint8_t m, uint8_t z_source) {
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagV | kFlagZ)) | (m & (kFlagN | kFlagV)) |
                                (z_source == 0 ? kFlagZ : 0));
}

inline void cpu_bit(CpuState* cpu, uint8_t m) { cpu_set_nvz(cpu, m, static_cast<uint8_t>(cpu->a & m)); }

inline void cpu_tst(CpuState* cpu, uint8_t imm, uint8_t m) { cpu_set_nvz(cpu, m, static_cast<uint8_t>(imm & m)); }

// Z comes from the new memory value, N and V from the byte before the change.
template <class Bus = CpuCallbacks>
inline void cpu_tsb_trb(CpuState* cpu, uint16_t address, int set) {
  uint32_t phys = cpu_phys_addr(cpu, address);
  uint8_t m = Bus::read(cpu, phys);
  uint8_t r = set ? static_cast<uint8_t>(cpu->a | m) : static_cast<uint8_t>(~cpu->a & m);
  cpu_set_nvz(cpu, m, r);
  Bus::write(cpu, phys, r);
}

// ASL, LSR, ROL, ROR, INC, DEC (kind 0-5); C kept by INC and DEC.
template <class Regs>
[[gnu::always_inline]] inline uint8_t cpu_shift_op(Regs* cpu, int kind, uint8_t value) {
  uint8_t c = cpu->p & kFlagC;
  uint8_t r;
  switch (kind) {
    case 0: r = static_cast<uint8_t>(value << 1); c = value >> 7; break;
    case 1: r = static_cast<uint8_t>(value >> 1); c = value & 1; break;
    case 2: r = static_cast<uint8_t>(value << 1 | c); c = value >> 7; break;
    case 3: r = static_cast<uint8_t>(c << 7 | value >> 1); c = value & 1; break;
    case 4: r = static_cast<uint8_t>(value + 1); break;
    default: r = static_cast<uint8_t>(value - 1); break;
  }
  cpu->p = static_cast<uint8_t>((cpu->p & ~kFlagC) | c);
  cpu_set_nz(cpu, r);
  return r;
}

// The write goes to the physical address of the read, even if a callback
// remapped something in between.
template <class Bus = CpuCallbacks>
inline void cpu_rmw(CpuState* cpu, int kind, uint16_t address) {
  uint32_t phys = cpu_phys_addr(cpu, address);
  uint8_t v = Bus::read(cpu, phys);
  Bus::write(cpu, phys, cpu_shift_op(cpu, kind, v));
}

// ---------------------------------------------------------------------------
// Bit instructions and branches

template <class Bus = CpuCallbacks>
inline int32_t cpu_bbr_bbs(CpuState* cpu, int bit, int want, uint8_t zp, int8_t displacement) {
  uint8_t m = cpu_read<Bus>(cpu, static_cast<uint16_t>(kZeroPage + zp));
  if (((m >> (bit & 7)) & 1) != (want ? 1 : 0)) return 0;
  cpu->pc = static_cast<uint16_t>(cpu->pc + displacement);
  return 2;
}

template <class Bus = CpuCallbacks>
inline void cpu_rmb_smb(CpuState* cpu, int bit, int set, uint8_t zp) {
  uint32_t phys = cpu_phys_addr(cpu, static_cast<uint16_t>(kZeroPage + zp));
  uint8_t m = Bus::read(cpu, phys);
  uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
  Bus::write(cpu, phys, set ? static_cast<uint8_t>(m | mask) : static_cast<uint8_t>(m & ~mask));
}

// ---------------------------------------------------------------------------
// Memory page registers

inline void cpu_tam(CpuState* cpu, uint8_t mask) {
  for (int i = 0; i < 8; ++i) {
    if (mask & (1 << i)) cpu->mpr[i] = cpu->a;
  }
  if (mask != 0) cpu->mpr_latch = cpu->a;
}

inline void cpu_tma(CpuState* cpu, uint8_t mask) {
  if (mask != 0) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
      if (mask & (1 << i)) v |= cpu->mpr[i];
    }
    cpu->mpr_latch = v;
  }
  cpu->a = cpu->mpr_latch;
}

// ---------------------------------------------------------------------------
// Block transfers

template <class Bus = CpuCallbacks>
inline void cpu_push_yax(CpuState* cpu) {
  cpu_push<Bus>(cpu, cpu->y);
  cpu_push<Bus>(cpu, cpu->a);
  cpu_push<Bus>(cpu, cpu->x);
}

// TII, TDD, TIN, TIA, TAI (kind 0-4), after cpu_push_yax. Length 0 moves
// 65,536 bytes. The hardware runs byte by byte, but no interrupt is entered
// until the instruction ends.
template <class Bus = CpuCallbacks>
inline void cpu_block_transfer(CpuState* cpu, uint32_t kind, uint16_t source, uint16_t destination,
                               uint16_t length) {
  cpu->insn_cycles += 14;
  uint32_t n = length == 0 ? 0x10000u : length;
  cpu_catch_up<Bus>(cpu);
  cpu->block_transfer = 1;
  for (uint32_t i = 0; i < n; ++i) {
    cpu_update_pending(cpu);
    cpu->insn_cycles += 6;
    uint8_t v = cpu_read<Bus>(cpu, source);
    cpu_write<Bus>(cpu, destination, v);
    cpu_catch_up<Bus>(cpu);
    cpu_update_pending(cpu);
    int alternate = (i & 1) ? -1 : 1;
    switch (kind) {
      case 0: source = static_cast<uint16_t>(source + 1); destination = static_cast<uint16_t>(destination + 1); break;
      case 1: source = static_cast<uint16_t>(source - 1); destination = static_cast<uint16_t>(destination - 1); break;
      case 2: source = static_cast<uint16_t>(source + 1); break;
      case 3: source = static_cast<uint16_t>(source + 1); destination = static_cast<uint16_t>(destination + alternate); break;
      default: source = static_cast<uint16_t>(source + alternate); destination = static_cast<uint16_t>(destination + 1); break;
    }
  }
  cpu->block_transfer = 0;
  cpu_update_pending(cpu);
  cpu->insn_cycles += 3;
  cpu->x = cpu_pull<Bus>(cpu);
  cpu->a = cpu_pull<Bus>(cpu);
  cpu->y = cpu_pull<Bus>(cpu);
}
