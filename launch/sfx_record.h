// Recording the game's own sound effects on a hidden console: a second,
// invisible console boots the player's disc with the synthetic BIOS, RUN is
// pressed on a fixed schedule until the game has installed its sound tables,
// and then each wanted effect is requested from the sound driver and its PSG
// output recorded until it has died away.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>

constexpr int kMaxRecordedEffects = 64;
constexpr int kVramCopyBytes = 65536;

struct HiddenConsoleJob {
  SDL_Thread* thread;
  SDL_AtomicInt done;
  SDL_AtomicInt cancel;
  char disc_path[1024];
  int32_t count;
  uint8_t codes[kMaxRecordedEffects];
  int16_t* clips[kMaxRecordedEffects];
  int32_t clip_frames[kMaxRecordedEffects];
  uint8_t* vram_copy;  // 65,536 bytes, each word low byte first; null when absent
  int32_t frames_run;
  int32_t success;
};

// The recording's schedule and limits. The defaults fit the supported disc;
// tests may shorten the schedule.
struct SfxRecordSchedule {
  int32_t frame_limit;        // boot frames at most
  int32_t check_frame;        // the track table address is noted here
  int32_t run_windows[3][2];  // RUN held from .. to (inclusive)
  int32_t pulse_period;       // from check_frame: RUN held for pulse_length of every period
  int32_t pulse_length;
  int32_t settle;       // frames after the start before silence is looked for
  int32_t quiet_level;  // a frame is silent when every sample lies in -level..level
  int32_t quiet_end;    // silent frames that end an effect
  int32_t effect_limit; // frames recorded per effect at most
  int32_t trailing_cut; // stereo frames cut per trailing silent frame
  int32_t gap;          // frames run between two effects
};
extern const SfxRecordSchedule kSfxRecordSchedule;

// The whole recording on the calling thread with the given schedule (null:
// the product's). 0 on success; -1 when set-up failed or the game's start was
// not seen in time.
int launcher_record_effects(HiddenConsoleJob* job, const SfxRecordSchedule* schedule = nullptr);

// The "sfx" thread's body: the recording, then done = 1.
int launcher_sfx_thread(void* job);

// Starts the launcher's job on a thread named "sfx" for the three launcher
// effects. 0 when the thread runs, -1 when it could not be created.
int launcher_start_effects_job(HiddenConsoleJob* job, const char* cue_path);

// Stops a job without harvesting it: cancel, join, free, zero.
void launcher_cancel_effects_job(HiddenConsoleJob* job);

// Frees the clips and the VRAM copy and zeroes the job (the thread must have
// been joined).
void launcher_clear_job(HiddenConsoleJob* job);
