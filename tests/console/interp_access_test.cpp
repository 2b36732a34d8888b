// The bus accesses of one interpreted instruction, in order: opcode and
// operand fetches, then the accesses of each addressing mode; fetches across
// $FFFF and across 8 KiB pages; a phase-0 hook that moves PC.
#include <gtest/gtest.h>

#include "console/interp.h"
#include "tests/support/flat_cpu.h"

// Logical pages map to distinct banks so that every address in the log shows
// which MPR translated it: code at $4000 (bank 2 = physical $4000), zero page
// and stack in bank $F8, data at $6000-$7FFF in bank $10.
constexpr uint32_t kZp = 0xF8u << 13;
// Stack accesses in the table are this base plus S. With S at $80 a push writes $80 and then $7F,
// while a pull increments first and reads $81.
constexpr uint32_t kStack = kZp | 0x100;
constexpr uint32_t kData = 0x10u << 13;

struct Access {
  FlatAccessKind kind;
  uint32_t address;
};

// One instruction with its starting registers. The opcode and operand reads are left out of
// after_fetch because the test derives them from the number of bytes.
struct AccessCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t x, y, s, p;
  std::vector<Access> after_fetch;  // accesses that follow the opcode and operand fetches
};

// Zero page indexing stays within the page: $F0 + $20 reads $10, and a pointer at $FF takes its
// high byte from $00. Absolute indexing carries through all 16 bits, so $7FFF + 1 leaves bank $10
// for physical $8000, and $FFFF + 2 reads $0001. Read-modify-write instructions read and then
// write one address. In T mode ADC reads its operand first, then reads and writes the zero page
// byte at X. Immediate operands and an untaken or taken branch add no access beyond the fetches.
static const AccessCase kAccessCases[] = {
    {"imm LDA #", {0xA9, 0x12}, 0, 0, 0xFF, kFlagI, {}},
    {"zp LDA", {0xA5, 0x10}, 0, 0, 0xFF, kFlagI, {{kFlatRead, kZp | 0x10}}},
    {"zp,X wraps", {0xB5, 0xF0}, 0x20, 0, 0xFF, kFlagI, {{kFlatRead, kZp | 0x10}}},
    {"zp,Y wraps", {0xB6, 0xF0}, 0, 0x20, 0xFF, kFlagI, {{kFlatRead, kZp | 0x10}}},
    {"abs LDA", {0xAD, 0x10, 0x60}, 0, 0, 0xFF, kFlagI, {{kFlatRead, kData | 0x10}}},
    {"abs,X crosses a page", {0xBD, 0xFF, 0x7F}, 1, 0, 0xFF, kFlagI, {{kFlatRead, 0x8000}}},
    {"abs,Y wraps at 16 bits", {0xB9, 0xFF, 0xFF}, 0, 2, 0xFF, kFlagI, {{kFlatRead, 0x0001}}},
    {"(zp,X) pointer at FF", {0xA1, 0xFE}, 1, 0, 0xFF, kFlagI,
     {{kFlatRead, kZp | 0xFF}, {kFlatRead, kZp | 0x00}, {kFlatRead, kData | 0x34}}},
    {"(zp),Y", {0xB1, 0x10}, 0, 2, 0xFF, kFlagI,
     {{kFlatRead, kZp | 0x10}, {kFlatRead, kZp | 0x11}, {kFlatRead, kData | 0x02}}},
    {"(zp)", {0xB2, 0x10}, 0, 0, 0xFF, kFlagI,
     {{kFlatRead, kZp | 0x10}, {kFlatRead, kZp | 0x11}, {kFlatRead, kData | 0x00}}},
    {"STA (zp),Y", {0x91, 0x10}, 0, 3, 0xFF, kFlagI,
     {{kFlatRead, kZp | 0x10}, {kFlatRead, kZp | 0x11}, {kFlatWrite, kData | 0x03}}},
    {"STZ abs", {0x9C, 0x10, 0x60}, 0, 0, 0xFF, kFlagI, {{kFlatWrite, kData | 0x10}}},
    {"INC abs,X", {0xFE, 0x10, 0x60}, 1, 0, 0xFF, kFlagI, {{kFlatRead, kData | 0x11}, {kFlatWrite, kData | 0x11}}},
    {"TSB zp", {0x04, 0x10}, 0, 0, 0xFF, kFlagI, {{kFlatRead, kZp | 0x10}, {kFlatWrite, kZp | 0x10}}},
    {"SMB2 zp", {0xA7, 0x10}, 0, 0, 0xFF, kFlagI, {{kFlatRead, kZp | 0x10}, {kFlatWrite, kZp | 0x10}}},
    {"BBR0 zp,rel", {0x0F, 0x10, 0x05}, 0, 0, 0xFF, kFlagI, {{kFlatRead, kZp | 0x10}}},
    {"TST #,abs,X", {0xB3, 0x01, 0x10, 0x60}, 2, 0, 0xFF, kFlagI, {{kFlatRead, kData | 0x12}}},
    {"T mode ADC zp", {0x65, 0x10}, 0x20, 0, 0xFF, kFlagI | kFlagT,
     {{kFlatRead, kZp | 0x10}, {kFlatRead, kZp | 0x20}, {kFlatWrite, kZp | 0x20}}},
    {"rel BNE", {0xD0, 0x05}, 0, 0, 0xFF, kFlagI, {}},
    {"PHA", {0x48}, 0, 0, 0x80, kFlagI, {{kFlatWrite, kStack | 0x80}}},
    {"PLP", {0x28}, 0, 0, 0x80, kFlagI, {{kFlatRead, kStack | 0x81}}},
    {"JSR", {0x20, 0x00, 0x50}, 0, 0, 0x80, kFlagI, {{kFlatWrite, kStack | 0x80}, {kFlatWrite, kStack | 0x7F}}},
    {"BSR", {0x44, 0x10}, 0, 0, 0x80, kFlagI, {{kFlatWrite, kStack | 0x80}, {kFlatWrite, kStack | 0x7F}}},
    {"RTS", {0x60}, 0, 0, 0x80, kFlagI, {{kFlatRead, kStack | 0x81}, {kFlatRead, kStack | 0x82}}},
    {"RTI", {0x40}, 0, 0, 0x80, kFlagI,
     {{kFlatRead, kStack | 0x81}, {kFlatRead, kStack | 0x82}, {kFlatRead, kStack | 0x83}}},
    {"JMP (abs)", {0x6C, 0xFF, 0x7F}, 0, 0, 0xFF, kFlagI, {{kFlatRead, kData | 0x1FFF}, {kFlatRead, 0x8000}}},
    {"JMP (abs,X)", {0x7C, 0x10, 0x60}, 4, 0, 0xFF, kFlagI, {{kFlatRead, kData | 0x14}, {kFlatRead, kData | 0x15}}},
    {"TAM #", {0x53, 0x00}, 0, 0, 0xFF, kFlagI, {}},
};

class AccessOrder : public ::testing::TestWithParam<AccessCase> {};

TEST_P(AccessOrder, MatchesTheModesAccesses) {
  const AccessCase& c = GetParam();
  static FlatCpu flat;
  flat_cpu_init(&flat);
  // Only pages 1 and 3 are remapped. The expected addresses rely on the other pages in use mapping
  // to the bank of the same number.
  flat.cpu.mpr[1] = 0xF8;
  flat.cpu.mpr[3] = 0x10;
  flat.cpu.x = c.x, flat.cpu.y = c.y, flat.cpu.s = c.s, flat.cpu.p = c.p;
  flat_cpu_poke(&flat, 0x2010, {0x00, 0x60});  // ($10) = $6000
  flat_cpu_poke(&flat, 0x20FF, {0x34});        // ($FF) = $6034, high byte from $2000
  flat_cpu_poke(&flat, 0x2000, {0x60});
  flat_cpu_step_bytes(&flat, 0x4000, c.bytes);

  std::vector<FlatAccess> bus = flat_cpu_bus_log(&flat);
  std::vector<Access> want;
  // Fetches come first, in address order; page 2 maps to bank 2, so logical and physical addresses
  // agree here.
  for (size_t i = 0; i < c.bytes.size(); ++i) want.push_back({kFlatRead, static_cast<uint32_t>(0x4000 + i)});
  want.insert(want.end(), c.after_fetch.begin(), c.after_fetch.end());
  // Fatal, so that a missing access cannot make the loop read past the end of the log.
  ASSERT_EQ(bus.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(bus[i].kind, want[i].kind) << "access " << i;
    EXPECT_EQ(bus[i].address, want[i].address) << std::hex << "access " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AccessOrder, ::testing::ValuesIn(kAccessCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // GoogleTest accepts only letters, digits and underscores in these names, so "(zp),Y" becomes
    // "_zp__Y". Names in the table must stay distinct after this replacement.
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// PC wraps from $FFFF to $0000 in the middle of LDA $6010, so the high operand byte comes from the
// bank in MPR 0. The four accesses are three fetches and the data read, and PC ends at $FFFE + 3 =
// $0001.
TEST(InterpFetch, InstructionStraddlingFfffTakesItsTailThroughMpr0) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  flat.cpu.mpr[7] = 0x3E;
  flat.cpu.mpr[0] = 0x3F;
  flat.memory[0x3Eu << 13 | 0x1FFE] = 0xAD;  // LDA abs
  flat.memory[0x3Eu << 13 | 0x1FFF] = 0x10;
  flat.memory[0x3Fu << 13 | 0x0000] = 0x60;
  flat.memory[0x03u << 13 | 0x0010] = 0x99;
  flat.cpu.pc = 0xFFFE;
  EXPECT_EQ(interp_step(&flat.cpu), 5);
  std::vector<FlatAccess> bus = flat_cpu_bus_log(&flat);
  ASSERT_EQ(bus.size(), 4u);
  EXPECT_EQ(bus[1].address, 0x3Eu << 13 | 0x1FFF);
  EXPECT_EQ(bus[2].address, 0x3Fu << 13 | 0x0000);
  EXPECT_EQ(flat.cpu.a, 0x99);
  EXPECT_EQ(flat.cpu.pc, 0x0001);
}

// The opcode is the last byte of page 1 and its operand the first byte of page 2. The two banks
// are not adjacent, so simply adding one to the opcode's physical address would read the wrong
// byte.
TEST(InterpFetch, OperandsAcrossAPageUseEachPagesMpr) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  flat.cpu.mpr[1] = 0xF8;
  flat.cpu.mpr[2] = 0x30;
  flat.memory[0xF8u << 13 | 0x1FFF] = 0xA9;  // LDA # at $3FFF
  flat.memory[0x30u << 13 | 0x0000] = 0x5A;
  flat.cpu.pc = 0x3FFF;
  interp_step(&flat.cpu);
  EXPECT_EQ(flat.cpu.a, 0x5A);
  EXPECT_EQ(flat.cpu.pc, 0x4001);
  EXPECT_EQ(flat_cpu_bus_log(&flat)[1].address, 0x30u << 13);
}

static int g_hook_calls[2];
// Counts calls by phase, and in phase 0 sends the CPU elsewhere. The context has to be the FlatCpu
// itself for the cast to hold.
static void move_pc_hook(void* ctx, int phase) {
  FlatCpu* flat = static_cast<FlatCpu*>(ctx);
  g_hook_calls[phase & 1] += 1;
  if (phase == 0) flat->cpu.pc = 0x5000;
}

TEST(InterpFetch, PhaseZeroHookThatMovesPcRunsTheNewInstruction) {
  static FlatCpu flat;
  flat_cpu_init(&flat);
  flat_cpu_poke(&flat, 0x4000, {0xA2, 0x11});  // LDX #$11, never run
  flat_cpu_poke(&flat, 0x5000, {0xA9, 0x77});  // LDA #$77
  flat.cpu.on_instruction = move_pc_hook;
  flat.cpu.pc = 0x4000;
  // The counters are globals, so they are cleared before the step.
  g_hook_calls[0] = g_hook_calls[1] = 0;
  // Two cycles, A loaded and X still 0 show that the opcode was fetched after the hook ran, from
  // the new PC. Each phase is counted once, so moving PC does not start a second round of hooks.
  EXPECT_EQ(interp_step(&flat.cpu), 2);
  EXPECT_EQ(flat.cpu.a, 0x77);
  EXPECT_EQ(flat.cpu.x, 0);
  EXPECT_EQ(flat.cpu.pc, 0x5002);
  EXPECT_EQ(g_hook_calls[0], 1);
  EXPECT_EQ(g_hook_calls[1], 1);
}
