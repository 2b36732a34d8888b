// The emitted compiled units of the forms program run under lockstep against
// the interpreter: no divergence for 600 frames in either style, nearly all
// instructions retired in compiled code, every opcode of the program run
// compiled, every exit of the region frame taken, the same bus accesses in
// the same order, and each injected fault reported at its instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/console_digest.h"
#include "console/cpu_tables.h"
#include "console/lockstep.h"
#include "tests/compiled/lockstep_run.h"
#include "tests/compiled/program_console.h"
#include "tests/support/emitter_trace.h"

// Runs the cforms program on a main console that may enter emitted code and on an interpreting
// reference, then judges the run by its counters, logs or digests. LockstepRun owns both consoles
// and the divergence state; emitter events are global counters, so clear_events comes before each
// run whose events are read. The bus test puts logging callbacks on both CPUs and wraps
// lockstep_hook in bus_hook, which finds its logs through the global g_bus. One test uses no
// lockstep and compares only end states. The last selects faults through the global
// g_emitter_fault, which has to be back at 0 before another run.
EMITTED_SET(emitted_cforms_opt)
EMITTED_SET(emitted_cforms_unopt)
EMITTED_SET(emitted_cforms_fault)

namespace {

struct StyleCase {
  const char* name;
  CodeLookupFn lookup;
  // Indexed by opcode, 256 entries. The entries are also summed to count opcodes, so they have to
  // be 0 or 1.
  const uint8_t* opcodes;
};
const StyleCase kStyles[] = {
    {"optimized", emitted_cforms_opt::compiled_code_lookup, emitted_cforms_opt::kOpcodesCompiled},
    {"unoptimized", emitted_cforms_unopt::compiled_code_lookup, emitted_cforms_unopt::kOpcodesCompiled},
};

}  // namespace

TEST(CompiledLockstep, FormsProgramAgreesWithTheInterpreterFor600Frames) {
  for (const StyleCase& style : kStyles) {
    SCOPED_TRACE(style.name);
    clear_events();
    LockstepRun run("cforms", style.lookup);
    ASSERT_TRUE(run.main);
    EXPECT_EQ(run.frames(600), 600) << run.state->text;
    EXPECT_EQ(run.state->diverged, 0);
    EXPECT_EQ(run.state->frames, 600u);
    // Each compared unit is counted as either compiled or interpreted, so a unit that escaped the
    // comparison would upset this sum.
    EXPECT_EQ(run.state->compared, run.stats.compiled + run.stats.interpreted);

    // The proof is not vacuous: compiled code did nearly all the work...
    double share = static_cast<double>(run.stats.compiled) / static_cast<double>(run.state->compared);
    // If nothing was compared the share is 0/0, a NaN, and this check fails as it should.
    EXPECT_GE(share, 0.95) << run.stats.compiled << " of " << run.state->compared;
    EXPECT_GT(run.main->compiled_entries, 0u);
    // ...ran every opcode the program's compiled code contains...
    std::string missing;
    int opcodes = 0;
    // Gathers the opcodes that never ran instead of stopping at the first, so one failure lists
    // them all, as in " 6D A9".
    for (int op = 0; op < 256; ++op) {
      opcodes += style.opcodes[op];
      if (style.opcodes[op] && !run.stats.opcode_compiled[op]) {
        char buf[8];
        std::snprintf(buf, sizeof(buf), " %02X", op);
        missing += buf;
      }
    }
    EXPECT_EQ(missing, "") << "opcodes never run compiled";
    // Without this floor an empty opcode table would leave the missing list empty and pass.
    EXPECT_GE(opcodes, 200);
    // ...and left its regions by every exit of the frame.
    for (int e : {kEmitExitRefused, kEmitExitStraddle, kEmitExitInterrupt, kEmitExitStop, kEmitExitWriteCheck,
                  kEmitExitTam, kEmitExitTransfer, kEmitExitLeftRegion, kEmitExitLiveMismatch, kEmitStoreContinued,
                  kEmitIoStoreContinued}) {
      EXPECT_GT(g_emitter_events[e], 0u) << emitter_event_name(e);
    }
  }
}

namespace {

// Bus accesses of one unit on each console, through logging callbacks.
struct BusAccess {
  int write;
  uint32_t phys;
  uint8_t value;
  bool operator==(const BusAccess&) const = default;
};
// Each log holds one unit at a time: bus_hook clears main_log in phase 0 and reference_log in
// phase 1. first_difference stays empty until a mismatch, and comparing ends there.
struct BusLogs {
  Console* main;
  Console* reference;
  std::vector<BusAccess> main_log, reference_log;
  uint64_t units = 0, accesses = 0, fetches_dropped = 0;
  std::string first_difference;
};
// Points at a local of the running test. The logging callbacks and bus_hook use it without a null
// check, so it has to be set before the first frame.
BusLogs* g_bus;

std::vector<BusAccess>* bus_log_of(void* ctx) { return ctx == g_bus->main ? &g_bus->main_log : &g_bus->reference_log; }
uint8_t logging_read(void* ctx, uint32_t phys) {
  uint8_t v = bus_read_callback(ctx, phys);
  bus_log_of(ctx)->push_back({0, phys, v});
  return v;
}
void logging_write(void* ctx, uint32_t phys, uint8_t value) {
  bus_log_of(ctx)->push_back({1, phys, value});
  bus_write_callback(ctx, phys, value);
}

// The accesses of an interpreted unit without its fetches of the opcode and
// operand bytes (its first reads, at PC onwards); *fetches counts them.
std::vector<BusAccess> without_fetches(const std::vector<BusAccess>& log, uint16_t pc, const uint8_t* mpr,
                                       int* fetches, int* length) {
  // Maps through the unit's own MPR values: logical $2400 with MPR1 = $F8 gives $F8 << 13 | $0400
  // = $1F0400. Mapping byte by byte keeps an instruction that crosses into the next 8 KB slot
  // right.
  auto phys = [&](uint16_t logical) { return static_cast<uint32_t>(mpr[logical >> 13]) << 13 | (logical & 0x1FFFu); };
  std::vector<BusAccess> data;
  *fetches = 0;
  *length = 1;
  for (const BusAccess& a : log) {
    // The length starts at 1 so that the opcode read can match, and its value then sets the real
    // length. For $8D, three bytes long, the reads at PC, PC+1 and PC+2 are dropped; a later read
    // of the same address is kept as data.
    if (!a.write && *fetches < *length && a.phys == phys(static_cast<uint16_t>(pc + *fetches))) {
      if (*fetches == 0) *length = kInstructionLength[a.value];
      ++*fetches;
      continue;
    }
    data.push_back(a);
  }
  return data;
}

// Lockstep, and per unit the two access lists compared: compiled code makes
// exactly the interpreter's data accesses.
void bus_hook(Console* console, int phase) {
  // Carried from phase 0 to phase 1, because the unit may change PC and the MPRs before its log is
  // examined.
  static int main_compiled;
  static uint16_t main_pc;
  static uint8_t main_mpr[8];
  BusLogs& b = *g_bus;
  if (phase == 0) {
    b.main_log.clear();
    main_compiled = g_in_compiled;
    main_pc = console->cpu.pc;
    std::memcpy(main_mpr, console->cpu.mpr, 8);
    lockstep_hook(console, 0);
    return;
  }
  Console* ref = b.reference;
  b.reference_log.clear();
  // Taken before lockstep_hook runs the reference through the unit, since its fetches are
  // recognised by the PC and mapping it started with.
  const uint16_t pc = ref->cpu.pc;
  uint8_t mpr[8];
  std::memcpy(mpr, ref->cpu.mpr, 8);
  lockstep_hook(console, 1);
  // Placed after lockstep_hook so that the lockstep itself continues while the first report is
  // kept.
  if (!b.first_difference.empty()) return;
  int fetch = 0, length = 0;
  std::vector<BusAccess> data = without_fetches(b.reference_log, pc, mpr, &fetch, &length);
  std::vector<BusAccess> main_data = b.main_log;
  int main_fetch = 0, main_length = 0;
  // Compiled code logs no instruction fetches, so its list is compared as it stands; an
  // interpreted unit on the main console needs the same filtering as the reference.
  if (!main_compiled) main_data = without_fetches(b.main_log, main_pc, main_mpr, &main_fetch, &main_length);
  b.units += 1;
  b.fetches_dropped += static_cast<uint64_t>(fetch);
  b.accesses += data.size();
  // A fetch count short of the length, such as 2 of 3, means the filter did not recognise the
  // instruction, so the data lists can't be relied on.
  if (fetch != length || data != main_data) {
    char text[128];
    std::snprintf(text, sizeof(text), "unit %llu at %04X (%s): %zu accesses on the main console, %zu interpreted",
                  static_cast<unsigned long long>(b.units), pc, main_compiled ? "compiled" : "interpreted",
                  main_data.size(), data.size());
    b.first_difference = text;
  }
}

}  // namespace

TEST(CompiledLockstep, BusAccessesAreTheInterpretersInOrder) {
  for (const StyleCase& style : kStyles) {
    SCOPED_TRACE(style.name);
    clear_events();
    LockstepRun run("cforms", style.lookup);
    ASSERT_TRUE(run.main);
    BusLogs logs;
    logs.main = run.main.get();
    logs.reference = run.reference.get();
    g_bus = &logs;
    for (Console* c : {run.main.get(), run.reference.get()}) {
      c->cpu.read = logging_read;
      c->cpu.write = logging_write;
    }
    // Replaces the run's own hook; bus_hook calls lockstep_hook in both phases, so divergence is
    // still detected.
    run.main->step_hook = bus_hook;
    EXPECT_EQ(run.frames(60), 60) << run.state->text;
    g_bus = nullptr;
    EXPECT_EQ(logs.first_difference, "");
    // Two empty logs would also agree, so a minimum amount of traffic is required.
    EXPECT_GT(logs.accesses, 100000u);
    EXPECT_GT(run.main->compiled_entries, 1000u);
  }
}

// The consoles run one after another for 120 frames. The null lookup makes the third a pure
// interpreter, and matching both others against it also proves them equal to each other.
TEST(CompiledLockstep, OptimizedUnoptimizedAndInterpretedEndInTheSameState) {
  ProgramLayout layout;
  ASSERT_TRUE(program_layout_load(&layout, "cforms"));
  ConsolePtr consoles[3] = {make_program_console(layout), make_program_console(layout),
                                make_program_console(layout)};
  CodeLookupFn lookups[3] = {emitted_cforms_opt::compiled_code_lookup, emitted_cforms_unopt::compiled_code_lookup,
                             nullptr};
  std::string digests[3];
  for (int k = 0; k < 3; ++k) {
    consoles[k]->code_lookup = lookups[k];
    for (int f = 0; f < 120; ++f) ASSERT_EQ(console_run_frame(consoles[k].get()), 1);
    ConsoleDigest d = console_digest(consoles[k].get());
    char text[160];
    console_digest_format(&d, text, sizeof(text));
    const CpuState& c = consoles[k]->cpu;
    char cpu[96];
    std::snprintf(cpu, sizeof(cpu), " pc=%04X a=%02X x=%02X y=%02X s=%02X p=%02X cycles=%llu", c.pc, c.a, c.x, c.y, c.s,
                  c.p, static_cast<unsigned long long>(c.cycles));
    // Registers and the cycle count join the digest text, so a mismatch in them shows directly in
    // the failure message.
    digests[k] = std::string(text) + cpu;
  }
  EXPECT_EQ(digests[0], digests[2]);
  EXPECT_EQ(digests[1], digests[2]);
  EXPECT_GT(consoles[0]->compiled_entries, 0u);
  EXPECT_EQ(consoles[2]->compiled_entries, 0u);
}

TEST(CompiledLockstep, InjectedFaultsAreReportedAtTheirInstruction) {
  struct Fault {
    int number;
    const char* label;
  };
  // Each number selects a fault in the emitted set, and the label gives the address at which the
  // report must place it.
  const Fault kFaults[] = {{1, "alu_forms"}, {2, "sub_jsr"}, {3, "rmw_forms"}};
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.label);
    clear_events();
    LockstepRun run("cforms", emitted_cforms_fault::compiled_code_lookup);
    ASSERT_TRUE(run.main);
    g_emitter_fault = fault.number;
    int frames = run.frames(10);
    // Cleared before any assertion can leave the test, so the fault can't leak into later runs.
    g_emitter_fault = 0;
    EXPECT_LT(frames, 10);
    ASSERT_EQ(run.state->diverged, 1);
    char want[64];
    std::snprintf(want, sizeof(want), "After the instruction at %04X:", program_label_value(run.layout, fault.label));
    EXPECT_NE(std::string(run.state->text).find(want), std::string::npos) << run.state->text;
  }
  // Without a fault selected the same set agrees with the interpreter.
  clear_events();
  // Shows that the divergences above come from the selected faults and not from the set itself.
  LockstepRun clean("cforms", emitted_cforms_fault::compiled_code_lookup);
  EXPECT_EQ(clean.frames(10), 10) << clean.state->text;
}
