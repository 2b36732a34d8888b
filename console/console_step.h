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
// The step hook when it is the only hook console_on_instruction would call
// for this phase (else null): the interpreter then calls it directly. Kept in
// step with console_on_instruction like console_instruction_idle.
inline ConsoleHookFn console_sole_step_hook(const Console* console, int phase) {
  if (console->coverage || (phase == 0 && console->extra_hook)) return nullptr;
  return console->step_hook;
}
void console_reset(Console* console);
uint32_t console_step(Console* console);
int console_run_frame(Console* console);
