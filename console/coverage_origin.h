// Origin tracking that the bus callbacks run while Console.origin_map is set:
// which disc byte each RAM byte came from.
#pragma once
#include <cstdint>

struct Console;

void coverage_note_read(Console* console, uint32_t phys, uint8_t value);
void coverage_note_write(Console* console, uint32_t phys, uint8_t value);
