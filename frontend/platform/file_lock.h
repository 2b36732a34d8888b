// An advisory lock that tells two Quillrun processes that they use the same
// file. It lasts while the file stays open and ends with the process.
#pragma once
#include <cstdio>

enum PlatformLockResult : int {
  kPlatformLockTaken = 0,    // this process holds it now
  kPlatformLockHeld = 1,     // another process holds it
  kPlatformLockUnknown = 2,  // the system could not say (a file system without locks)
};

// Takes an exclusive lock on the open file without waiting.
PlatformLockResult platform_file_lock(FILE* file);
