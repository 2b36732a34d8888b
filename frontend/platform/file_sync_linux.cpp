#include "frontend/platform/file_sync.h"

#include <unistd.h>

int platform_file_sync(FILE* file) {
  if (std::fflush(file) != 0) return -1;
  // Without this a power cut right after the rename can leave an empty file
  // in place of both the old and the new settings.
  return fsync(fileno(file)) == 0 ? 0 : -1;
}
