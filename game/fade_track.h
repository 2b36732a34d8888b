// Fade tracking: the game fades its picture by rewriting its palette buffer
// (work RAM $3C00-$3FFF) with two routines, a table-driven fade and a
// brighten, and uploads the buffer to the VCE with the BIOS palette command.
// The tracker watches all three and learns, for every buffer word and every
// VCE slot, the unfaded colour it came from and how far it is faded; each
// published frame takes a snapshot of that.
#pragma once
#include <cstdint>

#include "bios/work_ram.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "console/vdc.h"
#include "game/fade_entry.h"
#include "game/fade_snapshot.h"
#include "game/fade_tracker.h"
#include "game/game_data.h"

// The three actions, at the PC of the routine's first instruction (the
// routines) or after the BIOS's palette command (the upload).
void fade_track_table_fade(Console* console);
void fade_track_brighten(Console* console);
void fade_track_palette_upload(Console* console);

// One watched routine: its signature and, for the test before it, the
// first byte after the opcode that the signature compares.
struct FadeWatchedRoutine {
  const GuestHook* hook;  // null while fade tracking is off
  uint16_t probe_at;      // offset from the PC
  uint8_t probe;
};
struct FadeWatch {
  FadeWatchedRoutine table_fade;
  FadeWatchedRoutine brighten;
};
extern FadeWatch FadeWatched;
extern FadeTracker FadeTrackerState;

constexpr uint8_t kFadeOpTableFade = 0x86;  // STX zp
constexpr uint8_t kFadeOpBrighten = 0xB2;   // LDA (zp)

// The signature test of a routine whose opcode and probe byte matched (cold).
void fade_track_routine_start(Console* console, const FadeWatchedRoutine* routine);

// The part of the fade slot that runs on every phase-0 call: while the VCE
// is on a picture line (14-255), the VDC control value, whose display-on
// bits the snapshot reads.
inline void fade_track_lines(const Console* console) {
  FadeTracker& t = FadeTrackerState;
  if (static_cast<uint32_t>(console->vce.line - 14) < 242u) {
    t.visible_seen = 1;
    t.seen_control |= console->vdc.regs[kVdcCr];
  }
}

// True when the BIOS palette request byte differs from the last one seen.
inline bool fade_track_request_changed(const Console* console) {
  return console->work_ram[kBiosColorRequest & 0x1FFF] != FadeTrackerState.last_request;
}

// The watched routine whose opcode and probe byte stand at the PC in CD RAM,
// or null (always null while fade tracking is off). The routines lie anywhere
// in CD RAM, so this is read before every guest instruction: the opcode byte
// (and one more) before any signature.
inline const FadeWatchedRoutine* fade_track_candidate(const Console* console) {
  if (FadeWatched.table_fade.hook == nullptr || console->cd_unit == nullptr) return nullptr;
  const uint32_t pc = console->cpu.pc;
  const uint32_t offset = pc & 0x1FFFu;
  // CD RAM is banks $80-$87: physical $100000-$10FFFF.
  const uint32_t at = (static_cast<uint32_t>(console->cpu.mpr[pc >> 13]) << 13 | offset) - 0x100000u;
  if (at >= static_cast<uint32_t>(kCdRamBytes)) return nullptr;
  const uint8_t* code = console->cd_unit->cd_ram + at;
  const uint8_t opcode = code[0];
  const FadeWatchedRoutine* routine = opcode == kFadeOpTableFade  ? &FadeWatched.table_fade
                                      : opcode == kFadeOpBrighten ? &FadeWatched.brighten
                                                                  : nullptr;
  if (routine == nullptr) return nullptr;
  // A probe past the bank's end is left to the signature test.
  if (offset + routine->probe_at < 0x2000u && code[routine->probe_at] != routine->probe) return nullptr;
  return routine;
}

// hook_dispatch's fade slot, at every phase-0 call: the display-on bits of
// visible lines, uploads when the BIOS palette request falls to 0 from a
// write request, and the two routines' starts anywhere in CD RAM.
inline void fade_track_code(Console* console) {
  fade_track_lines(console);
  FadeTracker& t = FadeTrackerState;
  const uint8_t request = console->work_ram[kBiosColorRequest & 0x1FFF];
  if (request != t.last_request) {
    // Bit 0 set is a read-back from the VCE: nothing reaches the palette.
    if (request == 0 && (t.last_request & 1) == 0) fade_track_palette_upload(console);
    t.last_request = request;
  }
  if (const FadeWatchedRoutine* routine = fade_track_candidate(console)) fade_track_routine_start(console, routine);
}

// True when the entry is valid and the colour it stands for is colour (a
// table fade can stand for nothing before the table was captured).
bool fade_entry_matches(const FadeEntry* entry, uint16_t colour);

// Once per published frame: the VCE palette and what the tracker knows of
// every slot, with the newest fade's summary. Advances the frame stamp.
void fade_snapshot(const Console* console, FadeSnapshot* out);

// Takes the fade routines' signatures from data (null or incomplete: the
// routines are not watched; uploads and the display-off rule still run).
void fade_track_install(const GameData* data);
