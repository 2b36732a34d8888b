// The effect cache "launcher_sfx.bin": the three effects the hidden console
// recorded, so later runs need no recording. Little-endian: the magic
// "QVLSFX2\0", then for $13, $12 and $17 in this order a code byte, a u32
// count of stereo frames (1..440,999) and the frames.
#pragma once
#include <cstdint>

#include "frontend/launcher_audio.h"

constexpr const char* kSfxCacheFileName = "launcher_sfx.bin";
constexpr uint8_t kSfxCacheCodes[kLauncherClips] = {0x13, 0x12, 0x17};
constexpr uint32_t kSfxCacheMaxFrames = 440999;

// Reads the file and installs its clips into audio. 0 when read and
// installed; -1 when the file is missing, short or damaged (audio unchanged).
int sfxcache_load(const char* path, LauncherAudio* audio);

// Writes three clips (in the order of kSfxCacheCodes) through a temporary
// file and a rename. 0 when the file is in place, else -1.
int sfxcache_write(const char* path, int16_t* const clips[kLauncherClips], const int32_t frames[kLauncherClips]);
