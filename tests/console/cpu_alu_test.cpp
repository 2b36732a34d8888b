// Arithmetic, flag and data rules of single instructions, one table row per
// case, run through the interpreter on flat memory.
#include <gtest/gtest.h>

#include "console/interp.h"
#include "tests/support/flat_cpu.h"

// Runs single HuC6280 instructions on a FlatCpu and compares registers, memory, bus log and cycle
// counts with values worked out by hand. The table covers cases that fit one instruction with one
// zero-page byte; the tests after it cover what a row cannot hold, such as state carried between
// instructions, bank mapping, clock speed and port stores. The FlatCpu objects are static and keep
// their state, so a test starts with flat_cpu_init. That maps window n to bank n, which puts zero
// page at $2000 and the stack at $2100.
constexpr uint8_t I = kFlagI, C = kFlagC, Z = kFlagZ, D = kFlagD, T = kFlagT, V = kFlagV, N = kFlagN;

// One row: the state before, the instruction bytes, and the state wanted after. The memory byte
// can be reached directly as $10, through X in T mode, or indexed: TST # zp,X has operand $08 and
// X = $08, which gives $10.
struct AluCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t p, a, x, zp10;  // before; zp10 is the zero-page byte $10
  uint8_t want_p, want_a, want_zp10;
  // CPU cycles, not master clocks.
  int32_t want_cycles;
};

// In the first row 99+01 gives 100 in decimal: A is 00, carry and zero are set, and 2 cycles
// become 3. T decimal ADC adds both extras: $19+$01 is $20 in memory and 2+3+1 is 6 cycles. The
// SBC rows enter with C set, meaning no borrow, and a result below zero clears it. TSB 01|C0
// stores $C1 but takes N and V from the old $C0.
static const AluCase kAluCases[] = {
    // Decimal mode: one extra cycle, V kept.
    {"decimal ADC 99+01", {0x69, 0x01}, D | V | I, 0x99, 0, 0, D | V | I | C | Z, 0x00, 0, 3},
    {"decimal ADC 09+01", {0x69, 0x01}, D | I, 0x09, 0, 0, D | I, 0x10, 0, 3},
    {"decimal ADC with carry in", {0x69, 0x28}, D | I | C, 0x19, 0, 0, D | I, 0x48, 0, 3},
    {"decimal SBC 00-01", {0xE9, 0x01}, D | V | I | C, 0x00, 0, 0, D | V | I | N, 0x99, 0, 3},
    {"decimal SBC 50-25", {0xE9, 0x25}, D | I | C, 0x50, 0, 0, D | I | C, 0x25, 0, 3},
    {"binary ADC overflow", {0x69, 0x01}, I, 0x7F, 0, 0, I | V | N, 0x80, 0, 2},
    {"binary ADC carry out", {0x69, 0x01}, I | C, 0xFF, 0, 0, I | C, 0x01, 0, 2},
    {"binary SBC overflow", {0xE9, 0x01}, I | C, 0x80, 0, 0, I | C | V, 0x7F, 0, 2},
    {"binary SBC borrow", {0xE9, 0x01}, I | C, 0x00, 0, 0, I | N, 0xFF, 0, 2},
    // T mode: the operation works on the zero-page byte at X; A stays; +3.
    {"T ADC #", {0x69, 0x01}, T | I, 0x33, 0x10, 0x05, I, 0x33, 0x06, 5},
    {"T AND #", {0x29, 0x0F}, T | I, 0x33, 0x10, 0xF5, I, 0x33, 0x05, 5},
    {"T EOR #", {0x49, 0xFF}, T | I, 0x33, 0x10, 0x0F, I | N, 0x33, 0xF0, 5},
    {"T ORA #", {0x09, 0x80}, T | I, 0x33, 0x10, 0x01, I | N, 0x33, 0x81, 5},
    {"T ORA zp", {0x05, 0x20}, T | I, 0x00, 0x10, 0x01, I, 0x00, 0x01, 7},
    {"T decimal ADC #", {0x69, 0x01}, T | D | I, 0x33, 0x10, 0x19, D | I, 0x33, 0x20, 6},
    {"T is ignored by SBC", {0xE9, 0x01}, T | I | C, 0x05, 0x10, 0x77, I | C, 0x04, 0x77, 2},
    // TSB/TRB: Z from the new memory value, N and V from the old one.
    {"TSB 00|00", {0x04, 0x10}, I, 0x00, 0, 0x00, I | Z, 0x00, 0x00, 6},
    {"TSB 01|C0", {0x04, 0x10}, I | Z, 0x01, 0, 0xC0, I | N | V, 0x01, 0xC1, 6},
    {"TRB FF on 0F", {0x14, 0x10}, I, 0xFF, 0, 0x0F, I | Z, 0xFF, 0x00, 6},
    {"TRB 40 on C0", {0x14, 0x10}, I, 0x40, 0, 0xC0, I | N | V, 0x40, 0x80, 6},
    // BIT and TST: N and V from the memory (or immediate) byte.
    {"BIT # C0", {0x89, 0xC0}, I, 0x00, 0, 0, I | N | V | Z, 0x00, 0, 2},
    {"BIT zp 40", {0x24, 0x10}, I | N | Z, 0x40, 0, 0x40, I | V, 0x40, 0x40, 4},
    {"TST # zp C0", {0x83, 0x01, 0x10}, I, 0xFF, 0, 0xC0, I | N | V | Z, 0xFF, 0xC0, 7},
    {"TST # zp 80", {0x83, 0x80, 0x10}, I | V | Z, 0x00, 0, 0x80, I | N, 0x00, 0x80, 7},
    {"TST # zp,X", {0xA3, 0x01, 0x08}, I, 0x00, 0x08, 0x41, I | V, 0x00, 0x41, 7},
    // Compares, shifts, increments.
    {"CMP less", {0xC9, 0x20}, I | C | Z, 0x10, 0, 0, I | N, 0x10, 0, 2},
    {"CMP equal", {0xC9, 0x10}, I | V, 0x10, 0, 0, I | V | C | Z, 0x10, 0, 2},
    {"ROR A with carry", {0x6A}, I | C, 0x01, 0, 0, I | C | N, 0x80, 0, 2},
    {"ROL A", {0x2A}, I, 0x80, 0, 0, I | C | Z, 0x00, 0, 2},
    {"LSR zp", {0x46, 0x10}, I | N, 0, 0, 0x01, I | C | Z, 0, 0x00, 6},
    {"ASL zp,X", {0x16, 0x08}, I, 0, 0x08, 0xC0, I | C | N, 0, 0x80, 6},
    {"INC zp keeps C", {0xE6, 0x10}, I | C, 0, 0, 0xFF, I | C | Z, 0, 0x00, 6},
    {"DEC A", {0x3A}, I, 0x00, 0, 0, I | N, 0xFF, 0, 2},
    {"RMB3 zp", {0x37, 0x10}, I, 0, 0, 0xFF, I, 0, 0xF7, 7},
    {"SMB6 zp", {0xE7, 0x10}, I, 0, 0, 0x00, I, 0, 0x40, 7},
    // Loads set N and Z; stores and swaps do not touch flags.
    {"LDA # zero", {0xA9, 0x00}, I | N, 0x55, 0, 0, I | Z, 0x00, 0, 2},
    {"STA zp keeps flags", {0x85, 0x10}, I | N, 0x00, 0, 0x55, I | N, 0x00, 0x00, 4},
    {"SAX", {0x22}, I, 0x12, 0x00, 0, I, 0x00, 0, 3},
    {"CLA", {0x62}, I | N, 0x80, 0, 0, I | N, 0x00, 0, 2},
};

class AluTable : public ::testing::TestWithParam<AluCase> {};

TEST_P(AluTable, FlagsResultAndCycles) {
  const AluCase& c = GetParam();
  static FlatCpu flat;
  // The object is shared by all rows, so this clears what the previous row left behind. It must
  // come before the registers are set.
  flat_cpu_init(&flat);
  flat.cpu.p = c.p, flat.cpu.a = c.a, flat.cpu.x = c.x;
  // Zero page is reached through MPR1, so byte $10 is at logical address $2010.
  flat_cpu_poke(&flat, 0x2010, {c.zp10});
  int32_t cycles = flat_cpu_step_bytes(&flat, 0x4000, c.bytes);
  EXPECT_EQ(flat.cpu.p, c.want_p) << std::hex << "p=" << int(flat.cpu.p);
  EXPECT_EQ(flat.cpu.a, c.want_a);
  EXPECT_EQ(flat_cpu_peek(&flat, 0x2010), c.want_zp10);
  EXPECT_EQ(cycles, c.want_cycles);
}

// GoogleTest accepts only letters, digits and underscores here and needs distinct names: "decimal
// ADC 99+01" becomes decimal_ADC_99_01. Two row names that differ only in punctuation would
// collide.
INSTANTIATE_TEST_SUITE_P(Cases, AluTable, ::testing::ValuesIn(kAluCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // The cast matters because isalnum is undefined for a negative char.
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

TEST(CpuAlu, SetAppliesToExactlyTheNextInstruction) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  flat.cpu.a = 0x40, flat.cpu.x = 0x10;
  flat_cpu_poke(&flat, 0x2010, {0x05});
  // SET; ADC #$01; ADC #$01; PHP
  flat_cpu_poke(&flat, 0x4000, {0xF4, 0x69, 0x01, 0x69, 0x01, 0x08});
  flat.cpu.pc = 0x4000;
  EXPECT_EQ(interp_step(&flat.cpu), 2);
  EXPECT_TRUE(flat.cpu.p & kFlagT);
  // T sends the sum to the byte at X: $05+$01 is $06 in 2+3 cycles, and A keeps $40. The next ADC
  // shows the flag was used up, as it changes A and takes 2 cycles.
  EXPECT_EQ(interp_step(&flat.cpu), 5);
  EXPECT_EQ(flat_cpu_peek(&flat, 0x2010), 0x06);
  EXPECT_EQ(flat.cpu.a, 0x40);
  EXPECT_EQ(interp_step(&flat.cpu), 2);
  EXPECT_EQ(flat.cpu.a, 0x41) << "the instruction after runs with T clear";
  EXPECT_EQ(flat_cpu_peek(&flat, 0x2010), 0x06);
  // SET then PHP: the pushed P has T clear, B set.
  flat_cpu_poke(&flat, 0x4006, {0xF4, 0x08});
  interp_step(&flat.cpu);  // PHP of the first sequence
  interp_step(&flat.cpu);  // SET
  // A push writes at S and then lowers it, so S has to be saved first to find the pushed byte.
  uint8_t s = flat.cpu.s;
  interp_step(&flat.cpu);  // PHP
  EXPECT_EQ(flat_cpu_peek(&flat, static_cast<uint16_t>(0x2100 + s)) & (kFlagT | kFlagB), kFlagB);
}

TEST(CpuAlu, TamAndTma) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  CpuState& c = flat.cpu;
  c.mpr_latch = 0x5A;
  c.a = 0x77;
  // Mask 0 selects no register, so neither the MPRs nor the latch may take the $77 in A.
  cpu_tam(&c, 0x00);
  EXPECT_EQ(c.mpr_latch, 0x5A);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.mpr[i], i);
  cpu_tma(&c, 0x00);
  EXPECT_EQ(c.a, 0x5A) << "mask 0 loads the latch unchanged";
  c.a = 0xF8;
  // Bit n of the mask selects MPRn: $06 is bits 1 and 2. A single TAM can write several registers,
  // and it also loads the latch.
  cpu_tam(&c, 0x06);
  EXPECT_EQ(c.mpr[1], 0xF8);
  EXPECT_EQ(c.mpr[2], 0xF8);
  EXPECT_EQ(c.mpr[3], 3);
  EXPECT_EQ(c.mpr_latch, 0xF8);
  cpu_tma(&c, 0x18);  // MPR3 | MPR4
  // Reading several registers ORs them: 3 | 4 is 7, and the latch takes the combined value.
  EXPECT_EQ(c.a, 0x07);
  EXPECT_EQ(c.mpr_latch, 0x07);
}

TEST(CpuAlu, ZeroPagePointerAndStackWrap) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  // Bank $F8 sets zero page and stack accesses apart from the code fetches, which go through
  // window 2.
  flat.cpu.mpr[1] = 0xF8;
  CpuState& c = flat.cpu;
  flat.log.clear();
  cpu_read_zp_pointer(&c, 0xFF);
  ASSERT_EQ(flat.log.size(), 2u);
  EXPECT_EQ(flat.log[0].address, 0xF8u << 13 | 0x00FF);
  // The high byte of a pointer at $FF comes from $00 of the same page, not from $0100 in the
  // stack.
  EXPECT_EQ(flat.log[1].address, 0xF8u << 13 | 0x0000);

  c.s = 0x00;
  flat.log.clear();
  c.a = 0x42;
  flat_cpu_step_bytes(&flat, 0x4000, {0x48});  // PHA
  // PHA writes at $0100 and S wraps from $00 to $FF; PLA raises S back to $00 before reading the
  // same byte.
  EXPECT_EQ(c.s, 0xFF);
  EXPECT_EQ(flat_cpu_bus_log(&flat).back(), (FlatAccess{kFlatWrite, 0xF8u << 13 | 0x0100, 0x42}));
  flat_cpu_step_bytes(&flat, 0x4000, {0x68});  // PLA
  EXPECT_EQ(c.s, 0x00);
  EXPECT_EQ(flat_cpu_bus_log(&flat).back(), (FlatAccess{kFlatRead, 0xF8u << 13 | 0x0100, 0x42}));
}

TEST(CpuAlu, SpeedChangesCostAtTheNewSpeed) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, {0xD4}), 3);  // CSH
  // CSH itself is already charged at the fast rate: 3 cycles of 3 clocks. CSL is charged at the
  // slow rate, 3 cycles of 12 clocks. The count covers one step, as NOP gives 6 and not 15.
  EXPECT_EQ(flat.advanced, 9);
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, {0xEA}), 2);
  EXPECT_EQ(flat.advanced, 6);
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, {0x54}), 3);  // CSL
  EXPECT_EQ(flat.advanced, 36);
  EXPECT_EQ(flat.cpu.speed, 0);
}

TEST(CpuAlu, CatchUpHandsOverOnlyWhatIsDue) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  CpuState& c = flat.cpu;
  c.insn_cycles = 4;
  c.extra_clocks = 5;
  c.clocks_done = 20;
  cpu_catch_up(&c);
  // The clocks due are cycles times 12 at low speed plus the extra clocks: 48+5 is 53, and 20 were
  // already handed over, leaving 33.
  EXPECT_EQ(flat.advanced, 12 * 4 + 5 - 20);
  EXPECT_EQ(c.clocks_done, 53);
  cpu_catch_up(&c);
  EXPECT_EQ(flat.advanced, 33) << "nothing more is due";
  // With 100 done and 53 due the difference is negative, and it must not reach the callback.
  c.clocks_done = 100;
  cpu_catch_up(&c);
  EXPECT_EQ(flat.advanced, 33) << "never moves the hardware backwards";
  c.advance = nullptr;
  c.clocks_done = 0;
  cpu_catch_up(&c);
  EXPECT_EQ(c.clocks_done, 0) << "no clocks are counted without an advance callback";
}

TEST(CpuAlu, PortStoresGoToPorts023) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  // Log: opcode fetch, operand fetch, then the store.
  flat_cpu_step_bytes(&flat, 0x4000, {0x03, 0x11});
  // Index 2 works after each step because the log starts afresh with every flat_cpu_step_bytes
  // call.
  EXPECT_EQ(flat.log[2], (FlatAccess{kFlatPortStore, 0, 0x11}));
  flat_cpu_step_bytes(&flat, 0x4000, {0x13, 0x22});
  EXPECT_EQ(flat.log[2], (FlatAccess{kFlatPortStore, 2, 0x22}));
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, {0x23, 0x33}), 4);
  EXPECT_EQ(flat.log[2], (FlatAccess{kFlatPortStore, 3, 0x33}));
  // Without the callback the instruction still takes its 4 cycles.
  flat.cpu.port_store = nullptr;
  EXPECT_EQ(flat_cpu_step_bytes(&flat, 0x4000, {0x03, 0x11}), 4) << "absent slot: nothing happens";
}
