// The end of a run, on the window thread once the window loop is over: the
// threads stopped in their order, the reports, the SDL objects released, then
// the run's files written and the console freed.
#pragma once

struct FrontendState;

// Runs once after the window loop (never after an early exit of start-up).
// Returns the exit code of a normal end, 0: a failing write prints its
// message and the shutdown goes on.
int shutdown_run(FrontendState* state);


// The picture pipeline's buffers: the render contexts' output buffers and
// the frame log, which the main console stops pointing at. Only once no
// thread draws or publishes any more.
void shutdown_free_picture(FrontendState* state);
