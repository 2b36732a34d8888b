// Instant dialog: the console's extra hook (called before every guest
// instruction) clears the text printer's per-character wait just before the
// printer reads it.
#pragma once

#include "game/game_data.h"

struct Console;

// The console's hook signature; the console calls the extra hook at phase 0 only.
void hook_instant_dialog(Console* console, int phase);

// True when the installed tables make instant dialog work; the frame loop
// installs the hook only then, so an empty table costs nothing per instruction.
bool hook_instant_dialog_available();

// Takes instant dialog's table from data (null or incomplete: off).
void instant_dialog_install(const GameData* data);
