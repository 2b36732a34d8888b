/*
 * Holds the storage for the emitter's event counters and its two switches, and turns an event
 * number into printable text.
 */
#include "tests/support/emitter_trace.h"

uint64_t g_emitter_events[kEmitEventCount];
int g_emitter_trace_on;
int g_emitter_fault;

const char* emitter_event_name(int event) {
  // Indexed by EmitterEvent, so a string has to move with its enumerator.
  static const char* const kNames[kEmitEventCount] = {
      "no instruction", "refused",      "straddle",       "interrupt",     "stop",
      "write check",    "TAM",          "transfer",       "left region",   "live mismatch",
      "piece refused",  "store continued", "I/O store continued",
  };
  return event >= 0 && event < kEmitEventCount ? kNames[event] : "?";
}
