// The synthetic BIOS's shared operations on a console: charging accesses,
// spending a path's cycles, guest returns and calls.
#pragma once
#include <cstdint>

#include "console/bios_services.h"

struct Console;

void sbios_charge_access(Console* console, uint16_t logical);
void sbios_spend(Console* console, int32_t total_cycles);
