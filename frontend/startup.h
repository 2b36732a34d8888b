// Start-up: from the command line to the window loop. frontend_main is the
// body of SDL_main; the steps it is made of are here too so that each can be
// run on its own.
#pragma once
#include <cstdint>

#include "frontend/frontend_state.h"

struct CdUnit;

// ".cue" or ".CUE" after at least one more character: a disc.
bool startup_is_cue_path(const char* path);

// With bios_path: that image plus the disc; a .cue path: the synthetic BIOS
// plus the disc; anything else: a card image. 0, or -1 when it did not load
// (set-up prints its own BIOS and CD errors). console must be zeroed.
int startup_load_game(Console* console, const char* bios_path, const char* game_path);

// The backup RAM file: --save, else the folder route's path, else
// "saves/<name>.brm" under the working directory, the name being the game
// file's name up to its last '.'. 0, or -1 when it does not fit.
int startup_save_path(char* out, int size, const char* option_save, const char* folder_save, const char* game_path);

enum SaveLoadResult : int {
  kSaveLoaded = 0,
  kSaveAbsent = 1,    // no file: a new save memory
  kSaveRejected = 2,  // a file that is not exactly 2,048 bytes: kept, never written over
  kSaveUnreadable = 3,  // a file that is there but cannot be read: kept, never written over
};

// Takes the file into save_ram only when it holds exactly 2,048 bytes, and
// prints the line for the outcome.
SaveLoadResult startup_load_backup_ram(uint8_t* save_ram, const char* path);

// Compiled code or interpreter (with its line), then lockstep or the
// game-knowledge hook, for a loaded and reset console.
void startup_choose_code(FrontendState* state);

// The reference console loaded as the main one, reset, given the main
// console's mix and the session start save, and hooked for the comparison.
// Lockstep goes off without a word when the reference does not load.
void startup_setup_lockstep(FrontendState* state);
// Lockstep when it is still on (a reference console beside the main one),
// else the game-knowledge hook and its trackers.
void startup_lockstep_or_hooks(FrontendState* state);

// The console's gains from the volumes (a CD game without --mf-mix); prints
// the volumes line when print is set.
void startup_mix_gains(FrontendState* state, int print);

// The windowed size from the display settings, or --window-size.
void startup_window_size(const DisplaySettings* display, const StartupOptions* options, int* width, int* height);

// The intro skip and the options menu's permission, from the options.
void startup_intro_skip(FrontendState* state);

// SDL_main's body. Returns the process exit code. On the way to the window
// loop it leaves everything in *state; state must be value-initialised.
int frontend_main(FrontendState* state, int argc, char** argv);
