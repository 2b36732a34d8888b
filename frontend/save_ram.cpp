#include "frontend/save_ram.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "console/file_io.h"
#include "frontend/file_replace.h"
#include "frontend/frontend_state.h"
#include "frontend/options.h"

namespace {

int save_delay_hook(void* ctx, const char*, const char*) {
  int32_t ms = *static_cast<const int32_t*>(ctx);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}

int32_t save_delay_ms() {
  const char* value = std::getenv(kSaveDelayEnv);
  if (value == nullptr) return 0;
  int32_t ms = options_number(value);
  return ms < kSaveDelayMaxMs ? ms : kSaveDelayMaxMs;
}

int write_replacing(const uint8_t* save_ram, size_t size, const char* path) {
  int32_t delay = save_delay_ms();
  if (delay > 0) file_replace_set_hook(save_delay_hook, &delay);
  int result = file_replace_write_all(path, save_ram, size);
  if (delay > 0) file_replace_set_hook(nullptr, nullptr);
  return result;
}

// Takes the first alternate name no file holds by creating it empty, so that
// nothing that appears there meanwhile is written over either. 0, or -1 when
// every name is taken or none can be created.
int claim_alternate(char* out, int size, const char* path) {
  for (int n = 1; n <= kSaveAlternateNames; ++n) {
    if (save_ram_alternate_path(out, size, path, n) != 0) return -1;
    errno = 0;
    FILE* file = file_open_utf8(out, "wbx");
    if (file != nullptr) {
      std::fclose(file);
      return 0;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

void save_ram_make_folder(const char* path) {
  char folder[kFrontendPathSize + 1];
  std::snprintf(folder, sizeof(folder), "%s", path);
  char* cut = nullptr;
  for (char* p = folder; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') cut = p;
  }
  // "/x.brm" names the root, which is there already.
  if (cut == nullptr || cut == folder) return;
  *cut = '\0';
  SDL_CreateDirectory(folder);
}

int save_ram_alternate_path(char* out, int size, const char* path, int n) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  const char* dot = std::strrchr(name, '.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == nullptr || dot == name) dot = name + std::strlen(name);
  char tag[16];
  if (n == 1) std::snprintf(tag, sizeof(tag), "-new");
  else std::snprintf(tag, sizeof(tag), "-new%d", n);
  int length = std::snprintf(out, static_cast<size_t>(size), "%.*s%s%s", static_cast<int>(dot - path), path, tag, dot);
  if (length < 0 || length >= size) {
    if (size > 0) out[0] = '\0';
    return -1;
  }
  return 0;
}

int save_ram_write_back(const uint8_t* save_ram, size_t size, const char* path, int rejected) {
  if (path == nullptr || path[0] == '\0') {
    std::printf("Could not write the save to %s\n", "(a path too long)");
    return -1;
  }
  save_ram_make_folder(path);
  if (!rejected) {
    if (write_replacing(save_ram, size, path) != 0) {
      std::printf("Could not write the save to %s\n", path);
      return -1;
    }
    std::printf("Save written to %s.\n", path);
    return 0;
  }
  char alternate[kFrontendPathSize + 16];
  if (claim_alternate(alternate, sizeof(alternate), path) != 0) {
    std::printf("Could not write the save beside %s, which is kept as it is: no free name for it.\n", path);
    return -1;
  }
  if (write_replacing(save_ram, size, alternate) != 0) {
    std::remove(alternate);
    std::printf("Could not write the save to %s\n", alternate);
    return -1;
  }
  std::printf("Save written to %s (%s is not a save of 2,048 bytes: it is kept as it is).\n", alternate, path);
  return 0;
}
