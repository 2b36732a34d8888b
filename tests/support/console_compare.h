// Compares two consoles' observable state: the CPU record, the clocks and
// their pending counts, the timer, RAM and its page counters, the sound
// samples and the digests of VRAM, picture and CD RAM. For tests that run one
// workload two ways that must agree.
#pragma once
#include <string>

struct Console;

// The name of the first field that differs, or "" when none does.
std::string console_compare_state(const Console* a, const Console* b);
