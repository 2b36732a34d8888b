// Console timing, stepping and frames.
#pragma once
#include <cstdint>

#include "console/console.h"

void console_advance(void* ctx, int32_t master_clocks);
// Hands the CD unit and the PSG the clocks kept back from them while they
// were quiet. Called before anything reads or changes their state: their
// registers, the frame's sound.
void console_settle_sound(Console* console);
void console_port_store(void* ctx, int port, uint8_t value);
void console_on_instruction(void* ctx, int phase);
// True when console_on_instruction(console, phase) would call nothing: no
// hook of any kind is set. The interpreter then skips the call; the two
// must list the same hooks.
inline bool console_instruction_idle(const Console* console, int phase) {
  return !console->step_hook && !console->coverage && (phase != 0 || !console->extra_hook);
}
void console_reset(Console* console);
uint32_t console_step(Console* console);
int console_run_frame(Console* console);
