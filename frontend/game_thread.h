// The "game" thread: owns the main console (and under --lockstep the
// reference console), runs one console frame per pacing signal, queues the
// frame's sound and publishes the finished frame.
#pragma once
#include <atomic>
#include <cstdint>

#include "console/mix_settings.h"
#include "frontend/options.h"
#include "frontend/pacing.h"
#include "frontend/publish.h"
#include "frontend/menu_audio.h"
#include "frontend/sound_queue.h"

struct Console;
struct LockstepState;
struct SDL_Thread;
struct SessionLog;
struct SessionRecorder;
struct VdcFrameLog;

constexpr int64_t kGameFrameSteps = 10000000;
// The boot program runs this long before the options menu may open.
constexpr int32_t kMenuBlockedFrames = 4000;
// 262 lines of 1,365 master clocks at 21,477,270 Hz, truncated.
constexpr uint64_t kFramePeriodNs = static_cast<uint64_t>(kPacingFramePeriodNs);
constexpr uint64_t kDeviceWaitLongNs = 49954671;
constexpr uint32_t kPacingWaitMs = 35;
constexpr uint32_t kQueueWaitMaxMs = 33;
// Compiled regions keep their guest frames on the native stack, and lockstep
// runs a second console beside them: the thread gets far more than the
// default.
constexpr int64_t kGameThreadStackBytes = 16 * 1024 * 1024;
constexpr const char* kLockstepReportFile = "lockstep_divergence.txt";

// Fixed for the whole run before the thread starts.
struct GameRunSettings {
  int32_t lockstep;
  int32_t turbo;
  int32_t frames_limit;  // -1: off
  int32_t audio_log;
  int32_t has_cd_unit;
  int32_t hook_installed;  // the game-knowledge hook runs (never under lockstep)
  int64_t frame_step_limit;  // kGameFrameSteps; tests lower it
};

// The intro skip, set up by start-up and advanced once per frame.
struct IntroSkipState {
  int32_t straight_to_menu;
  int32_t intro_to_menu;
  int32_t fast_forward;
  int32_t last_intro_stage;
  int32_t frames_counted;
  uint8_t previous_buttons;
  uint8_t held_mask;
  uint8_t forced_run;
  FrameList skip_at;
  int32_t skip_index;
};

struct GameThread {
  Console* console;
  Console* reference;       // under --lockstep, else null
  LockstepState* lockstep;  // under --lockstep, else null
  FrameHandshake* handshake;
  PublishedFrame* frame;
  SDL_Semaphore* prep_semaphore;
  VdcFrameLog* frame_log;  // the main console's frame log while frame capture is possible, else null
  PublishStaging staging;
  PublishStats publish_stats;
  GameRunSettings run;
  IntroSkipState intro;
  SessionLog* input_script;   // --input: the script drives the pad; else null
  SessionRecorder* recorder;  // a session is recorded; else null

  // Shared with the window thread.
  std::atomic<int32_t> game_quit;
  std::atomic<int32_t> game_error;
  std::atomic<int32_t> game_paused;
  std::atomic<int32_t> menu_open;
  std::atomic<int32_t> menu_blocked;
  std::atomic<int32_t> pad_buttons;
  std::atomic<int32_t> instant_dialog_flag;
  std::atomic<int32_t> smooth_fades_flag;  // the smooth_fades setting, read by the publisher
  std::atomic<int32_t> frame_capture_on;
  std::atomic<int32_t> menu_test_frame;  // -1: none pending
  std::atomic<int32_t> frame_counter;    // console frames run since start-up
  // 1 while the intro skip fast-forwards (nothing is published meanwhile);
  // the window's frame timing restarts after it.
  std::atomic<int32_t> fast_forwarding;
  // Under frame_mutex: gains the options menu changed, applied at the next frame.
  MixSettings pending_mix;
  int32_t pending_mix_set;

  SoundQueue sound;
  // The options menu's effect player and its clips (the menu's LauncherAudio,
  // read only once the threads run); a new effects gain comes under
  // frame_mutex like the pending MixSettings.
  MenuEffectPlayer menu_effects;
  const LauncherAudio* menu_clips;
  float pending_effects_gain;
  int32_t pending_effects_gain_set;

  // Private to the thread.
  uint64_t own_deadline_ns;
  uint64_t previous_start_ns;
  uint64_t previous_duration_ns;
  uint64_t first_frame_ns;
  int32_t first_frame_seen;
  int32_t device_mode;
  int32_t queue_high;
  int32_t stall_count;
  int32_t menu_font_pending;
  const char* menu_font_path;  // where an accepted copy is saved; null: not saved
  int32_t dialog_state;     // instant dialog on for this frame
  int32_t dialog_recorded;  // the last state recorded into the session
};

// Clears the thread record to its start-up state (no frame run, nothing
// pending, no console).
void game_thread_init(GameThread* game);

// Creates the "game" thread running fn(context) with kGameThreadStackBytes of
// stack; null with SDL's error set when it cannot.
SDL_Thread* game_thread_create(int (*fn)(void* context), void* context);

// Thread body; context is the GameThread. Returns 0 after signalling
// frame_ready_semaphore once, so a window thread waiting for a frame wakes.
int game_thread_main(void* context);

// One console frame: 0 after it, -1 when it did not finish or the lockstep
// check diverged.
int game_thread_run_frame(GameThread* game);

// The window thread's side of a quit: the flag, then one signal so that a
// thread waiting for its pacing wakes at once.
void game_thread_request_quit(GameThread* game);
