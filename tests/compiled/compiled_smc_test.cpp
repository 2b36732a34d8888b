// Code that changes under compiled code: overlays served by a variant chain,
// live operands rewritten by the program, an immediate rewritten inside the
// running piece, an overlay that was never compiled. Lockstep against the
// interpreter for 600 frames in both styles.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/compiled/lockstep_run.h"

EMITTED_SET(emitted_csmc_opt)
EMITTED_SET(emitted_csmc_unopt)
EMITTED_SET(emitted_csmc_fault)

TEST(CompiledSmc, ChangingCodeAgreesWithTheInterpreterFor600Frames) {
  struct Style {
    const char* name;
    CodeLookupFn lookup;
    uint32_t chains;
  };
  const Style kStyles[] = {
      {"optimized", emitted_csmc_opt::compiled_code_lookup, emitted_csmc_opt::kVariantChainCount},
      {"unoptimized", emitted_csmc_unopt::compiled_code_lookup, emitted_csmc_unopt::kVariantChainCount},
  };
  for (const Style& style : kStyles) {
    SCOPED_TRACE(style.name);
    // The two compiled overlays share the addresses at $3000: a chain serves them.
    EXPECT_GE(style.chains, 1u);
    clear_events();
    LockstepRun run("csmc", style.lookup);
    ASSERT_TRUE(run.main);
    EXPECT_EQ(run.frames(600), 600) << run.state->text;
    EXPECT_EQ(run.state->diverged, 0);
    // Most of the work is compiled; the never-compiled overlay, the refused
    // piece and the rewritten jump's other target are interpreted.
    EXPECT_GT(run.stats.compiled, 4 * run.stats.interpreted);
    EXPECT_GT(run.stats.interpreted, 0u);
    EXPECT_GT(run.main->interpreter_fallbacks, 0u);
    for (int e : {kEmitExitRefused, kEmitExitWriteCheck, kEmitExitLiveMismatch, kEmitExitInterrupt, kEmitExitStop}) {
      EXPECT_GT(g_emitter_events[e], 0u) << emitter_event_name(e);
    }
  }
}

TEST(CompiledSmc, ChainRunsTheVariantWhoseBytesAreInRam) {
  // Stop at the first entry of each overlay and look at which variant ran.
  ProgramLayout layout;
  ASSERT_TRUE(program_layout_load(&layout, "csmc"));
  ConsolePtr c = make_program_console(layout);
  c->code_lookup = emitted_csmc_opt::compiled_code_lookup;
  CompiledEntry at_overlay = emitted_csmc_opt::compiled_code_lookup(1, 0xF8, 0x1000);
  ASSERT_NE(at_overlay, nullptr);
  // Bank $F8 in another slot, or another work RAM mirror, has no table.
  EXPECT_EQ(emitted_csmc_opt::compiled_code_lookup(2, 0xF8, 0x1000), nullptr);
  EXPECT_EQ(emitted_csmc_opt::compiled_code_lookup(1, 0xF9, 0x1000), nullptr);
  int seen[3] = {};
  for (int steps = 0; steps < 200000 && !(seen[0] && seen[1] && seen[2]); ++steps) {
    if (c->cpu.pc == 0x3000 && c->cpu.mpr[1] == 0xF8) {
      uint8_t first = c->work_ram[0x1000 + 1];  // the overlays differ in their first operand
      int which = first == 24 ? 0 : first == 16 ? 1 : 2;
      uint64_t entries = c->compiled_entries, fallbacks = c->interpreter_fallbacks;
      uint64_t cycles = c->cpu.cycles;
      console_step(c.get());
      EXPECT_EQ(c->compiled_entries, entries + 1);
      // A and B run compiled through the chain; C, never compiled, is refused
      // by both variants and interpreted in the same step.
      EXPECT_EQ(c->interpreter_fallbacks, fallbacks + (which == 2 ? 1u : 0u)) << which;
      EXPECT_GT(c->cpu.cycles, cycles);
      seen[which] = 1;
      continue;
    }
    console_step(c.get());
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST(CompiledSmc, InjectedFaultIsReportedAtItsInstruction) {
  clear_events();
  LockstepRun run("csmc", emitted_csmc_fault::compiled_code_lookup);
  ASSERT_TRUE(run.main);
  g_emitter_fault = 1;
  run.frames(10);
  g_emitter_fault = 0;
  ASSERT_EQ(run.state->diverged, 1);
  char want[64];
  std::snprintf(want, sizeof(want), "After the instruction at %04X:", program_label_value(run.layout, "wait"));
  EXPECT_NE(std::string(run.state->text).find(want), std::string::npos) << run.state->text;
}
