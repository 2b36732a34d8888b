// Reading and writing the effect cache. A file is validated whole before
// anything is installed, so a damaged cache never leaves half its clips.
#include "frontend/sfx_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/file_io.h"
#include "frontend/file_replace.h"

#include <bit>
static_assert(std::endian::native == std::endian::little, "cache frames are read and written as they lie in memory");

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'L', 'S', 'F', 'X', '2', 0};

int read_u32(FILE* f, uint32_t* v) {
  uint8_t b[4];
  if (fread(b, 1, 4, f) != 4) return -1;
  *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return 0;
}

}  // namespace

int sfxcache_load(const char* path, LauncherAudio* audio) {
  if (!path || !audio) return -1;
  FILE* f = file_open_utf8(path, "rb");
  if (!f) return -1;
  int16_t* parsed[kLauncherClips] = {};
  uint32_t counts[kLauncherClips] = {};
  char magic[8];
  int ok = fread(magic, 1, 8, f) == 8 && memcmp(magic, kMagic, 8) == 0;
  for (int i = 0; ok && i < kLauncherClips; i++) {
    int code = fgetc(f);
    uint32_t count = 0;
    ok = code == kSfxCacheCodes[i] && read_u32(f, &count) == 0 && count >= 1 && count <= kSfxCacheMaxFrames;
    if (!ok) break;
    parsed[i] = (int16_t*)malloc((size_t)count * 4);
    ok = parsed[i] != nullptr && fread(parsed[i], 4, count, f) == count;
    counts[i] = count;
  }
  fclose(f);
  if (!ok) {
    for (int16_t* p : parsed) free(p);
    return -1;
  }
  // The parsed buffers become the clips; the frames are little-endian pairs,
  // as they lie in memory on this host.
  for (int i = 0; i < kLauncherClips; i++) launcher_audio_install(audio, i, parsed[i], (int32_t)counts[i]);
  return 0;
}

int sfxcache_write(const char* path, int16_t* const clips[kLauncherClips], const int32_t frames[kLauncherClips]) {
  FileReplace replace;
  if (!path || file_replace_open(&replace, path) != 0) return -1;
  file_replace_write(&replace, kMagic, sizeof kMagic);
  for (int i = 0; i < kLauncherClips; i++) {
    uint8_t head[5] = {kSfxCacheCodes[i], (uint8_t)frames[i], (uint8_t)(frames[i] >> 8), (uint8_t)(frames[i] >> 16),
                       (uint8_t)(frames[i] >> 24)};
    file_replace_write(&replace, head, sizeof head);
    file_replace_write(&replace, clips[i], (size_t)frames[i] * 4);
  }
  return file_replace_commit(&replace);
}
