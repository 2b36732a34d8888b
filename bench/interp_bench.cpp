// Interpreted HuC6280 instructions per second on a loop of loads, stores,
// arithmetic, branches and a subroutine call in work RAM, and that rate as a
// multiple of the console's own (about 1.8 million instructions per second
// at fast speed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/interp.h"

constexpr double kRealTimeInstructionsPerSecond = 1.8e6;

struct BenchMachine {
  CpuState cpu;
  int64_t clocks;
  uint8_t memory[2u << 20];
};

static uint8_t bench_read(void* ctx, uint32_t phys) {
  return static_cast<BenchMachine*>(ctx)->memory[phys & ((2u << 20) - 1)];
}
static void bench_write(void* ctx, uint32_t phys, uint8_t value) {
  static_cast<BenchMachine*>(ctx)->memory[phys & ((2u << 20) - 1)] = value;
}
static void bench_advance(void* ctx, int32_t clocks) { static_cast<BenchMachine*>(ctx)->clocks += clocks; }

// The loop lives in work RAM (bank $F8 in MPR1) at $2200; it reads a table
// at $2300, writes one at $2400 and keeps counters in the zero page.
static std::vector<uint8_t> bench_program() {
  std::vector<uint8_t> p;
  auto here = [&] { return static_cast<int>(p.size()); };
  auto branch_to = [&](uint8_t op, int target) {
    p.push_back(op);
    p.push_back(static_cast<uint8_t>(target - (here() + 1)));
  };
  const int loop = here();
  p.insert(p.end(), {0xA2, 0x00});  // LDX #$00
  const int inner = here();
  p.insert(p.end(), {0xBD, 0x00, 0x23,   // LDA $2300,X
                     0x18,               // CLC
                     0x69, 0x03,         // ADC #$03
                     0x9D, 0x00, 0x24,   // STA $2400,X
                     0xA5, 0x10,         // LDA $10
                     0x49, 0x5A,         // EOR #$5A
                     0x85, 0x10,         // STA $10
                     0xE6, 0x11,         // INC $11
                     0xE8,               // INX
                     0xE0, 0x40});       // CPX #$40
  branch_to(0xD0, inner);                // BNE inner
  p.insert(p.end(), {0xB1, 0x12,         // LDA ($12),Y
                     0xC8});             // INY
  const int jsr_at = here();
  p.insert(p.end(), {0x20, 0x00, 0x00});  // JSR sub (patched below)
  branch_to(0x80, loop);                  // BRA loop
  const int sub = here();
  p.insert(p.end(), {0x48, 0x68, 0x60});  // PHA; PLA; RTS
  const uint16_t sub_address = static_cast<uint16_t>(0x2200 + sub);
  p[jsr_at + 1] = static_cast<uint8_t>(sub_address);
  p[jsr_at + 2] = static_cast<uint8_t>(sub_address >> 8);
  return p;
}

static void BM_InterpretedInstructions(benchmark::State& state) {
  static BenchMachine machine;
  std::memset(&machine, 0, sizeof machine);
  CpuState& cpu = machine.cpu;
  for (int i = 0; i < 8; ++i) cpu.mpr[i] = static_cast<uint8_t>(i);
  cpu.mpr[1] = 0xF8;
  cpu.mpr[7] = 0x00;
  cpu.s = 0xFF;
  cpu.p = kFlagI;
  cpu.speed = 1;
  cpu.ctx = &machine;
  cpu.read = bench_read;
  cpu.write = bench_write;
  cpu.advance = bench_advance;
  const std::vector<uint8_t> program = bench_program();
  const uint32_t work = 0xF8u << 13;
  std::memcpy(&machine.memory[work | 0x0200], program.data(), program.size());
  for (int i = 0; i < 0x40; ++i) machine.memory[work | (0x0300 + i)] = static_cast<uint8_t>(i * 7);
  machine.memory[work | 0x12] = 0x00;
  machine.memory[work | 0x13] = 0x23;  // ($12) = $2300
  cpu.pc = 0x2200;

  constexpr int kBatch = 1000;
  int64_t instructions = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) interp_step(&cpu);
    instructions += kBatch;
  }
  benchmark::DoNotOptimize(machine.clocks);
  state.SetItemsProcessed(instructions);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (seconds > 0) {
    state.counters["x_real_time"] = static_cast<double>(instructions) / seconds / kRealTimeInstructionsPerSecond;
  }
}
BENCHMARK(BM_InterpretedInstructions);
