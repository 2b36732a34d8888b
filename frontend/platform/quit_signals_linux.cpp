#include <signal.h>

#include "frontend/platform/quit_signals.h"

namespace {

// Only async-signal-safe work here: SIGTERM's handler (SDL's) queues the quit.
void on_hangup(int) { raise(SIGTERM); }

}  // namespace

void platform_quit_on_hangup() {
  struct sigaction action {};
  action.sa_handler = on_hangup;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
}
