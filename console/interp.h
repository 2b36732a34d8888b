// The interpreter: one HuC6280 instruction at a time, straight from guest
// memory through the CpuState's callbacks. It keeps no state of its own.
#pragma once
#include <cstdint>

#include "console/cpu.h"

// Executes exactly the instruction at cpu->pc, with a possible interrupt
// entry after it, and returns its CPU cycles (insn_cycles at the end).
int32_t interp_step(CpuState* cpu);

// The operation of one decoded instruction; t is the T flag as it was before
// the instruction. *extra receives this instruction's extra cycles (0 when
// none). PC is already past the instruction.
void interp_execute(CpuState* cpu, uint8_t opcode, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                    uint8_t b6, int t, int32_t* extra);
