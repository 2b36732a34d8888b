// A CpuState on a flat 2 MiB physical memory (bank << 13 | offset) whose
// callbacks log every access, port store and advance in order. Tests of the
// CPU core, the interpreter and anything built on them share it.
#pragma once
#include <cstdint>
#include <vector>

#include "console/cpu_state.h"

constexpr uint32_t kFlatMemorySize = 2u << 20;

enum FlatAccessKind : uint8_t {
  kFlatRead,
  kFlatWrite,
  kFlatAdvance,    // address 0, value = master clocks
  kFlatPortStore,  // address = port
};

struct FlatAccess {
  FlatAccessKind kind;
  uint32_t address;
  int32_t value;
  bool operator==(const FlatAccess&) const = default;
};

struct FlatCpu {
  CpuState cpu;  // first, so that ctx can be the FlatCpu itself
  std::vector<uint8_t> memory;
  std::vector<FlatAccess> log;
  bool logging;
  int64_t advanced;  // master clocks handed to advance() in total
  // Called after each advance with the clocks advanced; may raise irq lines.
  void (*on_advance)(FlatCpu* flat, int32_t clocks);
};

// Zeroed memory, MPRs 0-7 = banks 0..7 (logical = physical below 64 KiB),
// S = $FF, P = I set, callbacks installed (read, write, port_store, advance);
// on_instruction left null.
void flat_cpu_init(FlatCpu* flat);

// Writes bytes at a logical address through the current MPRs (no log entry).
void flat_cpu_poke(FlatCpu* flat, uint16_t logical, const std::vector<uint8_t>& bytes);
uint8_t flat_cpu_peek(const FlatCpu* flat, uint16_t logical);

// Places bytes at logical pc, points PC there, clears the log and runs one
// interp_step; returns its cycles.
int32_t flat_cpu_step_bytes(FlatCpu* flat, uint16_t pc, const std::vector<uint8_t>& bytes);

// The reads and writes of the log, without advances and port stores.
std::vector<FlatAccess> flat_cpu_bus_log(const FlatCpu* flat);
