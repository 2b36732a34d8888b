// Every opcode through interp_step: where PC goes, the cycles returned and
// the master clocks handed to the hardware.
#include <gtest/gtest.h>

#include "console/interp.h"
#include "tests/support/flat_cpu.h"

// The sweep's fixed start: zeroed memory, P = I only (N, V, Z, C clear),
// A = X = Y = 0, every operand byte $10. So: BPL, BVC, BCC, BNE, BRA and every
// BBRn are taken (zero-page $10 holds 0), BMI, BVS, BCS, BEQ and BBSn are not,
// addresses are $1010 and a block transfer moves $1010 bytes.
struct SweepExpectation {
  uint16_t pc;
  int32_t cycles;
};

static SweepExpectation sweep_expect(int op, uint16_t start) {
  const int len = kInstructionLength[op];
  const uint16_t next = static_cast<uint16_t>(start + len);
  int32_t cycles = kCycleTable[op];
  switch (op) {
    case 0x00: return {0x0000, cycles};           // BRK: vector $FFF6 holds 0
    case 0x20: case 0x4C: return {0x1010, cycles};
    case 0x40: case 0x6C: case 0x7C: return {0x0000, cycles};
    case 0x60: return {0x0001, cycles};           // RTS: pulled 0, plus 1
    case 0x44: return {static_cast<uint16_t>(next + 0x10), cycles};  // BSR: no extra
    case 0x10: case 0x50: case 0x90: case 0xD0: case 0x80:
      return {static_cast<uint16_t>(next + 0x10), cycles + 2};
    case 0x73: case 0xC3: case 0xD3: case 0xE3: case 0xF3: return {next, 17 + 6 * 0x1010};
    default: break;
  }
  if ((op & 0x0F) == 0x0F && op < 0x80) return {static_cast<uint16_t>(next + 0x10), cycles + 2};  // BBRn
  return {next, cycles};
}

TEST(InterpSweep, EveryOpcodeMovesPcAndReturnsItsCycles) {
  static FlatCpu flat;
  for (int op = 0; op < 256; ++op) {
    flat_cpu_init(&flat);
    flat.logging = false;
    const uint16_t start = 0x4000;
    std::vector<uint8_t> bytes(kInstructionLength[op], 0x10);
    bytes[0] = static_cast<uint8_t>(op);
    int32_t cycles = flat_cpu_step_bytes(&flat, start, bytes);
    SweepExpectation want = sweep_expect(op, start);
    EXPECT_EQ(flat.cpu.pc, want.pc) << "opcode " << std::hex << op;
    EXPECT_EQ(cycles, want.cycles) << "opcode " << std::hex << op;
    EXPECT_EQ(flat.cpu.cycles, static_cast<uint64_t>(want.cycles)) << "opcode " << std::hex << op;
    // The speed in force at the catch-up applies to all of the instruction.
    int64_t clocks = op == 0xD4 ? 3 * want.cycles : 12 * want.cycles;
    EXPECT_EQ(flat.advanced, clocks) << "opcode " << std::hex << op;
  }
}

TEST(InterpSweep, UndefinedOpcodesDoNothingButCost) {
  static FlatCpu flat;
  for (uint8_t op : {0x0B, 0x1B, 0x2B, 0x33, 0x3B, 0x4B, 0x5B, 0x5C, 0x63, 0x6B, 0x7B, 0x8B, 0x9B, 0xAB, 0xBB, 0xCB,
                     0xDB, 0xDC, 0xE2, 0xEB, 0xFB, 0xFC}) {
    flat_cpu_init(&flat);
    flat.cpu.a = 0x11, flat.cpu.x = 0x22, flat.cpu.y = 0x33, flat.cpu.p = 0xC3;
    CpuState before = flat.cpu;
    EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, {op, 0xAA, 0xBB}), 2) << std::hex << int(op);
    EXPECT_EQ(flat.cpu.pc, 0x4001);
    EXPECT_EQ(flat.advanced, 24);
    EXPECT_EQ(flat_cpu_bus_log(&flat).size(), 1u) << "only the opcode fetch";
    EXPECT_EQ(flat.cpu.a, before.a);
    EXPECT_EQ(flat.cpu.x, before.x);
    EXPECT_EQ(flat.cpu.y, before.y);
    EXPECT_EQ(flat.cpu.p, before.p);
    EXPECT_EQ(flat.cpu.s, before.s);
  }
}

TEST(InterpSweep, ExecuteSetsTheExtraCounterOnEveryPath) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  int32_t extra = 99;
  interp_execute(&flat.cpu, 0xEA, 0, 0, 0, 0, 0, 0, 0, &extra);
  EXPECT_EQ(extra, 0);
  extra = 99;
  interp_execute(&flat.cpu, 0x80, 0x05, 0, 0, 0, 0, 0, 0, &extra);  // BRA
  EXPECT_EQ(extra, 2);
  extra = 99;
  interp_execute(&flat.cpu, 0x09, 0x01, 0, 0, 0, 0, 0, 1, &extra);  // ORA # in T mode
  EXPECT_EQ(extra, 3);
  flat.cpu.p |= kFlagD;
  extra = 99;
  interp_execute(&flat.cpu, 0x69, 0x01, 0, 0, 0, 0, 0, 1, &extra);  // decimal ADC # in T mode
  EXPECT_EQ(extra, 4);
}
