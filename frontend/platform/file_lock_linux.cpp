/*
 * Takes a non-blocking flock and uses errno to tell a held lock from other failures.
 */
#include <sys/file.h>

#include <cerrno>

#include "frontend/platform/file_lock.h"

PlatformLockResult platform_file_lock(FILE* file) {
  if (flock(fileno(file), LOCK_EX | LOCK_NB) == 0) return kPlatformLockTaken;
  return errno == EWOULDBLOCK ? kPlatformLockHeld : kPlatformLockUnknown;
}
