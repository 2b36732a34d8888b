// Writing the backup RAM back to its file at the end of a run. The file is
// the player's progress: the new bytes replace it only once they are wholly
// on the disk (file_replace), and a file that start-up would not take as a
// save is never written over.
#pragma once
#include <cstddef>
#include <cstdint>

// Test seam: milliseconds to wait between the complete temporary file and the
// rename that puts it in place, so that a test can kill the process in that
// window. Unset or 0: no wait. Clamped to kSaveDelayMaxMs.
constexpr const char* kSaveDelayEnv = "VUD_SAVE_RENAME_DELAY_MS";
constexpr int32_t kSaveDelayMaxMs = 60000;

// Names tried beside a rejected save: "<stem>-new<ext>", then "-new2" ...
constexpr int kSaveAlternateNames = 99;

// Creates the folder part of path (up to its last '/' or '\', whichever
// comes later; at most 1,024 characters). A path without either makes no
// folder; an existing folder is normal and any failure shows later, at the
// write.
void save_ram_make_folder(const char* path);

// The n-th (1-based) name offered beside path for a save that must not
// replace it: "-new" (n = 1) or "-new<n>" goes before the file name's
// extension, or at the end when it has none. 0, or -1 when it does not fit.
int save_ram_alternate_path(char* out, int size, const char* path, int n);

// The write-back of the save RAM (size bytes) to path: its folder made, then
// the bytes through a temporary file and a rename. When rejected is set, path
// is kept as it is and the save goes to the first alternate name that no file
// holds yet. Prints "Save written to %s." or "Could not write the save to
// %s"; an empty path counts as too long to name. 0, or -1 when nothing was
// written.
int save_ram_write_back(const uint8_t* save_ram, size_t size, const char* path, int rejected);
