// The session being recorded: its log, file path and header, and the write
// that puts header, statistics and body on the disk (every 3,600 frames from
// the game thread and once at the end).
#pragma once
#include <cstdint>

#include "frontend/session_log.h"
#include "frontend/session_text.h"
#include "frontend/session_window_stats.h"

struct SoundQueue;

constexpr int kSessionPathSize = 1024;
constexpr int kSessionHeaderSize = 2048;
constexpr int32_t kSessionWriteEvery = 3600;
// Test seam: milliseconds to wait before the final write's rename, so that a
// test can kill the process with the new file complete but not in place.
constexpr const char* kSessionDelayEnv = "VUD_SESSION_RENAME_DELAY_MS";

struct SessionRecorder {
  SessionLog log;
  char path[kSessionPathSize];                // "<folder>/session_<stamp>.txt"
  char header[kSessionHeaderSize + 1];        // written with every save of the file
  SessionWindowStats window;                  // the window thread's figures
  SoundQueue* sound;                          // the game thread's sound statistics and pacing events
  SessionText text;                           // the file built in memory, kept between writes
  int32_t no_memory_said;                     // a change or event was lost: said once
};

// Start-up's part: the stamp (local time), the path, the folder, the copy of
// the loaded save (start_save: 2,048 bytes, or null when the save did not come
// from its file) and the header. 0, or -1 when the session path does not fit
// (a message says so and nothing is recorded).
int session_recorder_start(SessionRecorder* recorder, const char* folder, const char* game_path,
                           const char* bios_path, const uint8_t* start_save);

// Writes the recorder's session at frame: header, the six statistics lines,
// the body, through "<path>.tmp" and a rename. sync: push the file to the
// disk first (the periodic write leaves it out so that a slow disk never
// stalls a frame). 0, or -1 (the previous file then stays).
int session_write(SessionRecorder* recorder, long frame, int sync);

// A change or event that could not be stored for want of memory: the line
// that says so, once.
void session_note_no_memory(SessionRecorder* recorder, long frame);

// Frees the arrays and the text; clears the counts.
void session_recorder_free(SessionRecorder* recorder);
