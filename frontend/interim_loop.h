// Stand-in for the shutdown until it lands: it stops the game thread, prints
// the run's end lines and frees everything. It writes no file.
#pragma once

struct FrontendState;

// Returns the exit code of a normal end (0).
int interim_shutdown(FrontendState* state);
