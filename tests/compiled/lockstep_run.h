// Two consoles running an emitted program under lockstep: the main one with
// a set's compiled code, the reference interpreted; counts of the units run
// compiled and interpreted and of the opcodes run compiled.
#pragma once
#include <memory>

#include "console/lockstep.h"
#include "tests/compiled/program_console.h"
#include "tests/support/emitter_trace.h"

struct RunStats {
  uint64_t compiled = 0;
  uint64_t interpreted = 0;
  uint8_t opcode_compiled[256] = {};
};
inline RunStats* g_stats;

inline void stats_hook(Console* console, int phase) {
  if (phase == 0 && g_stats) {
    uint16_t pc = console->cpu.pc;
    uint8_t op = bus_read(console, static_cast<uint32_t>(console->cpu.mpr[pc >> 13]) << 13 | (pc & 0x1FFFu));
    if (g_in_compiled) {
      g_stats->compiled += 1;
      g_stats->opcode_compiled[op] = 1;
    } else {
      g_stats->interpreted += 1;
    }
  }
  lockstep_hook(console, phase);
}

// A main console running a set's compiled code and its interpreted reference.
struct LockstepRun {
  ProgramLayout layout;
  ConsolePtr main;
  ConsolePtr reference;
  std::unique_ptr<LockstepState> state = std::make_unique<LockstepState>();
  RunStats stats;

  LockstepRun(const char* side_file, CodeLookupFn set_lookup) {
    if (!program_layout_load(&layout, side_file)) return;
    main = make_program_console(layout);
    reference = make_program_console(layout);
    lockstep_start(state.get(), main.get(), reference.get());
    g_traced_set_lookup = set_lookup;
    main->code_lookup = traced_lookup;
    main->step_hook = stats_hook;
    main->lockstep = state.get();
    g_stats = &stats;
  }
  ~LockstepRun() { g_stats = nullptr; }

  // Frames until one diverges; the frames run.
  int frames(int count) {
    for (int f = 0; f < count; ++f) {
      if (console_run_frame(main.get()) != 1) {
        ADD_FAILURE() << "frame " << f << " did not finish";
        return f;
      }
      if (lockstep_frame_check(state.get()) != 0) return f;
    }
    return count;
  }
};

inline void clear_events() {
  for (uint64_t& e : g_emitter_events) e = 0;
  g_emitter_trace_on = 1;
  g_emitter_fault = 0;
}
