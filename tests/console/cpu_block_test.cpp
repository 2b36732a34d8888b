// Block transfers: cost, address stepping, saved registers, access order and
// the hardware clock while the bytes move.
#include <gtest/gtest.h>

#include "console/interp.h"
#include "tests/support/flat_cpu.h"

// Encodes the seven-byte instruction: the opcode, then source, destination and length, each low
// byte first. transfer(0x73, 0x6000, 0x8000, 1) gives 73 00 60 00 80 01 00.
static std::vector<uint8_t> transfer(uint8_t op, uint16_t src, uint16_t dst, uint16_t len) {
  return {op, uint8_t(src), uint8_t(src >> 8), uint8_t(dst), uint8_t(dst >> 8), uint8_t(len), uint8_t(len >> 8)};
}

// Picks the addresses of one kind of access in bus order. skip counts entries of the whole log,
// reads and writes together, so a skip of 10 drops the first ten accesses whatever their kind.
static std::vector<uint32_t> addresses_of(const FlatCpu& flat, FlatAccessKind kind, size_t skip) {
  std::vector<uint32_t> out;
  for (size_t i = skip; i < flat.log.size(); ++i) {
    if (flat.log[i].kind == kind) out.push_back(flat.log[i].address);
  }
  return out;
}

TEST(CpuBlock, CostIs17Plus6PerByteAndLengthZeroMeans65536) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  // 17 + 6 * 1 = 23 cycles.
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, transfer(0x73, 0x6000, 0x8000, 1)), 23);
  EXPECT_EQ(flat.advanced, 23 * 12);
  // The last of 65536 source addresses is 0x6000 + 0xFFFF, which is 0x5FFF in 16 bits. The marker
  // there must be the final byte moved.
  flat.memory[0x5FFF] = 0xCD;
  // 17 + 6 * 65536 = 393233. The fixed destination of this opcode means 0x8000 ends up holding the
  // last byte read.
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, transfer(0xD3, 0x6000, 0x8000, 0)), 393233);  // TIN
  EXPECT_EQ(flat.cpu.cycles, 23u + 393233u);
  // Three register pushes plus one write per byte. The log covers only the latest step, or the
  // four writes of the first transfer would be counted too.
  EXPECT_EQ(addresses_of(flat, kFlatWrite, 0).size(), 3u + 65536u);
  // The source walked the whole 64 KiB and wrapped: the last byte came from $5FFF.
  EXPECT_EQ(flat.memory[0x8000], 0xCD);
}

TEST(CpuBlock, AddressSteppingPerKind) {
  struct Case {
    uint8_t op;
    uint16_t src, dst;
    std::vector<uint32_t> reads, writes;
  };
  const Case cases[] = {
      {0x73, 0x6000, 0x8000, {0x6000, 0x6001, 0x6002}, {0x8000, 0x8001, 0x8002}},  // TII
      {0xC3, 0x6002, 0x8002, {0x6002, 0x6001, 0x6000}, {0x8002, 0x8001, 0x8000}},  // TDD
      {0xD3, 0x6000, 0x0402, {0x6000, 0x6001, 0x6002}, {0x0402, 0x0402, 0x0402}},  // TIN
      {0xE3, 0x6000, 0x0402, {0x6000, 0x6001, 0x6002}, {0x0402, 0x0403, 0x0402}},  // TIA
      {0xF3, 0x1000, 0x8000, {0x1000, 0x1001, 0x1000}, {0x8000, 0x8001, 0x8002}},  // TAI
      {0x73, 0xFFFF, 0x8000, {0xFFFF, 0x0000, 0x0001}, {0x8000, 0x8001, 0x8002}},  // 16-bit wrap
  };
  static FlatCpu flat;
  for (const Case& c : cases) {
    flat_cpu_init(&flat);
    flat.cpu.s = 0xF0;
    // Three bytes are the fewest that show an alternating address returning to its start.
    flat_cpu_step_bytes(&flat, 0x4000, transfer(c.op, c.src, c.dst, 3));
    // Skip the opcode fetch, three pushes and six operand fetches; the last
    // three reads are the pulls.
    std::vector<uint32_t> reads = addresses_of(flat, kFlatRead, 10);
    // The pulls are reads as well, so they are cut from the end to leave only the source
    // addresses.
    reads.resize(reads.size() - 3);
    EXPECT_EQ(reads, c.reads) << std::hex << int(c.op);
    // Skipping ten entries also drops the three pushes, and no write follows the moved bytes.
    EXPECT_EQ(addresses_of(flat, kFlatWrite, 10), c.writes) << std::hex << int(c.op);
  }
}

TEST(CpuBlock, TiaAlternatesOverManyBytes) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  flat_cpu_step_bytes(&flat, 0x4000, transfer(0xE3, 0x6000, 0x0402, 6));
  EXPECT_EQ(addresses_of(flat, kFlatWrite, 10),
            (std::vector<uint32_t>{0x0402, 0x0403, 0x0402, 0x0403, 0x0402, 0x0403}));
}

TEST(CpuBlock, TiiPushesBeforeOperandsAndRestoresRegisters) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  flat.cpu.mpr[1] = 0xF8;
  // MPR1 maps the 8 KiB that hold the stack page, so bank 0xF8 puts that page at 0x1F0000 + 0x100
  // and the first push at 0x1F01F0.
  const uint32_t stack = 0xF8u << 13 | 0x100;
  // Three different register values make a swapped push or pull order visible in the log.
  flat.cpu.a = 0xAA, flat.cpu.x = 0xBB, flat.cpu.y = 0xCC, flat.cpu.s = 0xF0, flat.cpu.p = kFlagI | kFlagC;
  flat.memory[0x6000] = 0x5E;
  flat_cpu_step_bytes(&flat, 0x4000, transfer(0x73, 0x6000, 0x8000, 1));
  const std::vector<FlatAccess> want = {
      {kFlatRead, 0x4000, 0x73},
      {kFlatWrite, stack + 0xF0, 0xCC},  // Y
      {kFlatWrite, stack + 0xEF, 0xAA},  // A
      {kFlatWrite, stack + 0xEE, 0xBB},  // X
      {kFlatRead, 0x4001, 0x00},       {kFlatRead, 0x4002, 0x60}, {kFlatRead, 0x4003, 0x00},
      {kFlatRead, 0x4004, 0x80},       {kFlatRead, 0x4005, 0x01}, {kFlatRead, 0x4006, 0x00},
      {kFlatRead, 0x6000, 0x5E},       {kFlatWrite, 0x8000, 0x5E},
      {kFlatRead, stack + 0xEE, 0xBB},  // X
      {kFlatRead, stack + 0xEF, 0xAA},  // A
      {kFlatRead, stack + 0xF0, 0xCC},  // Y
  };
  EXPECT_EQ(flat_cpu_bus_log(&flat), want);
  EXPECT_EQ(flat.cpu.a, 0xAA);
  EXPECT_EQ(flat.cpu.x, 0xBB);
  EXPECT_EQ(flat.cpu.y, 0xCC);
  EXPECT_EQ(flat.cpu.s, 0xF0);
  EXPECT_EQ(flat.cpu.p, kFlagI | kFlagC);
  // 0x4000 plus the instruction's seven bytes.
  EXPECT_EQ(flat.cpu.pc, 0x4007);
}

// Records block_transfer at each advance and raises IRQ1 during the move.
static std::vector<std::pair<int32_t, uint8_t>> g_block_advances;
// The request goes up at the first advance, before any byte has moved, so an interrupt let in
// during the move would show in the results below.
static void block_on_advance(FlatCpu* flat, int32_t clocks) {
  g_block_advances.emplace_back(clocks, flat->cpu.block_transfer);
  flat->cpu.irq_request |= kIrq1;
}

TEST(CpuBlock, HardwareRunsPerByteAndInterruptWaitsForTheEnd) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  flat.cpu.p = 0;  // interrupts enabled
  // The IRQ1 vector at $FFF8, low byte first, points to 0x9000.
  flat.memory[0xFFF8] = 0x00, flat.memory[0xFFF9] = 0x90;
  flat.on_advance = block_on_advance;
  g_block_advances.clear();
  // 17 + 6 * 2 = 29 cycles for the move and 8 for the interrupt entry, 37 in all.
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, transfer(0x73, 0x6000, 0x8000, 2)), 17 + 12 + 8);
  // Fourteen cycles pass before the first byte and six with each byte, the flag being set only for
  // the latter. The three closing cycles share one advance with the eight of the entry: 14 + 6 + 6
  // + 11 = 37.
  const std::vector<std::pair<int32_t, uint8_t>> want = {
      {14 * 12, 0}, {6 * 12, 1}, {6 * 12, 1}, {(3 + 8) * 12, 0}};
  EXPECT_EQ(g_block_advances, want);
  EXPECT_EQ(flat.cpu.block_transfer, 0);
  EXPECT_EQ(flat.cpu.pc, 0x9000);
  EXPECT_EQ(flat.cpu.interrupts_taken, 1);
  // The return address is already past the whole instruction, so the handler does not come back
  // into a half-done move.
  EXPECT_EQ(flat.cpu.pc_before_interrupt, 0x4007);
  // The three pulls come before the interrupt's pushes.
  std::vector<FlatAccess> bus = flat_cpu_bus_log(&flat);
  // Guards the unsigned index arithmetic below. The log's tail is one pull, three pushes and two
  // vector reads, which puts the last pull six from the end.
  ASSERT_GE(bus.size(), 8u);
  EXPECT_EQ(bus[bus.size() - 6].kind, kFlatRead);  // pull Y
  EXPECT_EQ(bus[bus.size() - 5].kind, kFlatWrite);  // PC high
}
