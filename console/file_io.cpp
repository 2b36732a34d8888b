#include "console/file_io.h"

#include <sys/types.h>

// BIN track files can pass 2 GiB; every seek and tell on them is 64-bit.
static_assert(sizeof(off_t) >= 8, "64-bit file offsets are required");

FILE* file_open_utf8(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return std::fopen(path, mode);
}
