// Stand-ins for the window loop and the shutdown until those land: the loop
// shows the newest published frame and lets the game thread pace itself; the
// shutdown stops the game thread, prints the run's end lines and frees
// everything. Neither writes any file.
#pragma once

struct FrontendState;

void interim_window_loop(FrontendState* state);
// Returns the exit code of a normal end (0).
int interim_shutdown(FrontendState* state);
