// Counters the test emitter's compiled units bump at every exit and at a few
// notable events, so that the tests can show which paths of the region frame
// really ran. Not part of the generated scheme's behaviour: the counters have
// no effect on the console.
#pragma once
#include <cstdint>

enum EmitterEvent : int {
  kEmitExitNoInstruction = 0,  // PC is none of the region's instructions
  kEmitExitRefused,            // entry: the piece's bytes are not in RAM
  kEmitExitStraddle,           // entry or edge: a second window maps another bank
  kEmitExitInterrupt,
  kEmitExitStop,               // frame end or lockstep stop
  kEmitExitWriteCheck,         // a store reached a page of the running piece
  kEmitExitTam,
  kEmitExitTransfer,           // JSR, BSR, RTS, RTI, BRK, JMP (abs), JMP (abs,X)
  kEmitExitLeftRegion,         // the successor is not in the region
  kEmitExitLiveMismatch,       // a live target points elsewhere than compiled
  kEmitExitPieceRefused,       // control passed into a piece whose bytes changed
  kEmitStoreContinued,         // a store that left the piece's key alone
  kEmitIoStoreContinued,       // the same, for a store to the I/O page
  kEmitEventCount
};

extern uint64_t g_emitter_events[kEmitEventCount];
extern int g_emitter_trace_on;
// The injected fault that the fault sets apply: its number in the side file
// counted from 1, or 0 for none.
extern int g_emitter_fault;

inline void emitter_trace(int event) {
  if (g_emitter_trace_on) g_emitter_events[event] += 1;
}

const char* emitter_event_name(int event);
