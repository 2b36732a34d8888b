// The interpreter's fast run: plain instructions back to back with the
// registers and the hardware's clock counts held in locals, handed back to the
// console at every access that is not plain memory, at every advance that has
// work to do and when the run ends.
#pragma once
#include <cstdint>

struct Console;

// Runs instructions exactly as interp_step would, for a console whose steps
// are plain (no hook, no coverage map, no compiled code, the console's own
// callbacks), until max_steps are run, the frame ends, or the next
// instruction is one it leaves to interp_step: an interrupt about to be taken,
// a synthetic BIOS routine's address, an instruction not wholly in plain
// memory, a block transfer or BRK. The console is then exactly as those single
// steps would have left it. Returns the instructions run.
int64_t interp_run_fast(Console* console, int64_t max_steps);
