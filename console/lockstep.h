// Lockstep comparison: a reference console runs every unit interpreted beside
// the main console, and the first difference stops the run with a report.
#pragma once
#include <cstddef>
#include <cstdint>

struct Console;

constexpr int kLockstepTextSize = 8192;
constexpr int kLockstepRing = 16;

struct LockstepSnapshot {
  uint16_t pc;
  uint8_t a, x, y, s, p, speed;
  uint8_t mpr[8];
  uint8_t irq_request;
  uint64_t cycles;
  uint64_t master_clock;
};

struct LockstepState {
  Console* main;
  Console* reference;
  uint64_t compared;
  uint64_t frames;
  int32_t diverged;
  char text[kLockstepTextSize];
  LockstepSnapshot before;
  LockstepSnapshot ring[kLockstepRing];
  int32_t ring_index;
};

void lockstep_hook(Console* console, int phase);
int32_t lockstep_frame_check(LockstepState* state);
int lockstep_compare_memory(LockstepState* state, const char* name, const void* main_block,
                            const void* reference_block, size_t size, size_t unit);
void lockstep_report(LockstepState* state, const char* reason);
void lockstep_printf(LockstepState* state, const char* format, ...) __attribute__((format(printf, 2, 3)));
void lockstep_print_state(LockstepState* state, const char* label, const LockstepSnapshot* snapshot);
// Clears the counters, report and ring and points the state at both consoles.
void lockstep_start(LockstepState* state, Console* main, Console* reference);
