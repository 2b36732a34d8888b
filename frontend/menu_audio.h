// The game's music while the options menu pauses the game: a copy of the
// console on which only time passes (the hardware advanced by the clock, the
// BIOS sound driver's tick run where an interrupt would have called it),
// merged back into the console when the menu closes; and the menu's own
// effect clips mixed on top.
#pragma once
#include <SDL3/SDL_atomic.h>

#include <cstdint>

#include "console/bios_services.h"
#include "console/console.h"
#include "frontend/launcher_audio.h"

constexpr int kMenuSoundFrames = 737;  // one menu sound frame: 2,948 bytes

struct ShadowMachine {
  Console console;             // the copy
  BiosRoutineMap routine_map;  // the copy's own routine map
  double clock_remainder;      // fraction of a master clock carried between steps
  uint32_t copied;             // 1 while the copy is valid
  uint32_t step_count;         // steps since the copy was taken
  uint32_t samples_per_step;   // the sample count of the step that took the copy
  uint32_t ticks_run;          // sound ticks run on the copy (for tests and reports)
};

// The menu's effect player: the window thread asks for a clip (index + 1)
// through request; the game thread plays it.
struct MenuEffectPlayer {
  SDL_AtomicInt request;
  int32_t current;     // -1: none
  int32_t position;    // stereo frames of the current clip already played
  float effects_gain;  // the game thread's copy of the menu's effects gain
};

// Runs the copy forward by the time of n samples at 44,100 Hz; with out,
// writes n stereo frames of the copy's PSG output (padded with the last pair,
// silence when there is none). Takes the copy on the first call after a merge.
void menuaudio_advance_shadow(ShadowMachine* shadow, Console* console, int16_t* out, int n);

// Merges a valid copy into the console and ends it: work RAM but the stack
// page, and the sound chip but the console's own output rings and callbacks.
// Returns the step count, or 0 (nothing changed) without a copy.
int menuaudio_merge_shadow(ShadowMachine* shadow, Console* console);

// Runs the sound driver's tick on the console to its end (at most 200,000
// steps), as an interrupt handler would call it.
void menuaudio_run_sound_tick(Console* console);

// Starts a requested clip and adds one menu sound frame's worth of the
// current clip, at the player's effects gain, into frame (kMenuSoundFrames
// stereo frames).
void menuaudio_mix_effect(MenuEffectPlayer* player, const LauncherAudio* clips, int16_t* frame);

struct GameThread;

// The two copies of the program's life: the menu's, fed while the menu is
// open, and the replay copy that repeats a recorded menu pause on the main
// console (a replayed session) or on the lockstep reference console.
ShadowMachine* menuaudio_menu_shadow();
ShadowMachine* menuaudio_replay_shadow();

// Runs n steps of samples each on the replay copy of console with no output,
// then merges it: the same driver and sound-chip state as the recorded pause.
void menuaudio_replay(Console* console, int n, int samples);

// On the game thread, every paused pass while the menu is open: tops the
// sound stream up with the copy's music, the CD music and the menu's clips.
void menuaudio_feed(GameThread* game);
