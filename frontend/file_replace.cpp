#include "frontend/file_replace.h"

#include <cerrno>
#include <cstring>

#include "console/file_io.h"
#include "frontend/platform/file_replace_os.h"
#include "frontend/platform/file_sync.h"

static FileReplaceHook g_hook = nullptr;
static void* g_hook_ctx = nullptr;

void file_replace_set_hook(FileReplaceHook hook, void* ctx) {
  g_hook = hook;
  g_hook_ctx = ctx;
}

static int open_failed(FileReplace* replace, int error) {
  replace->error = error;
  return -1;
}

int file_replace_open(FileReplace* replace, const char* path) {
  replace->file = nullptr;
  replace->failed = 0;
  replace->error = 0;
  replace->skip_sync = 0;
  replace->path[0] = '\0';
  replace->temp_path[0] = '\0';
  if (path == nullptr || path[0] == '\0') return open_failed(replace, ENOENT);
  // The file a link points at is the one to replace: renaming over the link
  // would turn it into a plain file and leave its target behind.
  int error = platform_file_follow_links(path, replace->path, sizeof(replace->path));
  if (error != 0) return open_failed(replace, error);
  PlatformFileTarget target;
  error = platform_file_target(replace->path, &target);
  if (error != 0) return open_failed(replace, error);
  if (target.exists && !target.regular) return open_failed(replace, kFileErrorNotRegular);
  if (target.read_only) return open_failed(replace, kFileErrorReadOnly);
  // A name of its own: another writer of the same file, or a file of the
  // player's that happens to be called like a temporary file, is never met.
  replace->file = platform_file_create_beside(replace->path, replace->temp_path, sizeof(replace->temp_path), &target,
                                              &error);
  if (replace->file == nullptr) return open_failed(replace, error);
  return 0;
}

void file_replace_write(FileReplace* replace, const void* data, size_t size) {
  if (replace->file == nullptr || size == 0 || replace->failed) return;
  errno = 0;
  if (std::fwrite(data, 1, size, replace->file) != size) {
    replace->failed = 1;
    replace->error = errno != 0 ? errno : EIO;
  }
}

int file_replace_commit(FileReplace* replace) {
  if (replace->file == nullptr) {
    if (replace->error == 0) replace->error = EBADF;
    return -1;
  }
  FILE* file = replace->file;
  replace->file = nullptr;
  int error = replace->failed ? replace->error : 0;
  errno = 0;
  if (error == 0 && std::ferror(file)) error = errno != 0 ? errno : EIO;
  errno = 0;
  if (error == 0 && (replace->skip_sync ? std::fflush(file) : platform_file_sync(file)) != 0) {
    error = errno != 0 ? errno : EIO;
  }
  // Closing is where a full disk often shows first.
  errno = 0;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && g_hook != nullptr && g_hook(g_hook_ctx, replace->temp_path, replace->path) != 0) error = EIO;
  if (error == 0) error = platform_file_rename(replace->temp_path, replace->path, !replace->skip_sync);
  if (error != 0) {
    std::remove(replace->temp_path);
    replace->temp_path[0] = '\0';
    replace->error = error;
    return -1;
  }
  replace->temp_path[0] = '\0';
  return 0;
}

int file_replace_write_all_error(const char* path, const void* data, size_t size, int* error) {
  FileReplace replace;
  int result = file_replace_open(&replace, path);
  if (result == 0) {
    file_replace_write(&replace, data, size);
    result = file_replace_commit(&replace);
  }
  if (error != nullptr) *error = result == 0 ? 0 : replace.error;
  return result;
}

int file_replace_write_all(const char* path, const void* data, size_t size) {
  return file_replace_write_all_error(path, data, size, nullptr);
}
