// The HuC6280 register block and its per-instruction cycle bookkeeping.
// It is the first member of Console, so a Console pointer is a CpuState pointer.
#pragma once
#include <cstdint>


using CpuReadFn = uint8_t (*)(void* ctx, uint32_t phys);
using CpuWriteFn = void (*)(void* ctx, uint32_t phys, uint8_t value);
using CpuPortStoreFn = void (*)(void* ctx, int port, uint8_t value);
using CpuAdvanceFn = void (*)(void* ctx, int32_t master_clocks);
using CpuInstructionFn = void (*)(void* ctx, int phase);

// Status bits of CpuState.p.
constexpr uint8_t kFlagC = 0x01;
constexpr uint8_t kFlagZ = 0x02;
constexpr uint8_t kFlagI = 0x04;
constexpr uint8_t kFlagD = 0x08;
constexpr uint8_t kFlagB = 0x10;
constexpr uint8_t kFlagT = 0x20;
constexpr uint8_t kFlagV = 0x40;
constexpr uint8_t kFlagN = 0x80;

// Interrupt lines in irq_request / irq_disable / irq_pending.
constexpr uint8_t kIrq2 = 0x01;   // CD unit
constexpr uint8_t kIrq1 = 0x02;   // VDC
constexpr uint8_t kIrqTimer = 0x04;

struct CpuState {
  uint8_t a, x, y, s, p;
  uint16_t pc;
  uint8_t mpr[8];
  uint8_t mpr_latch;
  uint8_t speed;
  uint64_t cycles;
  uint8_t irq_request;
  uint8_t irq_disable;
  uint8_t irq_pending;
  int32_t interrupts_taken;
  uint16_t pc_before_interrupt;
  int32_t insn_cycles;
  int32_t extra_clocks;
  int32_t clocks_done;
  uint8_t block_transfer;
  uint8_t sbios_i_at_entry;
  uint8_t sbios_irq_sampled;
  uint8_t sbios_irq_sample;
  void* ctx;
  CpuReadFn read;
  CpuWriteFn write;
  CpuPortStoreFn port_store;
  CpuAdvanceFn advance;
  CpuInstructionFn on_instruction;
  uint8_t stop;
};

