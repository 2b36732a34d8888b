// The compiled path of console_step with the lookup and guards: a null
// lookup leaves the console interpreting, a region whose bytes are in RAM
// runs with exactly the interpreter's effects, and a region whose bytes were
// changed refuses so that the same step interprets the instruction.
#include <gtest/gtest.h>

#include <cstring>

#include "compiled/compiled_lookup.h"
#include "compiled/unit_support.h"
#include "console/bus.h"
#include "console/interp.h"
#include "tests/compiled/test_console.h"

namespace {

constexpr uint32_t kCode = 0xF8u << 13 | 0x0400;  // logical $2400 with MPR1 = $F8
// $2400 LDA #$42 / $2402 STA $2500 / $2405 (outside the region)
const uint8_t kCodeBytes[] = {0xA9, 0x42, 0x8D, 0x00, 0x25};

const VerifyRange kPieceRanges[] = {{kCode, 5, kCodeBytes}};
const uint16_t kPiecePages[] = {260};
RegionVerifyRecord g_piece = {kPieceRanges, 1, kPiecePages, 1, 0, 0};

// A region in the frame every generated region follows: dispatch on PC,
// verify the piece, then per instruction the hooks, the accounting, PC, the
// operation, the interrupt check and the continuation rules.
void region_2400(CpuState* cpu) {
  Console* console = compiled_console(cpu);
  switch (cpu->pc) {
    case 0x2400: goto entry_2400;
    case 0x2402: goto entry_2402;
    default: return;
  }
entry_2400:
  if (!compiled_verify(console, &g_piece)) return;
  {
    if (cpu->on_instruction) cpu->on_instruction(cpu->ctx, 0);
    cpu->p &= static_cast<uint8_t>(~kFlagT);
    cpu->extra_clocks = 0;
    cpu->clocks_done = 0;
    cpu->insn_cycles = 2;
    cpu_update_pending(cpu);
    cpu->pc = 0x2402;
    cpu->a = 0x42;
    cpu_set_nz(cpu, cpu->a);
    int irq = 0;
    if (cpu->irq_pending || (cpu->irq_request & kIrqTimer)) irq = cpu_take_irq(cpu);
    cpu_catch_up(cpu);
    cpu->cycles += static_cast<uint64_t>(static_cast<int64_t>(cpu->insn_cycles));
    if (cpu->on_instruction) cpu->on_instruction(cpu->ctx, 1);
    if (irq || cpu->stop) return;
  }
  goto run_2402;
entry_2402:
  if (!compiled_verify(console, &g_piece)) return;
run_2402: {
  if (cpu->on_instruction) cpu->on_instruction(cpu->ctx, 0);
  int t = (cpu->p & kFlagT) ? 1 : 0;
  (void)t;
  cpu->p &= static_cast<uint8_t>(~kFlagT);
  cpu->extra_clocks = 0;
  cpu->clocks_done = 0;
  cpu->insn_cycles = compiled_unit::kCycleTable[0x8D];
  cpu_update_pending(cpu);
  cpu->pc = 0x2405;
  cpu_write(cpu, 0x2500, cpu->a);
  if (cpu->irq_pending || (cpu->irq_request & kIrqTimer)) cpu_take_irq(cpu);
  cpu_catch_up(cpu);
  cpu->cycles += static_cast<uint64_t>(static_cast<int64_t>(cpu->insn_cycles));
  if (cpu->on_instruction) cpu->on_instruction(cpu->ctx, 1);
  return;  // $2405 is not in the region
}
}

CompiledEntry g_table_1f8[kDispatchOffsets];
const CompiledEntry* const kTables[kDispatchTableCount] = {g_table_1f8};
CompiledEntry test_lookup(int slot, int bank, int offset) {
  return compiled_dispatch_lookup(kTables, slot, bank, offset);
}

ConsolePtr make_code_console() {
  ConsolePtr c = make_test_console();
  c->cpu.mpr[1] = 0xF8;
  for (uint32_t i = 0; i < sizeof(kCodeBytes); ++i) bus_write(c.get(), kCode + i, kCodeBytes[i]);
  c->cpu.pc = 0x2400;
  g_table_1f8[0x400] = region_2400;
  g_table_1f8[0x402] = region_2400;
  return c;
}

void expect_same(const Console* a, const Console* b) {
  EXPECT_EQ(a->cpu.pc, b->cpu.pc);
  EXPECT_EQ(a->cpu.a, b->cpu.a);
  EXPECT_EQ(a->cpu.p, b->cpu.p);
  EXPECT_EQ(a->cpu.s, b->cpu.s);
  EXPECT_EQ(a->cpu.cycles, b->cpu.cycles);
  EXPECT_EQ(a->master_clock, b->master_clock);
  EXPECT_EQ(std::memcmp(a->work_ram, b->work_ram, sizeof(a->work_ram)), 0);
  EXPECT_EQ(std::memcmp(a->page_write_count, b->page_write_count, sizeof(a->page_write_count)), 0);
}

}  // namespace

TEST(CompiledStep, EmptySetLeavesTheConsoleInterpreting) {
  ConsolePtr compiled = make_code_console();
  ConsolePtr interpreted = make_code_console();
  compiled->code_lookup = compiled_code_lookup;  // the product's empty set
  for (int i = 0; i < 3; ++i) {
    console_step(compiled.get());
    console_step(interpreted.get());
  }
  expect_same(compiled.get(), interpreted.get());
  EXPECT_EQ(compiled->compiled_entries, 0u);
  EXPECT_EQ(compiled->interpreter_fallbacks, 3u);
}

TEST(CompiledStep, VerifiedRegionRunsWithTheInterpretersEffects) {
  ConsolePtr compiled = make_code_console();
  ConsolePtr interpreted = make_code_console();
  compiled->code_lookup = test_lookup;
  console_step(compiled.get());  // both instructions in one call
  console_step(interpreted.get());
  console_step(interpreted.get());
  EXPECT_EQ(compiled->compiled_entries, 1u);
  EXPECT_EQ(compiled->interpreter_fallbacks, 0u);
  EXPECT_EQ(compiled->cpu.pc, 0x2405);
  expect_same(compiled.get(), interpreted.get());
  EXPECT_EQ(compiled->work_ram[0x500], 0x42);
}

TEST(CompiledStep, ChangedRamRefusesAndTheStepInterprets) {
  ConsolePtr compiled = make_code_console();
  ConsolePtr interpreted = make_code_console();
  compiled->code_lookup = test_lookup;
  console_step(compiled.get());  // verified and cached
  console_step(interpreted.get());
  console_step(interpreted.get());
  // The game rewrites the immediate operand: LDA #$43.
  for (Console* c : {compiled.get(), interpreted.get()}) {
    bus_write(c, kCode + 1, 0x43);
    c->cpu.pc = 0x2400;
  }
  console_step(compiled.get());
  console_step(interpreted.get());
  EXPECT_EQ(compiled->compiled_entries, 2u);
  EXPECT_EQ(compiled->interpreter_fallbacks, 1u);
  EXPECT_EQ(compiled->cpu.a, 0x43);
  EXPECT_EQ(compiled->cpu.pc, 0x2402);
  EXPECT_EQ(g_piece.cached_ok, 0u);
  expect_same(compiled.get(), interpreted.get());
  // Entered in the middle of its piece, it refuses from the cache.
  console_step(compiled.get());
  console_step(interpreted.get());
  EXPECT_EQ(compiled->interpreter_fallbacks, 2u);
  expect_same(compiled.get(), interpreted.get());
  // Written back: the next entry compares again and runs compiled.
  for (Console* c : {compiled.get(), interpreted.get()}) {
    bus_write(c, kCode + 1, 0x42);
    c->cpu.pc = 0x2400;
  }
  console_step(compiled.get());
  console_step(interpreted.get());
  console_step(interpreted.get());
  EXPECT_EQ(compiled->interpreter_fallbacks, 2u);
  EXPECT_EQ(compiled->cpu.pc, 0x2405);
  expect_same(compiled.get(), interpreted.get());
}

TEST(CompiledStep, ResetMakesTheRegionCompareAgain) {
  ConsolePtr c = make_code_console();
  c->code_lookup = test_lookup;
  console_step(c.get());
  ASSERT_EQ(g_piece.cached_ok, 1u);
  uint64_t key = g_piece.cached_key;
  c->work_ram[0x401] = 0x99;  // behind the counters' back
  console_reset(c.get());     // a new generation: every key changes
  c->cpu.mpr[1] = 0xF8;
  c->cpu.pc = 0x2400;
  console_step(c.get());
  EXPECT_NE(g_piece.cached_key, key);
  EXPECT_EQ(g_piece.cached_ok, 0u);
  EXPECT_EQ(c->cpu.a, 0x99);  // interpreted
}
