// Everything start-up sets up for the window loop, the game thread and the
// shutdown: one record for the whole run.
#pragma once
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "console/lockstep.h"
#include "frontend/display_settings.h"
#include "frontend/game_thread.h"
#include "frontend/options.h"
#include "frontend/prep.h"
#include "frontend/publish.h"
#include "frontend/volume_settings.h"
#include "frontend/window_state.h"

struct SDL_Thread;

constexpr int kFrontendPathSize = 1024;
constexpr int kSaveBytes = 2048;

struct FrontendState {
  StartupOptions options;
  int32_t menu_hidden;  // VUD_MENU_HIDDEN, read at the very start

  VolumeSettings volumes;
  int32_t intro_to_menu;
  int32_t pause_in_background;
  int32_t record_sessions;

  char settings_path[kFrontendPathSize];  // empty: no settings file in this run
  char settings_folder[kFrontendPathSize];
  char folder_game_path[kFrontendPathSize];  // the folder route's .cue
  char folder_save_path[kFrontendPathSize];
  const char* game_path;  // null: none
  int32_t game_from_folder;
  char save_path[kFrontendPathSize];
  char menu_font_path[kFrontendPathSize];
  int32_t menu_font_pending;  // a copy of the game's font is still wanted
  int32_t launcher_on;

  int32_t game_loaded;
  int32_t save_loaded;
  // Why the save file must be kept as it is and never written over
  // (SaveKeep; 0: it may be replaced).
  int32_t save_rejected;
  FILE* save_lock;  // the loaded save held open under this process's lock; null none
  uint8_t session_start_save[kSaveBytes];
  int32_t code_installed;
  int32_t lockstep_on;
  int32_t sdl_started;

  Console console;
  Console reference;
  LockstepState lockstep;

  WindowState window;
  SDL_AudioStream* sound_stream;
  FrameHandshake handshake;
  PublishedFrame published;
  GameThread game;
  SDL_Thread* game_thread;
  PrepState prep;
  uint64_t game_start_ns;
};
