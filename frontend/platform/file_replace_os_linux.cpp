#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frontend/platform/file_replace_os.h"

namespace {

// Links followed before the path counts as a loop, as the system counts them.
constexpr int kMaxLinks = 40;

// Length of the folder part of path, through its last '/' (0 without one).
size_t folder_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? static_cast<size_t>(slash - path + 1) : 0;
}

}  // namespace

int platform_file_follow_links(const char* path, char* out, int size) {
  if (size <= 0) return ENAMETOOLONG;
  out[0] = '\0';
  size_t length = std::strlen(path);
  if (length + 1 > static_cast<size_t>(size)) return ENAMETOOLONG;
  std::memcpy(out, path, length + 1);
  char target[4096];
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat info;
    if (lstat(out, &info) != 0 || !S_ISLNK(info.st_mode)) return 0;  // the end of the chain (or nothing there)
    ssize_t got = readlink(out, target, sizeof(target) - 1);
    if (got < 0) {
      int error = errno;
      out[0] = '\0';
      return error;
    }
    target[got] = '\0';
    // A relative target is relative to the folder that holds the link.
    size_t keep = target[0] == '/' ? 0 : folder_length(out);
    if (keep + static_cast<size_t>(got) + 1 > static_cast<size_t>(size)) {
      out[0] = '\0';
      return ENAMETOOLONG;
    }
    std::memcpy(out + keep, target, static_cast<size_t>(got) + 1);
  }
  out[0] = '\0';
  return ELOOP;
}

int platform_file_target(const char* path, PlatformFileTarget* target) {
  *target = PlatformFileTarget{};
  struct stat info;
  if (lstat(path, &info) != 0) return errno == ENOENT ? 0 : errno;
  target->exists = 1;
  target->regular = S_ISREG(info.st_mode) ? 1 : 0;
  target->mode = static_cast<unsigned>(info.st_mode & 07777);
  target->read_only = target->regular && (info.st_mode & 0222) == 0 ? 1 : 0;
  return 0;
}

FILE* platform_file_create_beside(const char* path, char* temp_out, int size, const PlatformFileTarget* keep,
                                  int* error) {
  static std::atomic<uint32_t> counter{0};
  const size_t folder = folder_length(path);
  const char* name = path + folder;
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Unique within the process by the counter, between processes by the id;
    // the clock only makes a clash with a leftover file unlikely.
    uint32_t tag = static_cast<uint32_t>(now.tv_nsec) ^ (counter.fetch_add(1) * 0x9E3779B9u);
    int length = std::snprintf(temp_out, static_cast<size_t>(size), "%.*s.%s.%ld-%08x.tmp", static_cast<int>(folder),
                               path, name, static_cast<long>(getpid()), tag);
    if (length < 0 || length >= size) {
      temp_out[0] = '\0';
      *error = ENAMETOOLONG;
      return nullptr;
    }
    int fd = open(temp_out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = errno;
      temp_out[0] = '\0';
      return nullptr;
    }
    if (keep != nullptr && keep->exists) fchmod(fd, static_cast<mode_t>(keep->mode));
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
      *error = errno;
      close(fd);
      unlink(temp_out);
      temp_out[0] = '\0';
      return nullptr;
    }
    return file;
  }
  *error = EEXIST;
  temp_out[0] = '\0';
  return nullptr;
}

int platform_file_rename(const char* from, const char* to, int sync_folder) {
  if (rename(from, to) != 0) return errno;
  if (!sync_folder) return 0;
  // The new name must survive a power cut too: sync the folder's entry.
  char folder[4096];
  size_t length = folder_length(to);
  if (length == 0) {
    std::memcpy(folder, ".", 2);
  } else if (length < sizeof(folder)) {
    std::memcpy(folder, to, length);
    folder[length] = '\0';
  } else {
    return 0;
  }
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return 0;
}
