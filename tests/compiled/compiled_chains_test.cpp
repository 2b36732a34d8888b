// Variant chains over program overlays in one CD RAM bank (tests/programs/
// cchain.s): three compiled variants of the code at $6000 and one that was
// never compiled, swapped in by the program; and two variants at $7000 whose
// first page is the same code, so that both match and the chain order
// decides. Everything runs under lockstep against the interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/compiled/lockstep_run.h"

EMITTED_SET(emitted_cchain_opt)
EMITTED_SET(emitted_cchain_unopt)

namespace {

// The overlays in the side file's order, which is their precedence.
enum { kA, kB, kC, kP, kQ, kS84, kS85, kVariants };
constexpr int kU = 3;  // in the list of what $6000 can hold: A, B, C, U
constexpr uint16_t kOverlayAt = 0x6000;
constexpr uint16_t kPairAt = 0x7000;
constexpr uint16_t kEdgeAt = 0x7FFF;
constexpr int kOverlayBank = 0x86;

struct ChainSet {
  const char* name;
  CodeLookupFn lookup;
  uint32_t regions;
  uint32_t chains;
  const int* overlay;
  const uint16_t* start;
  uint64_t* calls;
  uint64_t* runs;
};

#define CHAIN_SET(ns, label) \
  {label, ns::compiled_code_lookup, ns::kCompiledRegionCount, ns::kVariantChainCount, \
   ns::kRegionOverlay, ns::kRegionStart, ns::g_region_calls, ns::g_region_runs}

const ChainSet kSets[] = {
    CHAIN_SET(emitted_cchain_opt, "optimized"),
    CHAIN_SET(emitted_cchain_unopt, "unoptimized"),
};

// The set's region for each compiled overlay, followed from its destination.
bool find_variants(const ChainSet& set, int region[kVariants]) {
  for (int v = 0; v < kVariants; ++v) {
    region[v] = -1;
    uint16_t dest = v < kP ? kOverlayAt : v < kS84 ? kPairAt : kEdgeAt;
    for (uint32_t k = 0; k < set.regions; ++k) {
      if (set.overlay[k] == v && set.start[k] == dest) region[v] = static_cast<int>(k);
    }
    if (region[v] < 0) return false;
  }
  return true;
}

void clear_counts(const ChainSet& set) {
  clear_events();
  std::fill(set.calls, set.calls + set.regions, 0);
  std::fill(set.runs, set.runs + set.regions, 0);
}

// Which of the overlays copied to at (length bytes) bank $86 now holds, or -1.
int overlay_in_ram(const ProgramLayout& layout, Console* c, uint16_t at, const char* const* labels, int count,
                   int length) {
  for (int k = 0; k < count; ++k) {
    uint16_t src = program_label_value(layout, labels[k]);
    bool same = true;
    for (int j = 0; j < length && same; ++j) {
      uint8_t want = layout.image.bytes[static_cast<size_t>(src - 0x4000 + j)];  // image bank 0 is at $4000
      same = bus_read(c, static_cast<uint32_t>(kOverlayBank) << 13 | ((at + j) & 0x1FFFu)) == want;
    }
    if (same) return k;
  }
  return -1;
}

}  // namespace

TEST(CompiledChains, OverlaysInOneCdRamBankAgreeWithTheInterpreterFor600Frames) {
  for (const ChainSet& set : kSets) {
    SCOPED_TRACE(set.name);
    int region[kVariants];
    ASSERT_TRUE(find_variants(set, region));
    // One chain of A, B, C at $6000 and one of P, Q at $7000 at least.
    EXPECT_GE(set.chains, 2u);
    EXPECT_NE(set.lookup(3, kOverlayBank, kOverlayAt & 0x1FFF), nullptr);
    // The same bank in another slot, and bank $87 in that slot, have no table.
    EXPECT_EQ(set.lookup(2, kOverlayBank, kOverlayAt & 0x1FFF), nullptr);
    EXPECT_EQ(set.lookup(3, 0x87, kOverlayAt & 0x1FFF), nullptr);
    clear_counts(set);
    LockstepRun run("cchain", set.lookup);
    ASSERT_TRUE(run.main);
    EXPECT_EQ(run.frames(600), 600) << run.state->text;
    EXPECT_EQ(run.state->diverged, 0);
    for (int v = 0; v < kVariants; ++v) EXPECT_GT(set.runs[region[v]], 0u) << "variant " << v;
    // U is interpreted every pass; the rest is mostly compiled.
    EXPECT_GT(run.stats.interpreted, 0u);
    EXPECT_GT(run.stats.compiled, 2 * run.stats.interpreted);
    EXPECT_GT(g_emitter_events[kEmitExitRefused], 0u);
    EXPECT_GT(g_emitter_events[kEmitExitPieceRefused], 0u);
  }
}

TEST(CompiledChains, EachOverlayRunsItsOwnVariantAndTheFirstOfTwoMatchingOnesWins) {
  const char* const kAtOverlay[] = {"ovl_a_src", "ovl_b_src", "ovl_c_src", "ovl_u_src"};
  const char* const kAtPair[] = {"ovl_p_src", "ovl_q_src"};
  for (const ChainSet& set : kSets) {
    SCOPED_TRACE(set.name);
    int region[kVariants];
    ASSERT_TRUE(find_variants(set, region));
    clear_counts(set);
    LockstepRun run("cchain", set.lookup);
    ASSERT_TRUE(run.main);
    Console* c = run.main.get();
    uint64_t calls[kVariants], runs[kVariants];
    auto snapshot = [&] {
      for (int v = 0; v < kVariants; ++v) {
        calls[v] = set.calls[region[v]];
        runs[v] = set.runs[region[v]];
      }
    };
    auto called = [&](int v) { return set.calls[region[v]] - calls[v]; };
    auto ran = [&](int v) { return set.runs[region[v]] - runs[v]; };
    int seen_overlay[4] = {}, seen_pair[2] = {}, seen_second_page = 0, seen_edge[2] = {};
    for (int steps = 0; steps < 400000 && run.state->diverged == 0; ++steps) {
      uint16_t pc = c->cpu.pc;
      if (c->cpu.mpr[3] != kOverlayBank ||
          (pc != kOverlayAt && pc != kPairAt && pc != kPairAt + 0x100 && pc != kEdgeAt)) {
        console_step(c);
        continue;
      }
      int which = pc == kOverlayAt ? overlay_in_ram(run.layout, c, kOverlayAt, kAtOverlay, 4, 48)
                  : pc == kEdgeAt  ? c->cpu.mpr[4] - 0x84
                                   : overlay_in_ram(run.layout, c, kPairAt, kAtPair, 2, 0x120);
      ASSERT_GE(which, 0) << "pc " << pc;
      uint64_t entries = c->compiled_entries, fallbacks = c->interpreter_fallbacks;
      uint64_t straddles = g_emitter_events[kEmitExitStraddle];
      snapshot();
      console_step(c);
      if (pc == kOverlayAt) {
        SCOPED_TRACE(kAtOverlay[which]);
        EXPECT_EQ(c->compiled_entries, entries + 1);
        // Variants ahead of the one in RAM are tried and refuse; it runs; the
        // ones after it are not called.
        for (int v = kA; v <= kC; ++v) {
          EXPECT_EQ(called(v), v <= which ? 1u : 0u) << "variant " << v;
          EXPECT_EQ(ran(v), v == which ? 1u : 0u) << "variant " << v;
        }
        // U was never compiled: all three refuse and the step interprets.
        EXPECT_EQ(c->interpreter_fallbacks, fallbacks + (which == kU ? 1u : 0u));
        seen_overlay[which] = 1;
      } else if (pc == kPairAt) {
        SCOPED_TRACE(kAtPair[which]);
        // Both pieces at $7000 match; P, first in the chain, runs, and Q is
        // not called, whichever overlay is in RAM.
        EXPECT_EQ(ran(kP), 1u);
        EXPECT_EQ(called(kQ), 0u);
        EXPECT_EQ(c->interpreter_fallbacks, fallbacks);
        seen_pair[which] = 1;
      } else if (pc == kEdgeAt) {
        ASSERT_LE(which, 1);
        SCOPED_TRACE(which ? "bank $85 at $8000" : "bank $84 at $8000");
        // Both banks hold the operand, so both pieces match; with $85 mapped
        // the first variant refuses at its window check and the chain goes
        // on to the second.
        EXPECT_EQ(called(kS84), 1u);
        EXPECT_EQ(ran(kS84), which == 0 ? 1u : 0u);
        EXPECT_EQ(called(kS85), which == 1 ? 1u : 0u);
        EXPECT_EQ(ran(kS85), which == 1 ? 1u : 0u);
        EXPECT_EQ(g_emitter_events[kEmitExitStraddle], straddles + (which == 1 ? 1u : 0u));
        EXPECT_EQ(c->interpreter_fallbacks, fallbacks);
        seen_edge[which] = 1;
      } else if (which == 1) {
        // Q's second page: P refuses there, Q runs.
        EXPECT_EQ(called(kP), 1u);
        EXPECT_EQ(ran(kP), 0u);
        EXPECT_EQ(ran(kQ), 1u);
        EXPECT_EQ(c->interpreter_fallbacks, fallbacks);
        seen_second_page = 1;
      }
      if (::testing::Test::HasFailure()) break;
      if (seen_overlay[0] && seen_overlay[1] && seen_overlay[2] && seen_overlay[3] && seen_pair[0] && seen_pair[1] &&
          seen_second_page && seen_edge[0] && seen_edge[1]) {
        break;
      }
    }
    EXPECT_EQ(run.state->diverged, 0) << run.state->text;
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(seen_overlay[k]) << kAtOverlay[k];
    EXPECT_TRUE(seen_pair[0] && seen_pair[1] && seen_second_page);
    EXPECT_TRUE(seen_edge[0] && seen_edge[1]);
  }
}
