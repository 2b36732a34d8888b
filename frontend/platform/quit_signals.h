// The signals that end a run the way closing the window does. SDL turns an
// interrupt (SIGINT) and a termination request (SIGTERM) into a quit event;
// a closed terminal (SIGHUP) must end the run the same way, with the normal
// shutdown and its write-back, instead of killing the process.
#pragma once

// Call once SDL's video (and with it its signal handling) is up.
void platform_quit_on_hangup();
