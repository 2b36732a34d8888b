#include "frontend/file_replace.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "console/file_io.h"
#include "frontend/platform/file_sync.h"

static FileReplaceHook g_hook = nullptr;
static void* g_hook_ctx = nullptr;

void file_replace_set_hook(FileReplaceHook hook, void* ctx) {
  g_hook = hook;
  g_hook_ctx = ctx;
}

int file_replace_open(FileReplace* replace, const char* path) {
  replace->file = nullptr;
  replace->failed = 0;
  replace->skip_sync = 0;
  replace->path[0] = '\0';
  replace->temp_path[0] = '\0';
  if (path == nullptr || path[0] == '\0') return -1;
  size_t length = std::strlen(path);
  if (length >= sizeof(replace->path)) return -1;
  std::memcpy(replace->path, path, length + 1);
  std::memcpy(replace->temp_path, path, length);
  std::memcpy(replace->temp_path + length, kFileReplaceSuffix, std::strlen(kFileReplaceSuffix) + 1);
  // A temporary file left by a save that was killed is simply overwritten.
  replace->file = file_open_utf8(replace->temp_path, "wb");
  return replace->file != nullptr ? 0 : -1;
}

void file_replace_write(FileReplace* replace, const void* data, size_t size) {
  if (replace->file == nullptr || size == 0) return;
  if (std::fwrite(data, 1, size, replace->file) != size) replace->failed = 1;
}

int file_replace_commit(FileReplace* replace) {
  if (replace->file == nullptr) return -1;
  FILE* file = replace->file;
  replace->file = nullptr;
  int ok = !replace->failed && !std::ferror(file);
  if (ok && (replace->skip_sync ? std::fflush(file) : platform_file_sync(file)) != 0) ok = 0;
  // Closing is where a full disk often shows first.
  if (std::fclose(file) != 0) ok = 0;
  if (ok && g_hook != nullptr && g_hook(g_hook_ctx, replace->temp_path, replace->path) != 0) ok = 0;
  if (ok) {
    std::error_code error;
    std::filesystem::rename(replace->temp_path, replace->path, error);
    if (error) ok = 0;
  }
  if (!ok) {
    std::remove(replace->temp_path);
    return -1;
  }
  return 0;
}

int file_replace_write_all(const char* path, const void* data, size_t size) {
  FileReplace replace;
  if (file_replace_open(&replace, path) != 0) return -1;
  file_replace_write(&replace, data, size);
  return file_replace_commit(&replace);
}
