/*
 * Decides where the save RAM lands at the end of a run and puts it there without harming what is
 * on the disk. The write-back tries the given path only when keep is kSaveKeepNone; any other
 * reason, or a read-only answer from that attempt, leads to the fallback, which claims a free
 * alternate name and then replaces the empty file it made. The report of earlier alternates walks
 * the same series of names as the claim. The lock handle belongs to the caller, who keeps it open
 * until the write-back is over.
 */
#include "frontend/save_ram.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "console/file_io.h"
#include "frontend/file_replace.h"
#include "frontend/frontend_state.h"
#include "frontend/options.h"
#include "frontend/platform/file_lock.h"

namespace {

int save_delay_hook(void* ctx, const char*, const char*) {
  int32_t ms = *static_cast<const int32_t*>(ctx);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}

// Only the upper end is clamped: 90000 becomes 60000, while 0 or less falls to write_replacing's
// test and sets no hook.
int32_t save_delay_ms() {
  const char* value = std::getenv(kSaveDelayEnv);
  if (value == nullptr) return 0;
  int32_t ms = options_number(value);
  return ms < kSaveDelayMaxMs ? ms : kSaveDelayMaxMs;
}

// 0, or the reason the file was not replaced.
int write_replacing(const uint8_t* save_ram, size_t size, const char* path) {
  int32_t delay = save_delay_ms();
  if (delay > 0) file_replace_set_hook(save_delay_hook, &delay);
  int error = 0;
  file_replace_write_all_error(path, save_ram, size, &error);
  // The hook holds the address of the local delay, so it has to go before this function returns.
  if (delay > 0) file_replace_set_hook(nullptr, nullptr);
  return error;
}

// Takes the first alternate name no file holds by creating it empty, so that
// nothing that appears there meanwhile is written over either. 0; EEXIST when
// every name is taken; else the reason none can be created.
int claim_alternate(char* out, int size, const char* path) {
  for (int n = 1; n <= kSaveAlternateNames; ++n) {
    if (save_ram_alternate_path(out, size, path, n) != 0) return ENAMETOOLONG;
    // Cleared so that a failure which sets no errno shows as 0 below and becomes EIO, not a stale
    // reason.
    errno = 0;
    // The "x" makes the open fail when the file exists, so the check and the creation are one
    // step.
    FILE* file = file_open_utf8(out, "wbx");
    if (file != nullptr) {
      std::fclose(file);
      return 0;
    }
    // Only a taken name is worth another try; a folder that refuses new files would refuse the
    // other names too.
    if (errno != EEXIST) return errno != 0 ? errno : EIO;
  }
  return EEXIST;
}

// The write-back arrives here with kSaveKeepNone only after kFileErrorReadOnly, which the default
// text covers.
const char* keep_reason(int keep) {
  switch (keep) {
    case kSaveKeepWrongSize: return "is not a save of 2,048 bytes";
    case kSaveKeepUnreadable: return "cannot be read";
    case kSaveKeepInUse: return "is in use by another Quillrun";
    default: return "is read-only";
  }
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

// The search for the dot starts at the file name, so a dot in a folder is not taken for an
// extension. With n = 2, "saves/my.game.brm" splits at ".brm" and gives "saves/my.game-new2.brm".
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
  // snprintf returns the length the whole name needs, so a value of size or more means it was cut;
  // out is emptied so that no shortened name gets used.
  if (length < 0 || length >= size) {
    if (size > 0) out[0] = '\0';
    return -1;
  }
  return 0;
}

int save_ram_lock(const char* path, FILE** lock) {
  *lock = file_open_utf8(path, "rb");
  // Without a file that opens there is nothing to lock, and the caller gets a null handle.
  if (*lock == nullptr) return 0;
  PlatformLockResult result = platform_file_lock(*lock);
  if (result != kPlatformLockHeld) return 0;
  std::fclose(*lock);
  *lock = nullptr;
  std::printf("The save %s is in use by another Quillrun: it is kept as it is and this run's save goes beside it.\n",
              path);
  return 1;
}

void save_ram_report_alternates(const char* path) {
  namespace fs = std::filesystem;
  char alternate[kFrontendPathSize + 16];
  char newest[kFrontendPathSize + 16];
  newest[0] = '\0';
  fs::file_time_type newest_time{};
  for (int n = 1; n <= kSaveAlternateNames; ++n) {
    if (save_ram_alternate_path(alternate, sizeof(alternate), path, n) != 0) break;
    std::error_code error;
    fs::file_status status = fs::status(alternate, error);
    // The size test also passes over an empty file left by a run that ended between claiming its
    // name and writing to it. Gaps in the numbering do not end the scan.
    if (error || !fs::is_regular_file(status) || fs::file_size(alternate, error) != kSaveBytes || error) continue;
    fs::file_time_type written = fs::last_write_time(alternate, error);
    if (error) continue;
    // With equal times the lower number stays, since only a strictly later file replaces it.
    if (newest[0] == '\0' || written > newest_time) {
      newest_time = written;
      std::snprintf(newest, sizeof(newest), "%s", alternate);
    }
  }
  if (newest[0] == '\0') return;
  std::printf("The newest progress of earlier runs is in %s: it is not loaded (give it with --save, or put it in "
              "place of %s, to go on from it).\n",
              newest, path);
}

int save_ram_write_back(const uint8_t* save_ram, size_t size, const char* path, int keep) {
  if (keep == kSaveKeepPathEmpty || path == nullptr || path[0] == '\0') {
    std::printf("Could not write the save to %s\n",
                keep == kSaveKeepPathEmpty ? "(an empty path: --save names no file)" : "(a path too long)");
    return -1;
  }
  save_ram_make_folder(path);
  if (keep == kSaveKeepNone) {
    int error = write_replacing(save_ram, size, path);
    if (error == 0) {
      std::printf("Save written to %s.\n", path);
      return 0;
    }
    // A read-only file is no failure yet: it falls through to the alternate name. Other errors end
    // here.
    if (error != kFileErrorReadOnly) {
      std::printf("Could not write the save to %s: %s\n", path, file_error_text(error));
      return -1;
    }
  }
  char alternate[kFrontendPathSize + 16];
  int error = claim_alternate(alternate, sizeof(alternate), path);
  if (error != 0) {
    std::printf("Could not write the save beside %s, which is kept as it is: %s.\n", path,
                error == EEXIST ? "no free name for it" : file_error_text(error));
    return -1;
  }
  error = write_replacing(save_ram, size, alternate);
  if (error != 0) {
    // Removes the empty claim, which would otherwise use up one of the names.
    std::remove(alternate);
    std::printf("Could not write the save to %s: %s\n", alternate, file_error_text(error));
    return -1;
  }
  std::printf("Save written to %s (%s %s: it is kept as it is).\n", alternate, path, keep_reason(keep));
  return 0;
}
