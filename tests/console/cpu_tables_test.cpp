// The constant tables against the cycle and length grids as the design
// states them (row = high nibble, column = low nibble).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "console/cpu.h"

// Opcode 0x58 is row 5, column 8: 2 cycles. The zeros in column 3 of rows 7, C, D, E and F are the
// block transfers, whose cost depends on their length and so cannot be a table entry.
static const char* const kCycleGrid[16] = {
    "8 7 3 4 6 4 6 7 3 2 2 2 7 5 7 6",
    "2 7 7 4 6 4 6 7 2 5 2 2 7 5 7 6",
    "7 7 3 4 4 4 6 7 4 2 2 2 5 5 7 6",
    "2 7 7 2 4 4 6 7 2 5 2 2 5 5 7 6",
    "7 7 3 4 8 4 6 7 3 2 2 2 4 5 7 6",
    "2 7 7 5 3 4 6 7 2 5 3 2 2 5 7 6",
    "7 7 2 2 4 4 6 7 4 2 2 2 7 5 7 6",
    "2 7 7 0 4 4 6 7 2 5 4 2 7 5 7 6",
    "2 7 2 7 4 4 4 7 2 2 2 2 5 5 5 6",
    "2 7 7 8 4 4 4 7 2 5 2 2 5 5 5 6",
    "2 7 2 7 4 4 4 7 2 2 2 2 5 5 5 6",
    "2 7 7 8 4 4 4 7 2 5 2 2 5 5 5 6",
    "2 7 2 0 4 4 6 7 2 2 2 2 5 5 7 6",
    "2 7 7 0 3 4 6 7 2 5 3 2 2 5 7 6",
    "2 7 2 0 4 4 6 7 2 2 2 2 5 5 7 6",
    "2 7 7 0 2 4 6 7 2 5 4 2 2 5 7 6",
};

// BRK at 0x00 counts as two bytes, which agrees with the return address it pushes. The block
// transfers have 7: the opcode and three 16-bit operands.
static const char* const kLengthGrid[16] = {
    "2 2 1 2 2 2 2 2 1 2 1 1 3 3 3 3",
    "2 2 2 2 2 2 2 2 1 3 1 1 3 3 3 3",
    "3 2 1 2 2 2 2 2 1 2 1 1 3 3 3 3",
    "2 2 2 1 2 2 2 2 1 3 1 1 3 3 3 3",
    "1 2 1 2 2 2 2 2 1 2 1 1 3 3 3 3",
    "2 2 2 2 1 2 2 2 1 3 1 1 1 3 3 3",
    "1 2 1 1 2 2 2 2 1 2 1 1 3 3 3 3",
    "2 2 2 7 2 2 2 2 1 3 1 1 3 3 3 3",
    "2 2 1 3 2 2 2 2 1 2 1 1 3 3 3 3",
    "2 2 2 4 2 2 2 2 1 3 1 1 3 3 3 3",
    "2 2 2 3 2 2 2 2 1 2 1 1 3 3 3 3",
    "2 2 2 4 2 2 2 2 1 3 1 1 3 3 3 3",
    "2 2 1 7 2 2 2 2 1 2 1 1 3 3 3 3",
    "2 2 2 7 1 2 2 2 1 3 1 1 1 3 3 3",
    "2 2 1 7 2 2 2 2 1 2 1 1 3 3 3 3",
    "2 2 2 7 1 2 2 2 1 3 1 1 1 3 3 3",
};

// The whole of column B and six others. Keep the bound equal to the number of entries: a larger
// one would fill up with zeros and test opcode 0x00, which is defined.
static const uint8_t kUndefinedOpcodes[22] = {0x0B, 0x1B, 0x2B, 0x33, 0x3B, 0x4B, 0x5B, 0x5C, 0x63, 0x6B, 0x7B,
                                              0x8B, 0x9B, 0xAB, 0xBB, 0xCB, 0xDB, 0xDC, 0xE2, 0xEB, 0xFB, 0xFC};

static void expect_grid(const char* const grid[16], const uint8_t* table, const char* name) {
  for (int hi = 0; hi < 16; ++hi) {
    std::istringstream row(grid[hi]);
    for (int lo = 0; lo < 16; ++lo) {
      // A row with too few numbers leaves -1 here, which no uint8_t entry can equal, so a missing
      // cell fails instead of passing by chance.
      int want = -1;
      row >> want;
      // The index puts the row in the high nibble: row 7, column 3 is opcode 0x73.
      EXPECT_EQ(table[hi << 4 | lo], want) << name << " opcode " << std::hex << (hi << 4 | lo);
    }
  }
}

TEST(CpuTables, CyclesAndLengthsMatchTheGrids) {
  expect_grid(kCycleGrid, kCycleTable, "kCycleTable");
  expect_grid(kLengthGrid, kInstructionLength, "kInstructionLength");
}

TEST(CpuTables, UndefinedOpcodesAreOneByteTwoCycles) {
  for (uint8_t op : kUndefinedOpcodes) {
    EXPECT_EQ(kInstructionLength[op], 1) << std::hex << int(op);
    EXPECT_EQ(kCycleTable[op], 2) << std::hex << int(op);
  }
}

TEST(CpuTables, SpeedClocksAndTransferKinds) {
  // Clocks per CPU cycle for each speed setting: 23 cycles take 276 clocks at index 0 and 69 at
  // index 1.
  EXPECT_EQ(kSpeedClocks[0], 12u);
  EXPECT_EQ(kSpeedClocks[1], 3u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(kTransferKind[i], i);
  for (uint8_t op : {0x73, 0xC3, 0xD3, 0xE3, 0xF3}) {
    // Zero is no real cost here, since a transfer of n bytes takes 17 + 6 * n cycles.
    EXPECT_EQ(kCycleTable[op], 0);
    EXPECT_EQ(kInstructionLength[op], 7);
  }
}
