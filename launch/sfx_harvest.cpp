// The harvest of the hidden console's recording and the WAV export.
#include "launch/sfx_harvest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/menufont.h"
#include "frontend/sfx_cache.h"
#include "frontend/wav_file.h"

// Turns recordings into things that outlast the job: clips for the launcher's audio, the effect
// cache, the menu font and, in the export, WAV files. Both entry points end by clearing their job,
// so whatever is to be kept is copied or written before that. The harvest takes a job whose
// recording is done and joins its thread before the clear; the export runs the recorder directly
// on the calling thread. A file that cannot be written does not stop the remaining work.
void launcher_store_effects(HiddenConsoleJob* job, LauncherAudio* audio, const char* cache_path,
                            int32_t* menu_font_pending, const char* menu_font_path) {
  int recorded = 0;
  for (int i = 0; i < job->count && i < kMaxRecordedEffects; i++) {
    if (!job->clips[i]) continue;
    recorded++;
    // The job's clips are freed at the end, so the audio gets its own copy at 4 bytes per stereo
    // frame. Without memory for it, that effect is left out.
    if (i < kLauncherClips && job->clip_frames[i] > 0 && audio) {
      size_t bytes = (size_t)job->clip_frames[i] * 4;
      int16_t* copy = (int16_t*)malloc(bytes);
      if (copy) {
        memcpy(copy, job->clips[i], bytes);
        launcher_audio_install(audio, i, copy, job->clip_frames[i]);
      }
    }
  }
  std::printf("Launcher: Orvane effects recorded by the hidden console: %d of %d (%ld frames).\n", recorded,
              (int)job->count, (long)job->frames_run);

  // Only a full set in the order of kSfxCacheCodes is stored; otherwise a recording cut short by a
  // cancel would be cached.
  bool complete = job->count == kLauncherClips && recorded == kLauncherClips;
  for (int i = 0; complete && i < kLauncherClips; i++) complete = job->codes[i] == kSfxCacheCodes[i];
  if (complete && cache_path && cache_path[0]) {
    // A failure stays silent: the next launch records again.
    if (sfxcache_write(cache_path, job->clips, job->clip_frames) == 0)
      std::printf("Launcher: effects stored in %s.\n", cache_path);
  }

  if (menu_font_pending && *menu_font_pending && job->vram_copy) {
    uint8_t block[kMenuFontBytes];
    // The VRAM positions count words and the copy holds bytes, hence the factor 2. The cursor is
    // fetched separately and becomes the last tile of the block.
    memcpy(block, job->vram_copy + 2 * kMenuFontVramTiles, (size_t)(kMenuFontTiles - 1) * kMenuFontTileBytes);
    memcpy(block + (kMenuFontTiles - 1) * kMenuFontTileBytes, job->vram_copy + 2 * kMenuFontVramCursor,
           kMenuFontTileBytes);
    if (menufont_accept(block)) {
      *menu_font_pending = 0;
      if (menu_font_path && menu_font_path[0] && menufont_save(menu_font_path) == 0)
        std::printf("Menu font copied from the game (%s).\n", menu_font_path);
    }
  }

  if (job->thread) {
    SDL_SetAtomicInt(&job->cancel, 1);
    SDL_WaitThread(job->thread, nullptr);
    job->thread = nullptr;
  }
  launcher_clear_job(job);
}

namespace {

// 16 s of the tune.
constexpr int kMusicFrames = 705600;
// Two samples a frame for 16 x 44,100 frames come to about 2.8 MB, too much to put on a stack
// lightly.
int16_t music_buffer[2 * kMusicFrames];

int write_or_say(const char* path, const int16_t* frames, uint32_t n) {
  if (wav_write_file(path, frames, n) == 0) return 0;
  std::printf("--launcher-wav: could not write %s\n", path);
  return -1;
}

}  // namespace

int launcher_export_wav(const char* game_path, const char* folder) {
  static HiddenConsoleJob job;
  memset(&job, 0, sizeof job);
  SDL_strlcpy(job.disc_path, game_path ? game_path : "", sizeof job.disc_path);
  // Codes $10 to $2F, so clip i belongs to effect $10 + i.
  for (int i = 0; i < 32; i++) job.codes[i] = (uint8_t)(0x10 + i);
  job.count = 32;
  // The folder is made when missing, as --coverage and --save do; when it
  // cannot be, each file below says so.
  SDL_CreateDirectory(folder);
  int failed = 0;
  // A failed recording leaves no clips, so no effect files are written, but the tune is still
  // exported and the result is 1.
  if (launcher_record_effects(&job) != 0) {
    std::printf("Hidden console did not reach the game (%ld frames).\n", (long)job.frames_run);
    failed = 1;
  }
  SDL_SetAtomicInt(&job.done, 1);
  char path[2048];
  for (int i = 0; i < job.count; i++) {
    // An effect that made no sound has no clip, which does not count as a failure.
    if (!job.clips[i]) continue;
    std::snprintf(path, sizeof path, "%s/sfx_%02X.wav", folder, job.codes[i]);
    if (write_or_say(path, job.clips[i], (uint32_t)job.clip_frames[i]) == 0)
      std::printf("Effect $%02X: %.2f s -> %s\n", job.codes[i], job.clip_frames[i] / 44100.0, path);
    else
      failed = 1;
  }
  launcher_clear_job(&job);

  LauncherAudio audio{};
  launcher_audio_reset(&audio, 1.0f, 1.0f);
  launcher_render_audio(&audio, music_buffer, kMusicFrames);
  std::snprintf(path, sizeof path, "%s/music.wav", folder);
  if (write_or_say(path, music_buffer, kMusicFrames) == 0)
    std::printf("Launcher music: 16 s -> %s\n", path);
  else
    failed = 1;
  launcher_audio_reset(&audio, 0.0f, 0.0f);
  return failed;
}
