// The process entry hands the start to SDL, which calls SDL_main with the
// arguments in UTF-8.
#define SDL_MAIN_HANDLED 1
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>

#include <new>

#include "frontend/startup.h"
#include "launch/launcher_loop.h"
#include "launch/sfx_harvest.h"

int SDL_main(int argc, char** argv) {
  // Far too large for the stack; one record for the whole run.
  FrontendState* state = new (std::nothrow) FrontendState();
  if (state == nullptr) {
    SDL_Log("No memory to start.");
    return 1;
  }
  state->launcher.export_wav = launcher_export_wav;
  state->launcher.run = launcher_run;
  int code = frontend_main(state, argc, argv);
  delete state;
  return code;
}

int main(int argc, char** argv) {
  // On Windows SDL rebuilds the UTF-8 arguments from the process command line
  // when given none; elsewhere there is no such source, and the arguments
  // the system passed are already UTF-8.
  return SDL_RunApp(argc, argv, SDL_main, nullptr);
}
