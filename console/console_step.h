// Console timing, stepping and frames.
#pragma once
#include <cstdint>

struct Console;

void console_advance(void* ctx, int32_t master_clocks);
void console_port_store(void* ctx, int port, uint8_t value);
void console_on_instruction(void* ctx, int phase);
void console_reset(Console* console);
uint32_t console_step(Console* console);
int console_run_frame(Console* console);
