// Writing the backup RAM back to its file at the end of a run. The file is
// the player's progress: the new bytes replace it only once they are wholly
// on the disk (file_replace), and a file that start-up would not take as a
// save, that another Quillrun holds or that the player made read-only is
// never written over: the save then goes beside it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Test seam: milliseconds to wait between the complete temporary file and the
// rename that puts it in place, so that a test can kill the process in that
// window. Unset or 0: no wait. Clamped to kSaveDelayMaxMs.
constexpr const char* kSaveDelayEnv = "VUD_SAVE_RENAME_DELAY_MS";
constexpr int32_t kSaveDelayMaxMs = 60000;

// Names tried beside a rejected save: "<stem>-new<ext>", then "-new2" ...
constexpr int kSaveAlternateNames = 99;

// Why the file at the save path must not be written over; 0: it may be.
enum SaveKeep : int32_t {
  kSaveKeepNone = 0,
  kSaveKeepWrongSize = 1,    // there, but not a save of 2,048 bytes
  kSaveKeepUnreadable = 2,   // there, but it cannot be read
  kSaveKeepInUse = 3,        // another Quillrun has it loaded
  kSaveKeepPathTooLong = 4,  // no path: the one made was too long
  kSaveKeepPathEmpty = 5,    // no path: --save "" named none
};

// Creates the folder part of path (up to its last '/' or '\', whichever
// comes later; at most 1,024 characters). A path without either makes no
// folder; an existing folder is normal and any failure shows later, at the
// write.
void save_ram_make_folder(const char* path);

// The n-th (1-based) name offered beside path for a save that must not
// replace it: "-new" (n = 1) or "-new<n>" goes before the file name's
// extension, or at the end when it has none. 0, or -1 when it does not fit.
int save_ram_alternate_path(char* out, int size, const char* path, int n);

// Locks the save file at path (just loaded) for this process. The lock lasts
// while *lock stays open: close it after the write-back. 0 when this process
// holds it (or the system cannot lock; *lock may then be null), 1 when
// another Quillrun holds it: *lock is null and the save must go beside.
int save_ram_lock(const char* path, FILE** lock);

// For a save that is kept (keep non-zero): prints which of the files that
// earlier runs wrote beside path holds the newest progress, when there is one.
void save_ram_report_alternates(const char* path);

// The write-back of the save RAM (size bytes) to path: its folder made, then
// the bytes through a temporary file and a rename. When keep is not
// kSaveKeepNone, or the file at path is read-only, path is kept as it is and
// the save goes to the first alternate name that no file holds yet. Prints
// "Save written to %s." or "Could not write the save to %s" with the reason.
// 0, or -1 when nothing was written.
int save_ram_write_back(const uint8_t* save_ram, size_t size, const char* path, int keep);
