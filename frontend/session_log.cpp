#include "frontend/session_log.h"

#include <cstdlib>
#include <cstring>

namespace {

// Doubles a capacity, starting at first; 0 when it would pass what an i32
// count can index.
int32_t grown_capacity(int32_t capacity, int32_t first) {
  if (capacity <= 0) return first;
  if (capacity > INT32_MAX / 2) return 0;
  return capacity * 2;
}

}  // namespace

int session_add_change(SessionLog* log, int32_t frame, uint8_t buttons) {
  if (log->count >= log->capacity) {
    const int32_t capacity = grown_capacity(log->capacity, kSessionFirstChanges);
    if (capacity == 0) return -1;
    // Each array is replaced only once its bigger copy exists, so a failure
    // leaves the log as it was.
    void* frames = std::realloc(log->frames, static_cast<size_t>(capacity) * sizeof(int32_t));
    if (frames == nullptr) return -1;
    log->frames = static_cast<int32_t*>(frames);
    void* bytes = std::realloc(log->buttons, static_cast<size_t>(capacity));
    if (bytes == nullptr) return -1;
    log->buttons = static_cast<uint8_t*>(bytes);
    log->capacity = capacity;
  }
  log->frames[log->count] = frame;
  log->buttons[log->count] = buttons;
  ++log->count;
  return 0;
}

int session_add_event(SessionLog* log, const char* name, int32_t frame, const int32_t* values, int32_t count) {
  if (log->event_count >= log->event_capacity) {
    const int32_t capacity = grown_capacity(log->event_capacity, kSessionFirstEvents);
    if (capacity == 0) return -1;
    void* events = std::realloc(log->events, static_cast<size_t>(capacity) * sizeof(SessionEvent));
    if (events == nullptr) return -1;
    log->events = static_cast<SessionEvent*>(events);
    log->event_capacity = capacity;
  }
  // After every event that is not later: events of one frame keep their order.
  int32_t at = log->event_count;
  while (at > 0 && log->events[at - 1].frame > frame) --at;
  std::memmove(&log->events[at + 1], &log->events[at],
               static_cast<size_t>(log->event_count - at) * sizeof(SessionEvent));
  SessionEvent* event = &log->events[at];
  *event = SessionEvent{};
  std::strncpy(event->name, name, kSessionEventNameSize - 1);
  event->frame = frame;
  if (count < 0) count = 0;
  if (count > kSessionEventValues) count = kSessionEventValues;
  for (int32_t i = 0; i < count; ++i) event->values[i] = values[i];
  event->value_count = count;
  ++log->event_count;
  return 0;
}

uint8_t session_last_buttons(const SessionLog* log) { return log->count > 0 ? log->buttons[log->count - 1] : 0; }

void session_log_free(SessionLog* log) {
  std::free(log->frames);
  std::free(log->buttons);
  std::free(log->events);
  *log = SessionLog{};
}
