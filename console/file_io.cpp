/*
 * Opens files so that a read gets only a regular file, and puts failure numbers into words. A read
 * that is refused for its file type leaves the reason in errno, which callers such as
 * cue_open_file save at once and may pass to file_error_text.
 */
#include "console/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// BIN track files can pass 2 GiB; every seek and tell on them is 64-bit.
static_assert(sizeof(off_t) >= 8, "64-bit file offsets are required");

FILE* file_open_utf8(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  // Other modes go straight to fopen, with no check of what kind of file the path names.
  if (mode[0] != 'r') return std::fopen(path, mode);
  // Opened without blocking first: a FIFO would otherwise wait for a writer
  // for ever. Only a plain file goes on to be read.
  const bool update = std::strchr(mode, '+') != nullptr;
  int fd = open(path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : kFileErrorNotRegular;
    close(fd);
    // Set after close, which may itself change errno.
    errno = error;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  // Non-blocking mode was needed only for the open; the stream gets an ordinary blocking
  // descriptor.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* file = fdopen(fd, mode);
  // On success the stream owns fd and fclose releases it; on failure it is still ours to close.
  if (file == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

const char* file_error_text(int error) {
  switch (error) {
    case kFileErrorNotRegular: return "not a regular file";
    case kFileErrorReadOnly: return "the file is read-only";
    case kFileErrorTooLarge: return "the file is too large";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EROFS: return "the file system is read-only";
    case ENOENT: return "no such file or folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "it is a folder";
    case ENAMETOOLONG: return "the path is too long";
    case ELOOP: return "too many symbolic links";
    case EIO: return "an input/output error";
    case EFBIG: return "the file is larger than the system allows";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EBUSY: return "the file is busy";
    case ETXTBSY: return "the file is in use";
    // strerror's text may be overwritten by a later call, so use it at once.
    default: return std::strerror(error);
  }
}
