// The console's bus: physical memory map, the I/O page and the lazy video sync.
#pragma once
#include <cstdint>

struct Console;

uint8_t bus_read(Console* console, uint32_t phys);
// What bus_read gives for memory (ROM, work RAM, CD RAM, save RAM), without
// side effects: the I/O page reads as $FF, never through io_read.
uint8_t bus_peek(const Console* console, uint32_t phys);
void bus_write(Console* console, uint32_t phys, uint8_t value);
uint8_t io_read(Console* console, uint32_t offset);
void io_write(Console* console, uint32_t offset, uint8_t value);

// The CpuState.read / CpuState.write of a console (ctx is the Console).
uint8_t bus_read_callback(void* ctx, uint32_t phys);
void bus_write_callback(void* ctx, uint32_t phys, uint8_t value);
// The same accesses as the two above, through callbacks of other addresses:
// a CPU with these never takes the interpreter's inline route, so lockstep's
// reference console checks that route against the callbacks.
uint8_t bus_read_reference(void* ctx, uint32_t phys);
void bus_write_reference(void* ctx, uint32_t phys, uint8_t value);

// Runs the video over the clocks that passed since its last run and computes
// next_video_event.
void console_sync_video(Console* console);
void console_compute_next_video_event(Console* console);
// A PSG register write ($0800-$0BFF) at the clocks handed to the hardware so
// far: the CD unit and the PSG take the clocks kept back from them, the PSG
// the write, and the span they may be kept waiting again is worked out.
void console_psg_write(Console* console, uint32_t offset, uint8_t value);

// Charges n CPU cycles inside the current instruction and hands their clocks
// to the hardware at once.
