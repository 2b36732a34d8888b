// The hidden console's recording. It runs interpreted with no hooks and a
// mix that keeps only the channels the sound driver's effect set plays.
#include "launch/sfx_record.h"

#include <cstdlib>
#include <cstring>

#include "bios/psg_driver.h"
#include "bios/work_ram.h"
#include "console/console.h"
#include "console/console_setup.h"
#include "console/console_step.h"

// Boots a second console frame by frame until the sound track table address changes, waits for
// silence, then requests the effects one by one and keeps their sound in the job. The thread body
// wraps that and sets done last, so a reader that sees it finds the results written. Until the
// join the job is shared with the thread, and cancel is how the owner asks it to stop. Clearing
// comes after the join, since it frees what the thread writes.
const SfxRecordSchedule kSfxRecordSchedule = {
    7000, 2560, {{1644, 1649}, {1965, 1970}, {2487, 2495}}, 40, 6, 150, 8, 20, 240, 735, 30,
};

namespace {

constexpr uint8_t kPadRun = 0x08;
// 240 frames of the largest frame sound a console frame can hold.
constexpr int kScratchFrames = 245760;

// By default the pulses hold RUN in frames 2560-2565, 2600-2605 and so on, after the three fixed
// windows.
bool run_held(const SfxRecordSchedule& s, int f) {
  for (const auto& w : s.run_windows)
    if (f >= w[0] && f <= w[1]) return true;
  return f >= s.check_frame && (f - s.check_frame) % s.pulse_period < s.pulse_length;
}

bool frame_silent(const Console* c, int level) {
  for (int i = 0; i < c->psg_sample_count; i++)
    if (c->psg_samples[i] < -level || c->psg_samples[i] > level) return false;
  return true;
}

// A direct write into work RAM counts as a write for the compiled code's
// guards, like one through the bus.
void poke_work_ram(Console* c, uint16_t address, uint8_t value) {
  c->work_ram[address & 0x1FFF] = value;
  c->page_write_count[console_work_ram_page(address)]++;
}

}  // namespace

// Expects clips and clip_frames zeroed, with disc_path, codes and count filled in. A result of 0
// does not promise every clip: a cancel after the start also gives 0, and a silent effect leaves
// its clip null.
int launcher_record_effects(HiddenConsoleJob* job, const SfxRecordSchedule* schedule) {
  const SfxRecordSchedule& s = schedule ? *schedule : kSfxRecordSchedule;
  Console* c = (Console*)calloc(1, sizeof(Console));
  if (!c) return -1;
  if (console_setup(c, nullptr, job->disc_path) != 0) {
    console_teardown(c);  // what set-up made before it failed
    free(c);
    return -1;
  }
  console_reset(c);
  c->mix = MixSettings{1, 0.0f, 0.678f, 0.0f, 0.0f, 1, 0};

  // Boot: RUN on the schedule until the game installs its own track table.
  int frames = 0, start = -1, recording = 0;
  uint8_t noted[2] = {0, 0};
  for (int f = 0; f < s.frame_limit; f++) {
    if (SDL_GetAtomicInt(&job->cancel)) break;
    // The bytes are noted before this frame runs. Changes count only from the next frame on, as
    // noted holds just zeros until now.
    if (f == s.check_frame) {
      noted[0] = c->work_ram[kPsgTrackTable & 0x1FFF];
      noted[1] = c->work_ram[(kPsgTrackTable + 1) & 0x1FFF];
    }
    if (start < 0) {
      bool changed = f > s.check_frame && (c->work_ram[kPsgTrackTable & 0x1FFF] != noted[0] ||
                                           c->work_ram[(kPsgTrackTable + 1) & 0x1FFF] != noted[1]);
      if (!changed) {
        c->joy_buttons = run_held(s, f) ? kPadRun : 0;
        console_run_frame(c);
        frames++;
        continue;
      }
      start = f;
    }
    c->joy_buttons = 0;
    console_run_frame(c);
    frames++;
    // By default 150 frames must pass after the start before a silent one ends the boot;
    // frame_limit covers this wait too.
    if (f >= start + s.settle && frame_silent(c, s.quiet_level)) {
      recording = 1;
      break;
    }
  }
  // A cancel after the start still counts as a start seen.
  job->success = recording || (start >= 0 && SDL_GetAtomicInt(&job->cancel)) ? 1 : 0;

  if (job->success) {
    int16_t* scratch = (int16_t*)malloc((size_t)kScratchFrames * 4);
    for (int i = 0; i < job->count && i < kMaxRecordedEffects; i++) {
      if (SDL_GetAtomicInt(&job->cancel)) break;
      poke_work_ram(c, kPsgRequest, job->codes[i]);
      poke_work_ram(c, kPsgRequestWave, 0);
      poke_work_ram(c, kBiosPsgStatus, c->work_ram[kBiosPsgStatus & 0x1FFF] & 0x7F);
      // quiet also counts silence before the first sound, so a request that stays silent ends
      // after quiet_end frames without a clip. Keeping begins with the first audible frame.
      int quiet = 0, started = 0;
      long kept = 0;
      for (int n = 0; n < s.effect_limit && quiet < s.quiet_end; n++) {
        c->joy_buttons = 0;
        console_run_frame(c);
        frames++;
        if (!frame_silent(c, s.quiet_level)) {
          quiet = 0;
          started = 1;
        } else {
          quiet++;
        }
        if (started && scratch) {
          long add = c->psg_sample_count / 2;
          if (kept + add > kScratchFrames) add = kScratchFrames - kept;
          memcpy(scratch + 2 * kept, c->psg_samples, (size_t)add * 4);
          kept += add;
        }
      }
      // The silent frames that ended the effect were kept too and come off here: 20 x 735 = 14,700
      // stereo frames by default. If effect_limit stopped it in mid-sound, quiet is 0 and nothing
      // is cut.
      kept -= (long)quiet * s.trailing_cut;
      if (kept > 0 && started && scratch) {
        int16_t* clip = (int16_t*)malloc((size_t)kept * 4);
        if (clip) {
          memcpy(clip, scratch, (size_t)kept * 4);
          job->clips[i] = clip;
          job->clip_frames[i] = (int32_t)kept;
        }
      }
      for (int g = 0; g < s.gap; g++) {
        console_run_frame(c);
        frames++;
      }
    }
    free(scratch);
  }

  // Taken even when the boot failed, but before the console is torn down. The word 0x1234 is
  // stored as 34 12.
  job->vram_copy = (uint8_t*)malloc(kVramCopyBytes);
  if (job->vram_copy) {
    for (int w = 0; w < kVramCopyBytes / 2; w++) {
      job->vram_copy[2 * w] = (uint8_t)c->vdc.vram[w];
      job->vram_copy[2 * w + 1] = (uint8_t)(c->vdc.vram[w] >> 8);
    }
  }
  job->frames_run = frames;
  console_teardown(c);
  free(c);
  return job->success ? 0 : -1;
}

int launcher_sfx_thread(void* data) {
  HiddenConsoleJob* job = (HiddenConsoleJob*)data;
  launcher_record_effects(job);
  SDL_SetAtomicInt(&job->done, 1);
  return 0;
}

// The job is overwritten, so it must hold no running thread or buffers, and it must stay in place
// until the join because the thread works on it directly. Clip slots 0 to 2 follow the order of
// these codes.
int launcher_start_effects_job(HiddenConsoleJob* job, const char* cue_path) {
  memset(job, 0, sizeof *job);
  SDL_strlcpy(job->disc_path, cue_path ? cue_path : "", sizeof job->disc_path);
  job->codes[0] = 0x13;
  job->codes[1] = 0x12;
  job->codes[2] = 0x17;
  job->count = 3;
  job->thread = SDL_CreateThread(launcher_sfx_thread, "sfx", job);
  return job->thread ? 0 : -1;
}

// Freeing null does nothing, so a partly filled job can be cleared, and the zeroing makes a second
// call harmless.
void launcher_clear_job(HiddenConsoleJob* job) {
  for (int16_t*& clip : job->clips) free(clip);
  free(job->vram_copy);
  memset(job, 0, sizeof *job);
}

// The recorder looks at cancel before each boot frame and each effect, so the join can wait out an
// effect under way, by default up to 240 frames and the gap of 30.
void launcher_cancel_effects_job(HiddenConsoleJob* job) {
  if (job->thread) {
    SDL_SetAtomicInt(&job->cancel, 1);
    SDL_WaitThread(job->thread, nullptr);
    job->thread = nullptr;
  }
  launcher_clear_job(job);
}
