#include "console/interp.h"

#include "console/bios_services.h"
#include "console/bus_inline.h"
#include "console/console_step.h"
#include "console/interp_fast.h"

// Calls the instruction callback for a phase. The console's own callback
// with no hook set would do nothing, so that call is skipped: it is made on
// every instruction and is the bulk of the cost of an idle hook.
static inline void interp_notify(CpuState* cpu, int phase) {
  const CpuInstructionFn fn = cpu->on_instruction;
  if (!fn) return;
  if (fn == console_on_instruction) {
    Console* console = static_cast<Console*>(cpu->ctx);
    if (console_instruction_idle(console, phase)) return;
    // The game-knowledge hook alone: one call instead of two.
    if (const ConsoleHookFn hook = console_sole_step_hook(console, phase)) {
      hook(console, phase);
      return;
    }
  }
  fn(cpu->ctx, phase);
}

static inline uint32_t interp_transfer_kind(uint8_t opcode) {
  switch (opcode) {
    case 0x73: return kTransferKind[0];
    case 0xC3: return kTransferKind[1];
    case 0xD3: return kTransferKind[2];
    case 0xE3: return kTransferKind[3];
    default: return kTransferKind[4];
  }
}

static inline void interp_branch(CpuState* cpu, bool taken, uint8_t displacement, int32_t* extra) {
  if (taken) {
    cpu->pc = static_cast<uint16_t>(cpu->pc + static_cast<int8_t>(displacement));
    *extra = 2;
  }
}

template <class Bus>
static inline void interp_push_pc_minus_one(CpuState* cpu) {
  uint16_t ret = static_cast<uint16_t>(cpu->pc - 1);
  cpu_push<Bus>(cpu, static_cast<uint8_t>(ret >> 8));
  cpu_push<Bus>(cpu, static_cast<uint8_t>(ret));
}

// Body of interp_execute, forced inline into interp_step so that the common
// path is one switch with no call in between.
template <class Bus>
[[gnu::always_inline]] static inline void interp_execute_inline(CpuState* cpu, uint8_t op, uint8_t b1, uint8_t b2,
                                                         uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, int t,
                                                         int32_t* extra) {
  *extra = 0;
  // Effective addresses of the addressing modes (logical, through the MPRs).
  const uint16_t abs = static_cast<uint16_t>(b2 << 8 | b1);
  // Every helper is forced inline: one left out of line takes the addresses
  // of the operand bytes and of extra with it, and the whole switch then
  // keeps them in memory.
#define QR_INLINE __attribute__((always_inline))
  auto zp = [&]() QR_INLINE { return static_cast<uint16_t>(kZeroPage + b1); };
  auto zpx = [&]() QR_INLINE { return static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(b1 + cpu->x)); };
  auto zpy = [&]() QR_INLINE { return static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(b1 + cpu->y)); };
  auto absx = [&]() QR_INLINE { return cpu_add_x(cpu, abs); };
  auto absy = [&]() QR_INLINE { return static_cast<uint16_t>(abs + cpu->y); };
  auto izx = [&]() QR_INLINE { return cpu_read_zp_pointer<Bus>(cpu, static_cast<uint8_t>(b1 + cpu->x)); };
  auto izy = [&]() QR_INLINE { return static_cast<uint16_t>(cpu_read_zp_pointer<Bus>(cpu, b1) + cpu->y); };
  auto izp = [&]() QR_INLINE { return cpu_read_zp_pointer<Bus>(cpu, b1); };
  auto rd = [&](uint16_t address) QR_INLINE { return cpu_read<Bus>(cpu, address); };
  auto wr = [&](uint16_t address, uint8_t value) QR_INLINE { cpu_write<Bus>(cpu, address, value); };
  auto alu = [&](int kind, uint8_t operand) QR_INLINE { cpu_alu_tmode<Bus>(cpu, kind, operand, t, extra); };
  auto load = [&](uint8_t& reg, uint8_t value) QR_INLINE {
    reg = value;
    cpu_set_nz(cpu, value);
  };
  // TST's operand bytes are shifted by one: the immediate comes first.
  auto tst_abs = [&]() QR_INLINE { return static_cast<uint16_t>(b3 << 8 | b2); };
#undef QR_INLINE
  const uint8_t p = cpu->p;

  switch (op) {
    // ORA, AND, EOR, ADC: rows 0-7, even and odd halves share the columns.
#define QR_ALU_GROUP(base, kind)                                   \
  case base + 0x01: alu(kind, rd(izx())); break;                   \
  case base + 0x05: alu(kind, rd(zp())); break;                    \
  case base + 0x09: alu(kind, b1); break;                          \
  case base + 0x0D: alu(kind, rd(abs)); break;                     \
  case base + 0x11: alu(kind, rd(izy())); break;                   \
  case base + 0x12: alu(kind, rd(izp())); break;                   \
  case base + 0x15: alu(kind, rd(zpx())); break;                   \
  case base + 0x19: alu(kind, rd(absy())); break;                  \
  case base + 0x1D: alu(kind, rd(absx())); break;
    QR_ALU_GROUP(0x00, 0)
    QR_ALU_GROUP(0x20, 1)
    QR_ALU_GROUP(0x40, 2)
    QR_ALU_GROUP(0x60, 3)
#undef QR_ALU_GROUP

    // SBC
    case 0xE1: cpu_sbc(cpu, rd(izx()), extra); break;
    case 0xE5: cpu_sbc(cpu, rd(zp()), extra); break;
    case 0xE9: cpu_sbc(cpu, b1, extra); break;
    case 0xED: cpu_sbc(cpu, rd(abs), extra); break;
    case 0xF1: cpu_sbc(cpu, rd(izy()), extra); break;
    case 0xF2: cpu_sbc(cpu, rd(izp()), extra); break;
    case 0xF5: cpu_sbc(cpu, rd(zpx()), extra); break;
    case 0xF9: cpu_sbc(cpu, rd(absy()), extra); break;
    case 0xFD: cpu_sbc(cpu, rd(absx()), extra); break;

    // CMP, CPX, CPY
    case 0xC1: cpu_compare(cpu, cpu->a, rd(izx())); break;
    case 0xC5: cpu_compare(cpu, cpu->a, rd(zp())); break;
    case 0xC9: cpu_compare(cpu, cpu->a, b1); break;
    case 0xCD: cpu_compare(cpu, cpu->a, rd(abs)); break;
    case 0xD1: cpu_compare(cpu, cpu->a, rd(izy())); break;
    case 0xD2: cpu_compare(cpu, cpu->a, rd(izp())); break;
    case 0xD5: cpu_compare(cpu, cpu->a, rd(zpx())); break;
    case 0xD9: cpu_compare(cpu, cpu->a, rd(absy())); break;
    case 0xDD: cpu_compare(cpu, cpu->a, rd(absx())); break;
    case 0xE0: cpu_compare(cpu, cpu->x, b1); break;
    case 0xE4: cpu_compare(cpu, cpu->x, rd(zp())); break;
    case 0xEC: cpu_compare(cpu, cpu->x, rd(abs)); break;
    case 0xC0: cpu_compare(cpu, cpu->y, b1); break;
    case 0xC4: cpu_compare(cpu, cpu->y, rd(zp())); break;
    case 0xCC: cpu_compare(cpu, cpu->y, rd(abs)); break;

    // Loads
    case 0xA1: load(cpu->a, rd(izx())); break;
    case 0xA5: load(cpu->a, rd(zp())); break;
    case 0xA9: load(cpu->a, b1); break;
    case 0xAD: load(cpu->a, rd(abs)); break;
    case 0xB1: load(cpu->a, rd(izy())); break;
    case 0xB2: load(cpu->a, rd(izp())); break;
    case 0xB5: load(cpu->a, rd(zpx())); break;
    case 0xB9: load(cpu->a, rd(absy())); break;
    case 0xBD: load(cpu->a, rd(absx())); break;
    case 0xA2: load(cpu->x, b1); break;
    case 0xA6: load(cpu->x, rd(zp())); break;
    case 0xAE: load(cpu->x, rd(abs)); break;
    case 0xB6: load(cpu->x, rd(zpy())); break;
    case 0xBE: load(cpu->x, rd(absy())); break;
    case 0xA0: load(cpu->y, b1); break;
    case 0xA4: load(cpu->y, rd(zp())); break;
    case 0xAC: load(cpu->y, rd(abs)); break;
    case 0xB4: load(cpu->y, rd(zpx())); break;
    case 0xBC: load(cpu->y, rd(absx())); break;

    // Stores
    case 0x81: wr(izx(), cpu->a); break;
    case 0x85: wr(zp(), cpu->a); break;
    case 0x8D: wr(abs, cpu->a); break;
    case 0x91: wr(izy(), cpu->a); break;
    case 0x92: wr(izp(), cpu->a); break;
    case 0x95: wr(zpx(), cpu->a); break;
    case 0x99: wr(absy(), cpu->a); break;
    case 0x9D: wr(absx(), cpu->a); break;
    case 0x86: wr(zp(), cpu->x); break;
    case 0x8E: wr(abs, cpu->x); break;
    case 0x96: wr(zpy(), cpu->x); break;
    case 0x84: wr(zp(), cpu->y); break;
    case 0x8C: wr(abs, cpu->y); break;
    case 0x94: wr(zpx(), cpu->y); break;
    case 0x64: wr(zp(), 0); break;
    case 0x74: wr(zpx(), 0); break;
    case 0x9C: wr(abs, 0); break;
    case 0x9E: wr(absx(), 0); break;

    // Shifts, rotates, increments and decrements
    case 0x06: cpu_rmw<Bus>(cpu, 0, zp()); break;
    case 0x16: cpu_rmw<Bus>(cpu, 0, zpx()); break;
    case 0x0E: cpu_rmw<Bus>(cpu, 0, abs); break;
    case 0x1E: cpu_rmw<Bus>(cpu, 0, absx()); break;
    case 0x46: cpu_rmw<Bus>(cpu, 1, zp()); break;
    case 0x56: cpu_rmw<Bus>(cpu, 1, zpx()); break;
    case 0x4E: cpu_rmw<Bus>(cpu, 1, abs); break;
    case 0x5E: cpu_rmw<Bus>(cpu, 1, absx()); break;
    case 0x26: cpu_rmw<Bus>(cpu, 2, zp()); break;
    case 0x36: cpu_rmw<Bus>(cpu, 2, zpx()); break;
    case 0x2E: cpu_rmw<Bus>(cpu, 2, abs); break;
    case 0x3E: cpu_rmw<Bus>(cpu, 2, absx()); break;
    case 0x66: cpu_rmw<Bus>(cpu, 3, zp()); break;
    case 0x76: cpu_rmw<Bus>(cpu, 3, zpx()); break;
    case 0x6E: cpu_rmw<Bus>(cpu, 3, abs); break;
    case 0x7E: cpu_rmw<Bus>(cpu, 3, absx()); break;
    case 0xE6: cpu_rmw<Bus>(cpu, 4, zp()); break;
    case 0xF6: cpu_rmw<Bus>(cpu, 4, zpx()); break;
    case 0xEE: cpu_rmw<Bus>(cpu, 4, abs); break;
    case 0xFE: cpu_rmw<Bus>(cpu, 4, absx()); break;
    case 0xC6: cpu_rmw<Bus>(cpu, 5, zp()); break;
    case 0xD6: cpu_rmw<Bus>(cpu, 5, zpx()); break;
    case 0xCE: cpu_rmw<Bus>(cpu, 5, abs); break;
    case 0xDE: cpu_rmw<Bus>(cpu, 5, absx()); break;
    case 0x0A: cpu->a = cpu_shift_op(cpu, 0, cpu->a); break;
    case 0x4A: cpu->a = cpu_shift_op(cpu, 1, cpu->a); break;
    case 0x2A: cpu->a = cpu_shift_op(cpu, 2, cpu->a); break;
    case 0x6A: cpu->a = cpu_shift_op(cpu, 3, cpu->a); break;
    case 0x1A: cpu->a = cpu_shift_op(cpu, 4, cpu->a); break;
    case 0x3A: cpu->a = cpu_shift_op(cpu, 5, cpu->a); break;
    case 0xE8: load(cpu->x, static_cast<uint8_t>(cpu->x + 1)); break;
    case 0xC8: load(cpu->y, static_cast<uint8_t>(cpu->y + 1)); break;
    case 0xCA: load(cpu->x, static_cast<uint8_t>(cpu->x - 1)); break;
    case 0x88: load(cpu->y, static_cast<uint8_t>(cpu->y - 1)); break;

    // Transfers, swaps and clears
    case 0xAA: load(cpu->x, cpu->a); break;
    case 0xA8: load(cpu->y, cpu->a); break;
    case 0x8A: load(cpu->a, cpu->x); break;
    case 0x98: load(cpu->a, cpu->y); break;
    case 0xBA: load(cpu->x, cpu->s); break;
    case 0x9A: cpu->s = cpu->x; break;
    case 0x02: { uint8_t v = cpu->x; cpu->x = cpu->y; cpu->y = v; break; }
    case 0x22: { uint8_t v = cpu->a; cpu->a = cpu->x; cpu->x = v; break; }
    case 0x42: { uint8_t v = cpu->a; cpu->a = cpu->y; cpu->y = v; break; }
    case 0x62: cpu->a = 0; break;
    case 0x82: cpu->x = 0; break;
    case 0xC2: cpu->y = 0; break;

    // BIT, TST, TSB, TRB
    case 0x24: cpu_bit(cpu, rd(zp())); break;
    case 0x2C: cpu_bit(cpu, rd(abs)); break;
    case 0x34: cpu_bit(cpu, rd(zpx())); break;
    case 0x3C: cpu_bit(cpu, rd(absx())); break;
    case 0x89: cpu_bit(cpu, b1); break;
    case 0x83: cpu_tst(cpu, b1, rd(static_cast<uint16_t>(kZeroPage + b2))); break;
    case 0x93: cpu_tst(cpu, b1, rd(tst_abs())); break;
    case 0xA3: cpu_tst(cpu, b1, rd(static_cast<uint16_t>(kZeroPage + static_cast<uint8_t>(b2 + cpu->x)))); break;
    case 0xB3: cpu_tst(cpu, b1, rd(cpu_add_x(cpu, tst_abs()))); break;
    case 0x04: cpu_tsb_trb<Bus>(cpu, zp(), 1); break;
    case 0x0C: cpu_tsb_trb<Bus>(cpu, abs, 1); break;
    case 0x14: cpu_tsb_trb<Bus>(cpu, zp(), 0); break;
    case 0x1C: cpu_tsb_trb<Bus>(cpu, abs, 0); break;

    // RMBn, SMBn, BBRn, BBSn: the bit number is the high nibble's low three bits.
    case 0x07: case 0x17: case 0x27: case 0x37: case 0x47: case 0x57: case 0x67: case 0x77:
      cpu_rmb_smb<Bus>(cpu, op >> 4, 0, b1);
      break;
    case 0x87: case 0x97: case 0xA7: case 0xB7: case 0xC7: case 0xD7: case 0xE7: case 0xF7:
      cpu_rmb_smb<Bus>(cpu, (op >> 4) & 7, 1, b1);
      break;
    case 0x0F: case 0x1F: case 0x2F: case 0x3F: case 0x4F: case 0x5F: case 0x6F: case 0x7F:
      *extra = cpu_bbr_bbs<Bus>(cpu, op >> 4, 0, b1, static_cast<int8_t>(b2));
      break;
    case 0x8F: case 0x9F: case 0xAF: case 0xBF: case 0xCF: case 0xDF: case 0xEF: case 0xFF:
      *extra = cpu_bbr_bbs<Bus>(cpu, (op >> 4) & 7, 1, b1, static_cast<int8_t>(b2));
      break;

    // Branches
    case 0x10: interp_branch(cpu, !(p & kFlagN), b1, extra); break;
    case 0x30: interp_branch(cpu, p & kFlagN, b1, extra); break;
    case 0x50: interp_branch(cpu, !(p & kFlagV), b1, extra); break;
    case 0x70: interp_branch(cpu, p & kFlagV, b1, extra); break;
    case 0x90: interp_branch(cpu, !(p & kFlagC), b1, extra); break;
    case 0xB0: interp_branch(cpu, p & kFlagC, b1, extra); break;
    case 0xD0: interp_branch(cpu, !(p & kFlagZ), b1, extra); break;
    case 0xF0: interp_branch(cpu, p & kFlagZ, b1, extra); break;
    case 0x80: interp_branch(cpu, true, b1, extra); break;

    // Jumps, calls and returns
    case 0x4C: cpu->pc = abs; break;
    case 0x6C: {
      uint8_t lo = rd(abs);
      uint8_t hi = rd(static_cast<uint16_t>(abs + 1));
      cpu->pc = static_cast<uint16_t>(hi << 8 | lo);
      break;
    }
    case 0x7C: {
      uint16_t ptr = cpu_add_x(cpu, abs);
      uint8_t lo = rd(ptr);
      uint8_t hi = rd(static_cast<uint16_t>(ptr + 1));
      cpu->pc = static_cast<uint16_t>(hi << 8 | lo);
      break;
    }
    case 0x20:
      interp_push_pc_minus_one<Bus>(cpu);
      cpu->pc = abs;
      break;
    case 0x44:
      interp_push_pc_minus_one<Bus>(cpu);
      cpu->pc = static_cast<uint16_t>(cpu->pc + static_cast<int8_t>(b1));
      break;
    case 0x60: {
      uint8_t lo = cpu_pull<Bus>(cpu);
      uint8_t hi = cpu_pull<Bus>(cpu);
      cpu->pc = static_cast<uint16_t>((hi << 8 | lo) + 1);
      break;
    }
    case 0x40: {
      cpu->p = static_cast<uint8_t>(cpu_pull<Bus>(cpu) & ~kFlagB);
      uint8_t lo = cpu_pull<Bus>(cpu);
      uint8_t hi = cpu_pull<Bus>(cpu);
      cpu->pc = static_cast<uint16_t>(hi << 8 | lo);
      break;
    }
    case 0x00: {
      cpu_push<Bus>(cpu, static_cast<uint8_t>(cpu->pc >> 8));
      cpu_push<Bus>(cpu, static_cast<uint8_t>(cpu->pc));
      cpu_push<Bus>(cpu, static_cast<uint8_t>(cpu->p | kFlagB));
      cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagD | kFlagT)) | kFlagI);
      uint8_t lo = rd(0xFFF6);
      uint8_t hi = rd(0xFFF7);
      cpu->pc = static_cast<uint16_t>(hi << 8 | lo);
      break;
    }

    // Stack
    case 0x48: cpu_push<Bus>(cpu, cpu->a); break;
    case 0xDA: cpu_push<Bus>(cpu, cpu->x); break;
    case 0x5A: cpu_push<Bus>(cpu, cpu->y); break;
    case 0x08: cpu_push<Bus>(cpu, static_cast<uint8_t>(cpu->p | kFlagB)); break;
    case 0x68: load(cpu->a, cpu_pull<Bus>(cpu)); break;
    case 0xFA: load(cpu->x, cpu_pull<Bus>(cpu)); break;
    case 0x7A: load(cpu->y, cpu_pull<Bus>(cpu)); break;
    case 0x28: cpu->p = static_cast<uint8_t>(cpu_pull<Bus>(cpu) & ~kFlagB); break;

    // Flags and speed
    case 0x18: cpu->p = static_cast<uint8_t>(p & ~kFlagC); break;
    case 0x38: cpu->p = static_cast<uint8_t>(p | kFlagC); break;
    case 0x58: cpu->p = static_cast<uint8_t>(p & ~kFlagI); break;
    case 0x78: cpu->p = static_cast<uint8_t>(p | kFlagI); break;
    case 0xB8: cpu->p = static_cast<uint8_t>(p & ~kFlagV); break;
    case 0xD8: cpu->p = static_cast<uint8_t>(p & ~kFlagD); break;
    case 0xF8: cpu->p = static_cast<uint8_t>(p | kFlagD); break;
    case 0xF4: cpu->p = static_cast<uint8_t>(p | kFlagT); break;
    case 0x54: cpu->speed = 0; break;
    case 0xD4: cpu->speed = 1; break;

    // Memory page registers and video ports
    case 0x53: cpu_tam(cpu, b1); break;
    case 0x43: cpu_tma(cpu, b1); break;
    case 0x03: if (cpu->port_store) cpu->port_store(cpu->ctx, 0, b1); break;
    case 0x13: if (cpu->port_store) cpu->port_store(cpu->ctx, 2, b1); break;
    case 0x23: if (cpu->port_store) cpu->port_store(cpu->ctx, 3, b1); break;

    // Block transfers: interp_step handles these itself; the cases do the same.
    case 0x73: case 0xC3: case 0xD3: case 0xE3: case 0xF3:
      cpu_push_yax<Bus>(cpu);
      cpu_block_transfer<Bus>(cpu, interp_transfer_kind(op), static_cast<uint16_t>(b2 << 8 | b1),
                         static_cast<uint16_t>(b4 << 8 | b3), static_cast<uint16_t>(b6 << 8 | b5));
      break;

    // NOP and the undefined opcodes.
    default: break;
  }
}

void interp_execute(CpuState* cpu, uint8_t opcode, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                    uint8_t b6, int t, int32_t* extra) {
  interp_execute_inline<CpuCallbacks>(cpu, opcode, b1, b2, b3, b4, b5, b6, t, extra);
}

// The instruction between its phase 0 and phase 1 notifications, through one
// bus policy. code is Bus::code_at(cpu, pc) (or the same found another way).
template <class Bus>
[[gnu::always_inline]] static inline int32_t interp_run_at(CpuState* cpu, const uint8_t* code) {
  const uint16_t pc = cpu->pc;
  const uint8_t opcode = code ? code[0] : cpu_read<Bus>(cpu, pc);
  const int t = cpu_begin_instruction(cpu, opcode);
  const int length = kInstructionLength[opcode];
  // Only the block transfers are seven bytes long.
  const bool block = length == 7;
  // A block transfer pushes Y, A and X before its operands are fetched.
  if (block) cpu_push_yax<Bus>(cpu);

  // Each operand byte is fetched in order through the MPR of its own page,
  // wrapping at $FFFF to $0000; from plain memory all at once (code_at
  // leaves seven bytes there, and no instruction uses a byte past its own).
  uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  if (code) {
    b1 = code[1];
    b2 = code[2];
    b3 = code[3];
    if (block) {
      b4 = code[4];
      b5 = code[5];
      b6 = code[6];
    }
  } else if (length > 1) {
    b1 = cpu_read<Bus>(cpu, static_cast<uint16_t>(pc + 1));
    if (length > 2) {
      b2 = cpu_read<Bus>(cpu, static_cast<uint16_t>(pc + 2));
      if (length > 3) {
        b3 = cpu_read<Bus>(cpu, static_cast<uint16_t>(pc + 3));
        if (length > 4) {
          b4 = cpu_read<Bus>(cpu, static_cast<uint16_t>(pc + 4));
          b5 = cpu_read<Bus>(cpu, static_cast<uint16_t>(pc + 5));
          b6 = cpu_read<Bus>(cpu, static_cast<uint16_t>(pc + 6));
        }
      }
    }
  }
  cpu->pc = static_cast<uint16_t>(pc + length);

  int32_t extra = 0;
  if (block) {
    cpu_block_transfer<Bus>(cpu, interp_transfer_kind(opcode), static_cast<uint16_t>(b2 << 8 | b1),
                            static_cast<uint16_t>(b4 << 8 | b3), static_cast<uint16_t>(b6 << 8 | b5));
  } else {
    interp_execute_inline<Bus>(cpu, opcode, b1, b2, b3, b4, b5, b6, t, &extra);
  }
  cpu->insn_cycles += extra;
  cpu_finish_instruction<Bus>(cpu);
  return cpu->insn_cycles;
}

template <class Bus>
[[gnu::always_inline]] static inline int32_t interp_run(CpuState* cpu) {
  return interp_run_at<Bus>(cpu, Bus::code_at(cpu, cpu->pc));
}

// interp_step after its phase 0 notification. The phase 0 hooks may have
// attached a coverage map, so the bus is chosen now and kept for the whole
// instruction: the console's own inline, any other host through its callbacks.
[[gnu::noinline]] static int32_t interp_step_rest(CpuState* cpu) {
  if (ConsoleBus::serves(cpu)) {
    interp_run<ConsoleBus>(cpu);
  } else {
    interp_run<CpuCallbacks>(cpu);
  }
  interp_notify(cpu, 1);
  return cpu->insn_cycles;
}

// The step hook alone on the per-instruction path: console_on_instruction
// would call nothing else at either phase, and the step is otherwise plain
// (the console's own callbacks and bus, no compiled code).
static inline bool interp_hook_alone(const Console* console) {
  const CpuState* cpu = &console->cpu;
  return console->step_hook && cpu->on_instruction == console_on_instruction &&
         console_sole_step_hook(console, 0) && !console->code_lookup && ConsoleBus::serves(cpu);
}

// The frame loop's plain steps, without a hook or with the step hook alone
// (kHooked), which is then called directly around each instruction. A step
// hook leaves the console's other hooks, callbacks and code lookup as they
// are (they change between frames); the one change it may make, to
// console->step_hook itself, is checked after each call, and the rest of the
// run is left to console_step's path.
template <bool kHooked>
[[gnu::always_inline]] static inline int64_t interp_run_plain(Console* console, int64_t max_steps) {
  CpuState* cpu = &console->cpu;
  const ConsoleHookFn hook = console->step_hook;
  BiosRoutineMap* map = console->sbios_table;
  int64_t steps = 0;
  uint64_t interpreted = 0;
  while (steps < max_steps) {
    // After the hook's last call, or a BIOS routine's calls of it.
    if (kHooked && console->step_hook != hook) break;
    // PC where a synthetic BIOS routine may be.
    bool bios = map && cpu->pc >= 0xE000 && cpu->mpr[7] == 0x00;
    // Without a hook, guest code outside the synthetic BIOS runs in the fast
    // run; the step it stops before is made below. (Its start costs about as
    // much as ten instructions, so it is not tried on BIOS addresses, where
    // it would stop at once.)
    if (!kHooked && !bios) {
      const int64_t fast = interp_run_fast(console, max_steps - steps);
      steps += fast;
      interpreted += static_cast<uint64_t>(fast);
      if (steps >= max_steps || console->frame_done != 0) break;
      bios = map && cpu->pc >= 0xE000 && cpu->mpr[7] == 0x00;
    }
    // The synthetic BIOS routine at PC, when there is one, else the guest
    // instruction: the order of console_step's choice.
    if (!kHooked && bios && cpu->pc == 0xE3DA &&
        console_quick_room(console) > kBiosVsyncRoundCycles * kSpeedClocks[cpu->speed & 1]) {
      // The synthetic BIOS's vertical-sync wait: its idle rounds at once, when
      // one fits before the hardware has work. Not with a hook, which sees
      // every one of their steps.
      const int64_t idle = sbios_vsync_wait_steps(console, max_steps - steps);
      if (idle > 0) {
        steps += idle;
        continue;
      }
    }
    if (!bios || !console_bios_step(console, map)) {
      ++interpreted;
      if constexpr (kHooked) {
        hook(console, 0);
        if (console->step_hook != hook) {
          interp_step_rest(cpu);
          ++steps;
          break;
        }
        interp_run<ConsoleBus>(cpu);
        hook(console, 1);
      } else {
        interp_run<ConsoleBus>(cpu);
      }
    }
    ++steps;
    if (console->frame_done != 0) break;
  }
  console->interpreter_fallbacks += interpreted;
  return steps;
}

int64_t interp_run_console(Console* console, int64_t max_steps) {
  CpuState* cpu = &console->cpu;
  // What makes a step plain. No instruction's own accesses change any of it,
  // so without a hook it is checked once for the whole run.
  if (console->code_lookup || !ConsoleBus::serves(cpu)) return 0;
  const CpuInstructionFn fn = cpu->on_instruction;
  if (!fn || (fn == console_on_instruction && console_instruction_idle(console, 0))) {
    return interp_run_plain<false>(console, max_steps);
  }
  if (interp_hook_alone(console)) {
    return interp_run_plain<true>(console, max_steps);
  }
  return 0;
}

int32_t interp_step(CpuState* cpu) {
  interp_notify(cpu, 0);
  return interp_step_rest(cpu);
}
