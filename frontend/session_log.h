// A recorded session in memory: the joypad changes of a run and its special
// events ("menu", "dialog", ...). The same record holds an input script read
// back for a replay, with the cursor and the consumed marks of the replay.
#pragma once
#include <cstdint>

constexpr int kSessionEventNameSize = 16;  // at most 15 characters and a NUL
constexpr int kSessionEventValues = 4;
constexpr int32_t kSessionFirstChanges = 1024;
constexpr int32_t kSessionFirstEvents = 16;

struct SessionEvent {
  char name[kSessionEventNameSize];
  int32_t frame;
  int32_t values[kSessionEventValues];
  int32_t value_count;  // 0..4
  int32_t consumed;     // set once a replay has applied the event
};

struct SessionLog {
  int32_t count;     // button changes stored
  int32_t capacity;  // button changes allocated
  int32_t cursor;    // the next change a replay walks
  int32_t* frames;   // the frame of each change
  uint8_t* buttons;  // the PadButtons byte from that frame on
  int32_t event_count;
  int32_t event_capacity;
  SessionEvent* events;  // by frame; equal frames in the order they came
};

// Appends a change. 0, or -1 when the arrays could not grow (nothing stored).
int session_add_change(SessionLog* log, int32_t frame, uint8_t buttons);

// Inserts an event after every event whose frame is not later than frame;
// count is clamped to 0..4 and the name cut to 15 characters. 0, or -1 when
// the array could not grow.
int session_add_event(SessionLog* log, const char* name, int32_t frame, const int32_t* values, int32_t count);

// The buttons of the last change, 0 when there is none.
uint8_t session_last_buttons(const SessionLog* log);

// Frees the three arrays and clears the counts and the cursor.
void session_log_free(SessionLog* log);
