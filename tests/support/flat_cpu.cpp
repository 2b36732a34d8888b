/*
 * Lets the CPU core run against a plain byte array. flat_cpu_init installs callbacks that find
 * their FlatCpu through ctx and append to one log in call order, and flat_cpu_step_bytes then runs
 * single instructions on it. Since ctx holds the object's address, a FlatCpu that is copied or
 * moved needs ctx set again.
 */
#include "tests/support/flat_cpu.h"

#include "console/cpu.h"
#include "console/interp.h"

static uint8_t flat_read(void* ctx, uint32_t phys) {
  FlatCpu* flat = static_cast<FlatCpu*>(ctx);
  // The mask wraps the address, which works because the size is a power of two; the log keeps the
  // address as the CPU gave it.
  uint8_t v = flat->memory[phys & (kFlatMemorySize - 1)];
  if (flat->logging) flat->log.push_back({kFlatRead, phys, v});
  return v;
}

static void flat_write(void* ctx, uint32_t phys, uint8_t value) {
  FlatCpu* flat = static_cast<FlatCpu*>(ctx);
  flat->memory[phys & (kFlatMemorySize - 1)] = value;
  if (flat->logging) flat->log.push_back({kFlatWrite, phys, value});
}

static void flat_port_store(void* ctx, int port, uint8_t value) {
  FlatCpu* flat = static_cast<FlatCpu*>(ctx);
  if (flat->logging) flat->log.push_back({kFlatPortStore, static_cast<uint32_t>(port), value});
}

static void flat_advance(void* ctx, int32_t clocks) {
  FlatCpu* flat = static_cast<FlatCpu*>(ctx);
  flat->advanced += clocks;
  if (flat->logging) flat->log.push_back({kFlatAdvance, 0, clocks});
  // Runs last, so the callback finds this advance already in the total and in the log.
  if (flat->on_advance) flat->on_advance(flat, clocks);
}

void flat_cpu_init(FlatCpu* flat) {
  flat->cpu = CpuState{};
  flat->memory.assign(kFlatMemorySize, 0);
  flat->log.clear();
  flat->logging = true;
  flat->advanced = 0;
  flat->on_advance = nullptr;
  for (int i = 0; i < 8; ++i) flat->cpu.mpr[i] = static_cast<uint8_t>(i);
  flat->cpu.s = 0xFF;
  flat->cpu.p = kFlagI;
  flat->cpu.ctx = flat;
  flat->cpu.read = flat_read;
  flat->cpu.write = flat_write;
  flat->cpu.port_store = flat_port_store;
  flat->cpu.advance = flat_advance;
}

void flat_cpu_poke(FlatCpu* flat, uint16_t logical, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    // Translated anew for each byte, so bytes that cross an 8 KiB window follow the next MPR, and
    // after $FFFF the address goes on at $0000.
    flat->memory[cpu_phys_addr(&flat->cpu, logical)] = b;
    logical = static_cast<uint16_t>(logical + 1);
  }
}

uint8_t flat_cpu_peek(const FlatCpu* flat, uint16_t logical) {
  return flat->memory[cpu_phys_addr(&flat->cpu, logical)];
}

std::vector<FlatAccess> flat_cpu_bus_log(const FlatCpu* flat) {
  std::vector<FlatAccess> out;
  for (const FlatAccess& a : flat->log) {
    if (a.kind == kFlatRead || a.kind == kFlatWrite) out.push_back(a);
  }
  return out;
}

int32_t flat_cpu_step_bytes(FlatCpu* flat, uint16_t pc, const std::vector<uint8_t>& bytes) {
  flat_cpu_poke(flat, pc, bytes);
  flat->cpu.pc = pc;
  // Memory and the registers other than PC carry over from the previous step; only the log and the
  // clock total start afresh.
  flat->log.clear();
  flat->advanced = 0;
  return interp_step(&flat->cpu);
}
