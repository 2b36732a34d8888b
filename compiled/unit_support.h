// Included by every compiled unit (generated, or written by the test
// emitter). Each unit gets its own private copy of these helpers and of the
// cycle table: the helpers are static so that units never depend on each
// other's copies, and the table sits in its own namespace so that it cannot
// clash with the console's kCycleTable, which the units see through
// console/cpu.h. Everything here must behave exactly as the interpreter's
// steps and the shared cpu_* operations do: same accesses in the same order,
// same results, same extra cycles.
#pragma once
#include <cstdint>

#include "compiled/compiled_verify.h"
#include "console/console.h"
#include "console/cpu.h"

namespace compiled_unit {
namespace {
// Byte for byte the console's table. An optimized region folds its entry into
// a constant; the unoptimized form reads it when the instruction runs.
constexpr uint8_t kCycleTable[256] = {
    8, 7, 3, 4, 6, 4, 6, 7, 3, 2, 2, 2, 7, 5, 7, 6,  // 0x
    2, 7, 7, 4, 6, 4, 6, 7, 2, 5, 2, 2, 7, 5, 7, 6,  // 1x
    7, 7, 3, 4, 4, 4, 6, 7, 4, 2, 2, 2, 5, 5, 7, 6,  // 2x
    2, 7, 7, 2, 4, 4, 6, 7, 2, 5, 2, 2, 5, 5, 7, 6,  // 3x
    7, 7, 3, 4, 8, 4, 6, 7, 3, 2, 2, 2, 4, 5, 7, 6,  // 4x
    2, 7, 7, 5, 3, 4, 6, 7, 2, 5, 3, 2, 2, 5, 7, 6,  // 5x
    7, 7, 2, 2, 4, 4, 6, 7, 4, 2, 2, 2, 7, 5, 7, 6,  // 6x
    2, 7, 7, 0, 4, 4, 6, 7, 2, 5, 4, 2, 7, 5, 7, 6,  // 7x
    2, 7, 2, 7, 4, 4, 4, 7, 2, 2, 2, 2, 5, 5, 5, 6,  // 8x
    2, 7, 7, 8, 4, 4, 4, 7, 2, 5, 2, 2, 5, 5, 5, 6,  // 9x
    2, 7, 2, 7, 4, 4, 4, 7, 2, 2, 2, 2, 5, 5, 5, 6,  // Ax
    2, 7, 7, 8, 4, 4, 4, 7, 2, 5, 2, 2, 5, 5, 5, 6,  // Bx
    2, 7, 2, 0, 4, 4, 6, 7, 2, 2, 2, 2, 5, 5, 7, 6,  // Cx
    2, 7, 7, 0, 3, 4, 6, 7, 2, 5, 3, 2, 2, 5, 7, 6,  // Dx
    2, 7, 2, 0, 4, 4, 6, 7, 2, 2, 2, 2, 5, 5, 7, 6,  // Ex
    2, 7, 7, 0, 2, 4, 6, 7, 2, 5, 4, 2, 2, 5, 7, 6,  // Fx
};
}  // namespace
}  // namespace compiled_unit

// The Console behind a CpuState: compiled code hands it to the guards.
static inline Console* compiled_console(CpuState* cpu) { return static_cast<Console*>(cpu->ctx); }

// ORA, AND, EOR, ADC (kind 0-3) on A, or with T on the zero-page byte at X.
// The flags are stored before the T-mode write-back.
[[maybe_unused]] static void compiled_alu_tmode(CpuState* cpu, int kind, uint8_t v, int t, int32_t* extra) {
  uint16_t zx = static_cast<uint16_t>(kZeroPage + cpu->x);
  int d = t ? cpu->read(cpu->ctx, cpu_phys_addr(cpu, zx)) : cpu->a;
  int r;
  uint8_t p = cpu->p;
  if (kind == 3) {
    int c = p & kFlagC;
    if (p & kFlagD) {
      int lo = (v & 0x0F) + (d & 0x0F) + c;
      if (lo > 9) lo += 6;
      r = (lo > 15 ? 0x10 : 0) + (lo & 0x0F) + (v & 0xF0) + (d & 0xF0);
      if (r > 0x9F) r += 0x60;
      *extra += 1;
    } else {
      r = v + d + c;
      p = static_cast<uint8_t>((p & ~kFlagV) | ((~(v ^ d) & (r ^ d) & 0x80) ? kFlagV : 0));
    }
    p = static_cast<uint8_t>((p & ~kFlagC) | (r > 0xFF ? kFlagC : 0));
  } else {
    r = kind == 0 ? (d | v) : kind == 1 ? (d & v) : (d ^ v);
  }
  uint8_t result = static_cast<uint8_t>(r);
  cpu->p = static_cast<uint8_t>((p & ~(kFlagN | kFlagZ)) | (result & kFlagN) | (result == 0 ? kFlagZ : 0));
  if (t) {
    cpu->write(cpu->ctx, cpu_phys_addr(cpu, zx), result);
    *extra += 3;
  } else {
    cpu->a = result;
  }
}

// SBC on A, binary or decimal; no T mode.
[[maybe_unused]] static void compiled_sbc(CpuState* cpu, uint8_t v, int32_t* extra) {
  int a = cpu->a;
  int m = v ^ 0xFF;
  int c = cpu->p & kFlagC;
  int r;
  uint8_t p = cpu->p;
  if (p & kFlagD) {
    int lo = (a & 0x0F) + c + (m & 0x0F);
    if (lo <= 15) lo -= 6;  // may go negative: then no carry into the high digit
    r = (lo > 15 ? 0x10 : 0) + (lo & 0x0F) + (a & 0xF0) + (m & 0xF0);
    if (r <= 0xFF) r -= 0x60;
    *extra += 1;
  } else {
    r = a + m + c;
    p = static_cast<uint8_t>((p & ~kFlagV) | ((~(a ^ m) & (r ^ a) & 0x80) ? kFlagV : 0));
  }
  uint8_t result = static_cast<uint8_t>(r);
  // Signed compare: a negative decimal result has no carry.
  p = static_cast<uint8_t>((p & ~(kFlagC | kFlagN | kFlagZ)) | (r > 0xFF ? kFlagC : 0) | (result & kFlagN) |
                           (result == 0 ? kFlagZ : 0));
  cpu->p = p;
  cpu->a = result;
}

// TII, TDD, TIN, TIA, TAI (kind 0-4) after the caller's cpu_push_yax: the
// interpreter's transfer, byte by byte with the hardware caught up after each.
[[maybe_unused]] static inline void compiled_block_transfer(CpuState* cpu, int kind, uint16_t s, uint16_t d,
                                                            uint16_t length) {
  cpu_block_transfer(cpu, static_cast<uint32_t>(kind), s, d, length);
}

[[maybe_unused]] static inline void compiled_push(CpuState* cpu, uint8_t value) {
  cpu->write(cpu->ctx, cpu_phys_addr(cpu, static_cast<uint16_t>(kStackPage + cpu->s)), value);
  cpu->s = static_cast<uint8_t>(cpu->s - 1);
}

// Returns the extra cycles of the branch: 2 when taken.
[[maybe_unused]] static inline int32_t compiled_branch_if(CpuState* cpu, int condition, int8_t displacement) {
  if (!condition) return 0;
  cpu->pc = static_cast<uint16_t>(cpu->pc + displacement);
  return 2;
}

[[maybe_unused]] static inline void compiled_bit(CpuState* cpu, uint8_t value) {
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagV | kFlagZ)) | (value & (kFlagN | kFlagV)) |
                                ((cpu->a & value) == 0 ? kFlagZ : 0));
}

// Reads only: TST never writes its operand back.
[[maybe_unused]] static inline void compiled_tst(CpuState* cpu, uint8_t mask, uint16_t address) {
  uint8_t m = cpu->read(cpu->ctx, cpu_phys_addr(cpu, address));
  cpu->p = static_cast<uint8_t>((cpu->p & ~(kFlagN | kFlagV | kFlagZ)) | (m & (kFlagN | kFlagV)) |
                                ((mask & m) == 0 ? kFlagZ : 0));
}

[[maybe_unused]] static inline void compiled_port_store(CpuState* cpu, int port, uint8_t value) {
  if (cpu->port_store) cpu->port_store(cpu->ctx, port, value);
}

[[maybe_unused]] static inline uint16_t compiled_zp_address(uint8_t zp) { return static_cast<uint16_t>(kZeroPage | zp); }

// Indexed zero-page modes wrap inside the zero page.
[[maybe_unused]] static inline uint16_t compiled_zp_x_address(const CpuState* cpu, uint8_t zp) {
  return static_cast<uint16_t>(kZeroPage | static_cast<uint8_t>(zp + cpu->x));
}

[[maybe_unused]] static inline uint16_t compiled_zp_y_address(const CpuState* cpu, uint8_t zp) {
  return static_cast<uint16_t>(kZeroPage | static_cast<uint8_t>(zp + cpu->y));
}

[[maybe_unused]] static inline uint16_t compiled_add_y(const CpuState* cpu, uint16_t address) {
  return static_cast<uint16_t>(address + cpu->y);
}

[[maybe_unused]] static inline uint16_t compiled_read_zp_pointer(CpuState* cpu, uint8_t zp) {
  return cpu_read_zp_pointer(cpu, zp);
}

[[maybe_unused]] static inline uint16_t compiled_read_zp_pointer_x(CpuState* cpu, uint8_t zp) {
  return cpu_read_zp_pointer(cpu, static_cast<uint8_t>(zp + cpu->x));
}

[[maybe_unused]] static inline uint16_t compiled_zp_pointer_y(CpuState* cpu, uint8_t zp) {
  return static_cast<uint16_t>(cpu_read_zp_pointer(cpu, zp) + cpu->y);
}
