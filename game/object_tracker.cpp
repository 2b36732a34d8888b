/*
 * Reconstructs which game object each sprite table entry came from, by acting when the CPU reaches
 * certain instructions. The loop-start hook clears a working snapshot, the object and sprite hooks
 * fill it, and the commit hook adds RAM and VRAM state and stores it in the ring. A new SAT DMA
 * then selects the newest stored snapshot with the address it read from, and the pick hands that
 * one or a slightly newer one to the published frame. The building flag keeps a loop joined midway
 * from being recorded.
 */
#include "game/object_tracker.h"

#include <cstring>

#include "console/bus.h"
#include "console/console.h"
#include "game/game_ram.h"
#include "console/vdc.h"
#include "game/hook_dispatch.h"

ObjectTracker* object_tracker = nullptr;
bool object_tracker_hooks_on = false;

namespace {

constexpr uint8_t kBankCdRam = 0x80;
constexpr uint8_t kBankReassign = 0x86;

struct ObjectHooks {
  const GuestHook* loop_start;
  const GuestHook* object;
  const GuestHook* sprite;
  const GuestHook* commit;
  const GuestHook* reassign;
  const GuestHook* hero;
};

ObjectHooks hooks;

void ram_bytes(const Console* c, uint16_t logical, uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = game_ram_byte(c, static_cast<uint16_t>(logical + i));
}

// A new SAT DMA: the snapshot whose SAT it sent, newest first.
void pick_displayed(ObjectTracker* t, const VdcState& vdc) {
  // Stored even when no snapshot matches, so the inline step hook calls again only after the count
  // changes.
  t->last_dma_count = static_cast<int32_t>(vdc.sat_dma_count);
  t->displayed_valid = 0;
  // Before the fourth commit some slots are still empty, and this keeps them out of the search.
  const int32_t searched = t->commits < kObjectRingSize ? t->commits : kObjectRingSize;
  for (int32_t i = 0; i < searched; ++i) {
    // The mask needs a power-of-two ring size. With 6 commits the slots visited are 1, 0, 3, 2,
    // holding seq 6, 5, 4, 3.
    const ObjectSnapshot& s = t->ring[(t->commits - i - 1) & (kObjectRingSize - 1)];
    if (s.sat_address == vdc.sat_dma_source) {
      t->displayed = s;
      t->displayed_valid = 1;
      return;
    }
  }
}

void loop_start(ObjectTracker* t) {
  // A start that comes before the previous loop's commit discards the half-built snapshot.
  std::memset(&t->working, 0, sizeof t->working);
  std::memset(t->working.sat_object, kNoObject, sizeof t->working.sat_object);
  t->building = 1;
  t->current_object = kNoObject;
}

void object_seen(ObjectTracker* t, const Console* c) {
  // The mask bounds the index to 0..63 whatever X holds.
  const int i = c->cpu.x & 63;
  ObjectSnapshot& w = t->working;
  t->current_object = i;
  w.present[i] = 1;
  // Low and high bytes lie in separate tables 64 bytes apart: high 0x01 and low 0x20 give 0x0120,
  // or 288.
  w.x[i] = static_cast<uint16_t>(game_ram_byte(c, 0x2FB8 + i) << 8 | game_ram_byte(c, 0x2F78 + i));
  w.y[i] = static_cast<uint16_t>(game_ram_byte(c, 0x3038 + i) << 8 | game_ram_byte(c, 0x2FF8 + i));
  w.flags[i] = game_ram_byte(c, 0x2F38 + i);
  w.anim[i] = game_ram_byte(c, 0x2EF8 + i);
  w.kind[i] = game_ram_byte(c, 0x2EB6 + i);
}

void commit(ObjectTracker* t, const Console* c) {
  ObjectSnapshot& w = t->working;
  // Numbers start at 1, which leaves 0 free to mean "nothing published" in the pick.
  w.seq = t->commits + 1;
  t->building = 0;
  w.sat_used = game_ram_byte(c, 0x2216);
  w.camera_x = game_ram_word(c, 0x2C33);
  w.camera_y = game_ram_word(c, 0x2C35);
  w.sat_address = c->vdc.regs[kVdcSatb];
  for (int j = 0; j < kObjectCount; ++j) {
    // The SAT is read as four VRAM words per entry, wrapping at 0x8000 words: with the table at
    // 0x7F00, word 1 of entry 2 is at 0x7F09.
    for (int k = 0; k < 4; ++k) w.sat[j][k] = c->vdc.vram[(w.sat_address + 4u * j + k) & 0x7FFF];
  }
  ram_bytes(c, 0x2736, w.enemy_object, kEnemySlotCount);
  ram_bytes(c, 0x2A66, w.enemy_a, kEnemySlotCount);
  ram_bytes(c, 0x2ADF, w.enemy_b, kEnemySlotCount);
  ram_bytes(c, 0x2B3F, w.enemy_c, kEnemySlotCount);
  w.state_byte = game_ram_byte(c, 0x2092);
  ram_bytes(c, 0x2B9F, w.enemy_d, kEnemySlotCount);
  ram_bytes(c, 0x2BCF, w.enemy_e, kEnemySlotCount);
  ram_bytes(c, 0x2A36, w.enemy_hp, kEnemySlotCount);
  ram_bytes(c, 0x28E6, w.enemy_max_hp, kEnemySlotCount);
  w.map_word_a = game_ram_word(c, 0x205F);
  w.map_word_b = game_ram_word(c, 0x205D);
  const int a = hook_copy_guest_range(c, game_ram_byte(c, 0x2C52), game_ram_word(c, 0x2052), w.map_a, kObjectMapABytes);
  const int b = hook_copy_guest_range(c, game_ram_byte(c, 0x2C57), game_ram_word(c, 0x2C55), w.map_b, kObjectMapBBytes);
  // A failed copy of either map overrides the word read from RAM above, so this has to follow that
  // read.
  if (!a || !b) w.map_word_b = 0;
  // The reassignments gathered since the last commit go with this snapshot, then start afresh. The
  // hero index is not cleared and carries over until its hook runs again.
  std::memcpy(w.remap, t->remap, sizeof w.remap);
  std::memset(t->remap, kNoObject, sizeof t->remap);
  w.hero = t->hero;
  t->commits = w.seq;
  t->ring[(w.seq - 1) & (kObjectRingSize - 1)] = w;
  // A DMA already under way sends this loop's SAT.
  if (c->vdc.sat_dma_remaining != 0) {
    // The pick for this DMA may have run before this snapshot was in the ring, so it is installed
    // directly, without comparing addresses.
    t->displayed = w;
    t->displayed_valid = 1;
  }
}

// The hooks that act at a PC: reassignment, hero, then the object loop.
void object_pc_hooks(ObjectTracker* t, const Console* c) {
  const uint16_t pc = c->cpu.pc;
  if (pc == kObjectPcReassign) {
    // This PC lies in the 0x6000-0x7FFF page, so MPR3 tells whether the expected bank is mapped
    // there.
    if (c->cpu.mpr[3] != kBankReassign || !hook_signature_matches(c, hooks.reassign)) return;
    const uint8_t b = bus_peek(c, static_cast<uint32_t>(c->cpu.mpr[3]) << 13 | 0x1673);
    const uint8_t y = c->cpu.y;
    // Indexed by b with y as the value; a later reassignment of the same b replaces the earlier
    // one.
    if (b < kObjectCount && y < kObjectCount && b != y) t->remap[b] = y;
    return;
  }
  if (pc == kObjectPcHero || pc == kObjectPcHeroAlt) {
    if (hook_signature_matches(c, hooks.hero)) t->hero = c->cpu.a < kObjectCount ? c->cpu.a : kNoObject;
    return;
  }
  // The four loop PCs lie in the 0x4000-0x5FFF page, hence the check of MPR2 here.
  if (pc >= 0x6000 || c->cpu.mpr[2] != kBankCdRam) return;
  switch (pc) {
    case kObjectPcLoopStart:
      if (hook_signature_matches(c, hooks.loop_start)) loop_start(t);
      break;
    case kObjectPcObject:
      if (t->building && hook_signature_matches(c, hooks.object)) object_seen(t, c);
      break;
    case kObjectPcSprite:
      if (t->building && hook_signature_matches(c, hooks.sprite)) {
        const uint8_t n = game_ram_byte(c, 0x2216);
        // The counter that commit saves as sat_used serves as the entry index here, tying that
        // entry to the last object seen.
        if (n < kObjectCount) t->working.sat_object[n] = static_cast<uint8_t>(t->current_object);
      }
      break;
    case kObjectPcCommit:
      if (t->building && hook_signature_matches(c, hooks.commit)) commit(t, c);
      break;
    default:
      break;
  }
}

}  // namespace

void object_tracker_reset(ObjectTracker* tracker) {
  std::memset(tracker, 0, sizeof *tracker);
  // Zero is a valid object index, so "none" has to be written explicitly after the clear.
  std::memset(tracker->remap, kNoObject, sizeof tracker->remap);
  tracker->hero = kNoObject;
}

void object_tracker_install(const GameData* data) {
  ObjectHooks h{};
  h.loop_start = hook_family_entry(data, kFeatureObjectTracking, kObjectHookLoopStart);
  h.object = hook_family_entry(data, kFeatureObjectTracking, kObjectHookObject);
  h.sprite = hook_family_entry(data, kFeatureObjectTracking, kObjectHookSprite);
  h.commit = hook_family_entry(data, kFeatureObjectTracking, kObjectHookCommit);
  h.reassign = hook_family_entry(data, kFeatureObjectTracking, kObjectHookReassign);
  h.hero = hook_family_entry(data, kFeatureObjectTracking, kObjectHookHero);
  const bool complete = h.loop_start && h.object && h.sprite && h.commit && h.reassign && h.hero;
  // All six hooks or none: one missing entry empties the whole set and turns the flag off.
  hooks = complete ? h : ObjectHooks{};
  object_tracker_hooks_on = complete;
}

void object_tracker_dma(ObjectTracker* tracker, const Console* console) { pick_displayed(tracker, console->vdc); }

void object_tracker_pc(ObjectTracker* tracker, const Console* console) { object_pc_hooks(tracker, console); }

void object_tracker_pick(ObjectTracker* t, ObjectFrameState* out) {
  out->mode = kObjectStateNone;
  out->displayed_valid = 0;
  if (!t->displayed_valid) {
    // Forgetting both numbers makes the next valid frame start from the displayed snapshot.
    t->published_displayed_seq = 0;
    t->published_drawn_seq = 0;
    return;
  }
  out->displayed_valid = 1;
  out->displayed = t->displayed;
  // The camera words are read as signed: 0xFFF0 becomes -16.
  out->camera_x = static_cast<int16_t>(t->displayed.camera_x);
  out->camera_y = static_cast<int16_t>(t->displayed.camera_y);
  const int32_t e = t->displayed.seq;
  const int32_t d = t->published_drawn_seq;
  const int32_t a = t->published_displayed_seq;
  const ObjectSnapshot* chosen = &t->displayed;
  // Running ahead needs the last drawn snapshot to be the displayed one or the one after it, and
  // either a repeated display or a lead already held. If 5 was displayed and drawn and is
  // displayed again, 6 is drawn once committed. If 5 stays up after that, 7 is drawn, or 6 again
  // when 7 is not ready, so the picture does not step back.
  if (d != 0 && (e == d || e == d - 1) && (e == a || d > a)) {
    // Seq d + 1 belongs in slot d & 3. The seq test below rejects an older occupant: for d = 5,
    // slot 1 holds seq 2 until seq 6 is committed.
    const ObjectSnapshot& next = t->ring[d & (kObjectRingSize - 1)];
    const ObjectSnapshot& same = t->ring[(d - 1) & (kObjectRingSize - 1)];
    if (next.seq == d + 1) chosen = &next;
    else if (d > e && same.seq == d) chosen = &same;
  }
  out->mode = chosen == &t->displayed ? kObjectStateDisplayed : kObjectStateNewer;
  out->snapshot = *chosen;
  t->published_drawn_seq = chosen->seq;
  t->published_displayed_seq = e;
}
