// Start-up's game-knowledge step: the trackers' reset, the program id and
// the step hook.
#pragma once

struct Console;

// Without lockstep: resets the trackers, sets the program id to -1, installs
// the current tables and hook_dispatch as the console's step hook, and
// prints one line for each feature that stays off.
void game_knowledge_start(Console* console);

// Under lockstep no game-knowledge hook runs: the program id stays 0.
void game_knowledge_stay_off();
