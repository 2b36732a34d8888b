// The interpreter: one HuC6280 instruction at a time, straight from guest
// memory through the CpuState's callbacks. It keeps no state of its own.
#pragma once
#include <cstdint>

#include "console/cpu.h"

// Executes exactly the instruction at cpu->pc, with a possible interrupt
// entry after it, and returns its CPU cycles (insn_cycles at the end).
int32_t interp_step(CpuState* cpu);

struct Console;
// The console's frame loop steps, run back to back while they are plain: no
// hook or the step hook alone, no coverage map, no compiled code, the
// console's own callbacks. Each step is the one console_step would make (a
// synthetic BIOS routine or one instruction through interp_step's path), with
// the same hook calls. Stops when the frame ends, after max_steps or once a
// hook leaves the console no longer plain; returns the steps run, 0 when the
// console is not plain.
int64_t interp_run_console(Console* console, int64_t max_steps);

// The operation of one decoded instruction; t is the T flag as it was before
// the instruction. *extra receives this instruction's extra cycles (0 when
// none). PC is already past the instruction.
void interp_execute(CpuState* cpu, uint8_t opcode, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                    uint8_t b6, int t, int32_t* extra);
