// The object tracker: copies of the game's object table taken when its
// object loop ends, the last four of them, and which one the VDC is showing
// (the one whose SAT the last SAT DMA sent). The publisher turns it into the
// frame's ObjectFrameState.
#pragma once
#include <cstdint>

#include "console/console.h"
#include "game/game_data.h"
#include "game/hook_pc_map.h"
#include "game/object_frame_state.h"
#include "game/object_snapshot.h"


constexpr int kObjectRingSize = 4;

struct ObjectTracker {
  int32_t building;        // 1 between the loop start and the commit
  int32_t current_object;  // the last object hook's index (255 after the start)
  ObjectSnapshot working;
  ObjectSnapshot ring[kObjectRingSize];  // seq n in slot (n - 1) & 3
  int32_t commits;                       // the newest seq
  ObjectSnapshot displayed;
  int32_t displayed_valid;
  int32_t last_dma_count;
  int32_t published_displayed_seq;
  int32_t published_drawn_seq;
  uint8_t remap[kObjectCount];  // reassignments since the last commit, kNoObject: none
  uint8_t hero;
};

// Null until start-up sets it; stays null under --lockstep.
extern ObjectTracker* object_tracker;

// Zeroes the tracker, fills remap with 255 and sets hero to 255.
void object_tracker_reset(ObjectTracker* tracker);

// Takes object tracking's table from data (null or incomplete: no hook acts;
// the SAT-DMA check still runs and finds no snapshot).
void object_tracker_install(const GameData* data);

// The parts of the hook out of line: a new SAT DMA, and the PC hooks.
void object_tracker_dma(ObjectTracker* tracker, const Console* console);
void object_tracker_pc(ObjectTracker* tracker, const Console* console);
extern bool object_tracker_hooks_on;  // the table is complete

// The PCs the hooks act at: the reassignment, the hero's two and the object
// loop's four.
constexpr uint16_t kObjectPcReassign = 0x7108;
constexpr uint16_t kObjectPcHero = 0x75A5;
constexpr uint16_t kObjectPcHeroAlt = 0x75A7;
constexpr uint16_t kObjectPcLoopStart = 0x4D58;
constexpr uint16_t kObjectPcObject = 0x4DAC;
constexpr uint16_t kObjectPcSprite = 0x4E60;
constexpr uint16_t kObjectPcCommit = 0x4DAA;

constexpr uint16_t kObjectTrackerPcs[] = {kObjectPcLoopStart, kObjectPcCommit,   kObjectPcObject, kObjectPcSprite,
                                           kObjectPcReassign,  kObjectPcHero,     kObjectPcHeroAlt};

inline bool object_tracker_watches(uint16_t pc) {
  switch (pc) {
    case kObjectPcLoopStart:
    case kObjectPcCommit:
    case kObjectPcObject:
    case kObjectPcSprite:
    case kObjectPcReassign:
    case kObjectPcHero:
    case kObjectPcHeroAlt:
      return true;
    default:
      return false;
  }
}

// The step hook's first slot: acts at phase 0 only, and only with a tracker.
// Per instruction it is one compare of the SAT-DMA count and the PC map's
// test; the rest is out of line.
inline void hook_object_table(Console* console, int phase) {
  ObjectTracker* t = object_tracker;
  if (phase != 0 || t == nullptr) return;
  if (static_cast<uint32_t>(t->last_dma_count) != console->vdc.sat_dma_count) object_tracker_dma(t, console);
  // Most instructions stop at the map of hooked PCs.
  const uint16_t pc = console->cpu.pc;
  if (hook_pc_watched(pc) && object_tracker_hooks_on && object_tracker_watches(pc)) object_tracker_pc(t, console);
}

// The publication pick, once per published frame: fills out and updates the
// tracker's published sequence numbers.
void object_tracker_pick(ObjectTracker* tracker, ObjectFrameState* out);
