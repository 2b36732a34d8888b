// Taking a finished recording: the clips into a LauncherAudio, the effect
// cache file, and the game's font for the menu.
#pragma once
#include <cstdint>

#include "frontend/launcher_audio.h"
#include "launch/sfx_record.h"

// Harvests a job whose done flag is set: installs clips 0-2 into audio, writes
// the cache at cache_path (null: none) for the complete $13, $12, $17 set,
// offers the font from the VRAM copy while *menu_font_pending (null: never),
// saving it to menu_font_path (null or empty: not saved); then stops the
// thread and clears the job.
void launcher_store_effects(HiddenConsoleJob* job, LauncherAudio* audio, const char* cache_path,
                            int32_t* menu_font_pending, const char* menu_font_path);

// The --launcher-wav export into folder: every effect $10-$2F the game has
// and 16 s of the tune. 0 when the game was reached and every file written,
// else 1.
int launcher_export_wav(const char* game_path, const char* folder);
