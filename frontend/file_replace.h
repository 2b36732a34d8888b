// Rewriting a user file without ever losing it: the new bytes go into a
// temporary file of a name of its own beside the old one, are flushed to the
// disk, and only then does a rename put them in place. A failure at any step
// leaves the old file as it was.
//
// A path that is a symbolic link is followed: the file it points at is the
// one replaced and the link stays. The new file keeps the old one's
// permissions. A file the player made read-only, or anything that is not a
// plain file (a folder, a device, a pipe), is never replaced.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr int kFileReplacePathSize = 4096;

struct FileReplace {
  FILE* file;  // the temporary file being written; null when not open
  int failed;  // a write reported an error
  int error;   // why the open or the commit failed: an errno value or a kFileError... reason; 0 none
  // Set after opening to leave out the disk syncs (the file's and its
  // folder's): for a file rewritten often from a thread that must not wait on
  // a slow disk.
  int skip_sync;
  char path[kFileReplacePathSize];  // the file replaced: the link's target when the path was a link
  char temp_path[kFileReplacePathSize + 64];
};

// Creates the temporary file beside the file path names. 0, or -1 (with
// replace->error set) when the path is empty or too long, names something
// that must not be replaced, or the file cannot be created; nothing is then
// changed.
int file_replace_open(FileReplace* replace, const char* path);

// Appends bytes to the temporary file; errors are remembered for the commit.
void file_replace_write(FileReplace* replace, const void* data, size_t size);

// Flushes, syncs and closes the temporary file and renames it over the old
// one. 0 when the new file is in place; -1 (with replace->error set) when any
// step failed, in which case the temporary file is removed and the old file
// is untouched.
int file_replace_commit(FileReplace* replace);

// The whole operation for a buffer held in memory. 0 or -1 as for commit.
int file_replace_write_all(const char* path, const void* data, size_t size);

// As file_replace_write_all; on failure *error (when not null) gets the
// reason, for file_error_text.
int file_replace_write_all_error(const char* path, const void* data, size_t size, int* error);

// Test seam: called after the temporary file is complete and closed, just
// before the rename. A non-zero result fails the commit as a failed rename
// would. Null removes the hook.
using FileReplaceHook = int (*)(void* ctx, const char* temp_path, const char* path);
void file_replace_set_hook(FileReplaceHook hook, void* ctx);
