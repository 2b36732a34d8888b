// Everything start-up sets up for the window loop, the game thread and the
// shutdown: one record for the whole run.
#pragma once
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "console/lockstep.h"
#include "frontend/display_settings.h"
#include "frontend/game_thread.h"
#include "frontend/launcher_audio.h"
#include "frontend/launcher_entry.h"
#include "frontend/menu_state.h"
#include "frontend/motion_gpu.h"
#include "frontend/options.h"
#include "frontend/prep.h"
#include "frontend/profiler.h"
#include "frontend/publish.h"
#include "frontend/session_log.h"
#include "frontend/session_recorder.h"
#include "frontend/volume_settings.h"
#include "frontend/window_state.h"
#include "game/equipment_cache.h"
#include "picture/render_context.h"

struct SDL_Thread;
struct VdcFrameLog;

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
  // The record folder: --record, else the settings' "sessions" folder; empty
  // when no session is recorded.
  char record_folder[kFrontendPathSize];
  int32_t launcher_on;
  LauncherEntry launcher;  // set by main; null entries: no launcher in this run
  // The options menu's effect clips and their gains.
  LauncherAudio menu_audio;

  int32_t game_loaded;
  int32_t save_loaded;
  // Why the save file must be kept as it is and never written over
  // (SaveKeep; 0: it may be replaced).
  int32_t save_rejected;
  FILE* save_lock;  // the loaded save held open under this process's lock; null none
  uint8_t session_start_save[kSaveBytes];
  int32_t code_installed;
  int32_t lockstep_on;
  int32_t hook_installed;  // the game-knowledge step hook runs (never under lockstep)
  int32_t sdl_started;

  Console console;
  Console reference;
  LockstepState lockstep;

  WindowState window;
  MenuState menu;  // the game window's options menu
  SDL_AudioStream* sound_stream;
  FrameHandshake handshake;
  PublishedFrame published;
  GameThread game;
  SDL_Thread* game_thread;
  Profiler profiler;         // VUD_PROFILE: samples the window thread
  PlatformSampler* sampler;  // null without the profiler
  PrepState prep;
  uint64_t game_start_ns;

  // The picture pipeline's: the window's and the preparation's renderers,
  // each with a 2048 x 968 output buffer (null when it could not be had),
  // and the main console's frame log while frame capture is on.
  RenderContext window_render;
  RenderContext prep_render;
  EquipmentCache window_equipment;  // visual equipment's cells, one cache per context
  EquipmentCache prep_equipment;
  VdcFrameLog* frame_log;
  // Smooth-motion images the window thread drew (on the CPU or the GPU),
  // and their time.
  int64_t motion_images;
  uint64_t motion_image_ns;
  GpuMotion gpu_motion;  // the window thread's; usable 0 without it

  SessionLog input_script;  // --input, read before the game loads
  SessionRecorder recorder;
  int32_t recording;  // the recorder was started: the game thread records
};
