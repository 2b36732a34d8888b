// The launcher's entry points, handed to start-up by the program's main. The
// launcher builds on the front end (its settings, menu, input and drawing), so
// the front end reaches it only through these pointers; a run without them
// (the front end's own tests) has no launcher.
#pragma once
#include <cstdint>

#include "frontend/volume_settings.h"

struct SDL_AudioStream;
struct MenuState;
struct WindowState;

// What start-up hands the launcher: the settings it may change through its
// options menu, the window and the menu record to use.
struct LauncherContext {
  VolumeSettings* volumes;
  int32_t* intro_to_menu;
  int32_t* pause_in_background;
  MenuState* menu;
  const char* settings_path;  // null or empty: no settings file
  WindowState* window;
  int32_t* menu_font_pending;  // the game's font is still wanted (null: never)
  const char* menu_font_path;  // where an accepted font is saved (null or empty: not saved)
  // The pictures' folder; null: "launcher/" beside the executable.
  const char* picture_folder;
};

struct LauncherEntry {
  // The --launcher-wav export: 0 when everything was written, else 1.
  int (*export_wav)(const char* game_path, const char* folder);
  // The launcher's loop: 1 to start the game, 0 to quit the program.
  int (*run)(SDL_AudioStream* stream, LauncherContext* context, const char* disc_path, const char* settings_folder,
             const char* test_folder);
};
