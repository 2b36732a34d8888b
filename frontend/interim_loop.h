// A stand-in for the window loop until it lands: it shows the newest
// published frame and lets the game thread pace itself.
#pragma once

struct FrontendState;

void interim_window_loop(FrontendState* state);
