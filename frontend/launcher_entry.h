// The launcher's entry points, handed to start-up by the program's main. The
// launcher builds on the front end (its settings, menu, input and drawing), so
// the front end reaches it only through these pointers; a run without them
// (the front end's own tests) has no launcher.
#pragma once

struct LauncherEntry {
  // The --launcher-wav export: 0 when everything was written, else 1.
  int (*export_wav)(const char* game_path, const char* folder);
};
