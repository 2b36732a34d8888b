/*
 * Starts a session recording and rebuilds its whole text file on each write. Start-up fixes the
 * path, stores a copy of the loaded save and formats the header. Each write then snapshots the
 * window and sound statistics, formats them with the header and the log's body into one reused
 * text buffer, and passes that buffer on to be written. An empty path marks a recorder whose start
 * failed, so starting must come before the first write.
 */
#include "frontend/session_recorder.h"

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "frontend/file_replace.h"
#include "frontend/options.h"
#include "frontend/session_file.h"
#include "frontend/sound_queue.h"

namespace {

constexpr int kSaveCopyBytes = 2048;
constexpr int32_t kDelayMaxMs = 60000;
constexpr int kStatLineSize = 2048;

int delay_hook(void* ctx, const char*, const char*) {
  std::this_thread::sleep_for(std::chrono::milliseconds(*static_cast<const int32_t*>(ctx)));
  return 0;
}

// An unset variable gives 0, and session_write installs no hook for a value of zero or less.
int32_t rename_delay_ms() {
  const char* value = std::getenv(kSessionDelayEnv);
  if (value == nullptr) return 0;
  const int32_t ms = options_number(value);
  return ms < kDelayMaxMs ? ms : kDelayMaxMs;
}

// Format is argument 2 and its values begin at 3, so the compiler can check them against each
// other. The attribute needs this separate declaration because GCC does not take it after the
// parameters of a definition.
void append_line(SessionText* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_line(SessionText* text, const char* format, ...) {
  char line[kStatLineSize];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the whole line would have had. For 3,000 only the 2,047 bytes
  // really stored are appended; using n would read past the buffer.
  session_text_append(text, line, n < kStatLineSize ? static_cast<size_t>(n) : sizeof(line) - 1);
}

}  // namespace

int session_recorder_start(SessionRecorder* recorder, const char* folder, const char* game_path,
                           const char* bios_path, const uint8_t* start_save) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local);
  const int length = std::snprintf(recorder->path, sizeof(recorder->path), "%s/session_%s.txt", folder, stamp);
  if (length < 0 || length >= kSessionPathSize) {
    // A cut path would name some other file.
    std::printf("Could not write the session to %s/session_%s.txt\n", folder, stamp);
    // This is the mark that makes every later session_write return -1.
    recorder->path[0] = '\0';
    return -1;
  }
  // Its result does not matter: a folder that cannot be made shows at the write.
  SDL_CreateDirectory(folder);
  // The 16 extra bytes hold the "# save: " prefix, the newline and the NUL. The line brings its
  // own newline, so a header without a copy gets no blank line.
  char save_line[kSessionPathSize + 16] = "";
  if (start_save != nullptr) {
    char save_path[kSessionPathSize];
    const int n = std::snprintf(save_path, sizeof(save_path), "%s/session_%s.brm", folder, stamp);
    if (n > 0 && n < kSessionPathSize && file_replace_write_all(save_path, start_save, kSaveCopyBytes) == 0) {
      std::snprintf(save_line, sizeof(save_line), "# save: %s\n", save_path);
    } else {
      // The header names only a copy that is there.
      std::printf("Could not write the session to %s/session_%s.brm\n", folder, stamp);
    }
  }
  // snprintf returns the uncut length. From 2,049 on, 2,048 characters and a NUL were stored, so
  // index 2047 is the last character and the one turned into a newline below.
  const int header = std::snprintf(
      recorder->header, sizeof(recorder->header),
      "# Session recorded by Quillrun on %s (see tools/trace/README.md, \"Recorded sessions\").\n# game: %s\n"
      "# bios: %s\n%s",
      stamp, game_path, bios_path != nullptr ? bios_path : "-", save_line);
  // A header cut at its limit still ends its last line, so the statistics
  // start a line of their own.
  if (header >= static_cast<int>(sizeof(recorder->header))) recorder->header[kSessionHeaderSize - 1] = '\n';
  return 0;
}

int session_write(SessionRecorder* recorder, long frame, int sync) {
  if (recorder->path[0] == '\0') return -1;
  SessionWindowStats copy;
  SessionWindowStats* w = &copy;
  // The text is formatted from this private copy, so the window thread can be held up only while
  // the fields are copied.
  session_stats_copy(&recorder->window, w);
  const int32_t bits = w->mode_bits.load();
  char events[kPacingEventsSize] = "";
  // Without a sound queue the zeros are printed, so the file keeps its "# sound" line.
  SoundStats sound{};
  if (recorder->sound != nullptr) {
    pacing_events_copy(&recorder->sound->events, events);
    sound = recorder->sound->stats;
  }
  SessionText* text = &recorder->text;
  // This also resets the failed mark, so running out of memory in one write does not spoil the
  // next.
  session_text_clear(text);
  session_text_append_str(text, recorder->header);
  append_line(text, "# frames: %ld\n", frame);
  // The bits are independent and their words add up: 1 | 4 prints "# motion: off new".
  append_line(text, "# motion:%s%s%s\n", (bits & kSessionModeNoMotion) ? " off" : "",
              (bits & kSessionModeGpuMotion) ? " new" : "", (bits & kSessionModeCpuMotion) ? " new-cpu" : "");
  append_line(text, "# display: %d pacing switches: %s\n", w->replans, w->switches);
  append_line(text, "# clock: %ld images, %ld late, %ld without the frame ready, %ld skips\n",
              static_cast<long>(w->images), static_cast<long>(w->late), static_cast<long>(w->not_ready),
              static_cast<long>(w->jumps));
  append_line(text, "# sound: queue empty %d, full %d, waited %d, window stalled %ld:%s\n", sound.queue_empty,
              sound.queue_full, sound.waited, static_cast<long>(sound.window_stalls), events);
  append_line(text, "# marks (F12):%s\n", w->marks);
  session_format_body(&recorder->log, text);
  // Only the final write (the other threads have ended) takes the test delay.
  int32_t delay = sync ? rename_delay_ms() : 0;
  // The hook holds the address of the local delay, so it has to be removed before this function
  // returns.
  if (delay > 0) file_replace_set_hook(delay_hook, &delay);
  const int result = session_write_text(recorder->path, text, sync);
  if (delay > 0) file_replace_set_hook(nullptr, nullptr);
  return result;
}

void session_note_no_memory(SessionRecorder* recorder, long frame) {
  if (recorder->no_memory_said) return;
  recorder->no_memory_said = 1;
  std::printf("Could not record the session: no memory after frame %ld.\n", frame);
}

void session_recorder_free(SessionRecorder* recorder) {
  // The sound queue is only pointed to and is not freed here. The path stays set as well.
  session_log_free(&recorder->log);
  session_text_free(&recorder->text);
}
