// The launcher: before the game starts, the window shows the title canvas
// with its logo glow, the three title rows, the typed messages and the tune,
// with the game's own effects recorded on a hidden console. The player moves
// between the rows, starts the game or opens the options menu.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>

#include "frontend/launcher_entry.h"

// Runs the launcher on the window thread. 1 to start the game (also at once
// when the launcher cannot be set up), 0 to quit the program.
int launcher_run(SDL_AudioStream* stream, LauncherContext* context, const char* disc_path,
                 const char* settings_folder, const char* test_folder);

// The ticks a pass runs: how many 30 Hz ticks are due at now, at most 4 (1
// under the test script), moving *next_tick on by one period each; then a
// stall of more than four periods drops what was missed.
int launcher_due_ticks(uint64_t now_ns, uint64_t* next_tick_ns, int test_mode);
