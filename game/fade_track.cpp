/*
 * Follows how far each palette colour is faded by reading guest registers and memory at the
 * moments the game changes them. The two fade routines write knowledge into the tracker's buffer
 * entries, an upload copies those entries to the VCE slots, and fade_snapshot checks the slots
 * against the real palette and publishes them. Knowledge is believed only while the colour
 * computed from it equals the actual word, so writes by other code drop out by themselves. A stamp
 * that moves on with each snapshot groups the changes made between two snapshots.
 */
#include "game/fade_track.h"

#include <algorithm>

#include "console/bus.h"
#include "game/game_ram.h"
#include "game/hook_dispatch.h"

namespace {

constexpr uint8_t kOpAdcZp = 0x65;
constexpr uint8_t kOpLdaZp = 0xA5;
constexpr uint8_t kOpDey = 0x88;
constexpr uint8_t kOpStaZpIndirectY = 0x91;
constexpr uint16_t kBackgroundDescriptor = 0x2220;  // address word, count in 16s
constexpr uint16_t kSpriteDescriptor = 0x2223;
constexpr int kSlotsPerPalette = 16;
constexpr int kBackgroundSlots = 256;
constexpr uint16_t kWorkRamBase = 0x2000;
constexpr uint16_t kStackPage = 0x0100;  // work RAM offset of $2100


// A guest byte at a logical address as the CPU would read it, without side
// effects (the I/O page reads $FF).
uint8_t guest_byte(const Console* console, uint16_t logical) {
  // The top three address bits pick the mapping register and its bank supplies the bits from 13
  // up: $2000 with bank $F8 becomes physical $1F0000.
  const uint32_t phys = static_cast<uint32_t>(console->cpu.mpr[logical >> 13]) << 13 | (logical & 0x1FFFu);
  return bus_peek(console, phys);
}

uint16_t guest_word(const Console* console, uint16_t logical) {
  return static_cast<uint16_t>(guest_byte(console, logical) | guest_byte(console, static_cast<uint16_t>(logical + 1)) << 8);
}

// Work RAM as logical $2000-$3FFF (bank $F8 in MPR1).
uint8_t work_byte(const Console* console, uint16_t logical) { return console->work_ram[logical & 0x1FFF]; }

// The zero-page pointer at $2000 + zp, its high byte wrapping in the page.
uint16_t zero_page_pointer(const Console* console, uint8_t zp) {
  return static_cast<uint16_t>(console->work_ram[zp] | console->work_ram[static_cast<uint8_t>(zp + 1)] << 8);
}

// The palette-buffer entry of a word address, or -1 outside the buffer or odd.
int buffer_index(uint16_t address) {
  // $3C02 gives 1 and $3FFE gives 511; an odd address is refused because it would straddle two
  // words.
  if (address < kGameRamPaletteBuffer || (address & 1) != 0) return -1;
  const int index = (address - kGameRamPaletteBuffer) / 2;
  return index < kFadeColours ? index : -1;
}

uint16_t buffer_word(const Console* console, int index) {
  const uint16_t at = static_cast<uint16_t>(kGameRamPaletteBuffer + 2 * index);
  return static_cast<uint16_t>(work_byte(console, at) | work_byte(console, static_cast<uint16_t>(at + 1)) << 8);
}

// For a level below 7 this reads the table, so the caller must know that it was captured. With
// level 7 and one step, a channel at 5 becomes 6 and one at 7 stays 7.
uint16_t entry_colour(const FadeEntry* e, const uint8_t* table) {
  uint16_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int v = (e->base >> (3 * c)) & 7;
    const int faded = e->level >= kFadeLevelNone ? v : table[8 * v + e->level];
    out = static_cast<uint16_t>(out | std::min(faded + e->steps, 7) << (3 * c));
  }
  return out;
}

// Slots beyond the uploaded count keep what they had. Without the cap, a count byte of 255 would
// mean 4080 colours and run past the slot array.
void upload_slots(const Console* console, uint16_t descriptor, int first_slot) {
  const uint16_t address = static_cast<uint16_t>(work_byte(console, descriptor) |
                                                 work_byte(console, static_cast<uint16_t>(descriptor + 1)) << 8);
  // The command moves 16 colours per count; the slots end after 256.
  const int count = std::min(kSlotsPerPalette * work_byte(console, static_cast<uint16_t>(descriptor + 2)), kBackgroundSlots);
  for (int i = 0; i < count; ++i) {
    FadeEntry& slot = FadeTrackerState.slots[first_slot + i];
    const int index = buffer_index(static_cast<uint16_t>(address + 2 * i));
    if (index < 0) {
      // The source lies outside the palette buffer, so the old knowledge no longer describes this
      // slot.
      slot = FadeEntry{};
      continue;
    }
    slot = FadeTrackerState.buffer[index];
    // The word may have been rewritten since its entry was recorded, so it is compared again here.
    // The copied stamp stays that of the fade, not of the upload.
    slot.valid = fade_entry_matches(&slot, buffer_word(console, index) & 0x1FF) ? 1 : 0;
  }
}

// The probe: the first byte after the opcode that the signature compares
// (the opcode itself when every other byte is open).
FadeWatchedRoutine watched_routine(const GuestHook* hook) {
  // A set skip_mask bit marks an open byte. If byte 1 is open and byte 2 is not, the probe is byte
  // 2.
  FadeWatchedRoutine r{hook, 0, hook->bytes[0]};
  for (uint16_t i = 1; i < hook->length && i < 32; ++i) {
    if (((hook->skip_mask >> i) & 1) == 0) {
      r.probe_at = i;
      r.probe = hook->bytes[i];
      break;
    }
  }
  return r;
}

}  // namespace

FadeTracker FadeTrackerState;
FadeWatch FadeWatched;

FadeTracker* fade_tracker() { return &FadeTrackerState; }

void fade_track_install(const GameData* data) {
  // Cleared first, so if either entry is missing both hooks stay null and fade_track_candidate
  // finds nothing. What the tracker has learnt is kept.
  FadeWatched = FadeWatch{};
  const GuestHook* table_fade = hook_family_entry(data, kFeatureFadeTracking, kFadeHookTableFade);
  const GuestHook* brighten = hook_family_entry(data, kFeatureFadeTracking, kFadeHookBrighten);
  if (table_fade == nullptr || brighten == nullptr) return;
  FadeWatched.table_fade = watched_routine(table_fade);
  FadeWatched.brighten = watched_routine(brighten);
}

// Expects the pointer fade_track_candidate returned: the routine is told apart by its address, and
// that check has already ensured a CD unit and a bank of $80-$87.
void fade_track_routine_start(Console* console, const FadeWatchedRoutine* routine) {
  const GuestHook* hook = routine->hook;
  const uint16_t pc = console->cpu.pc;
  bool matches;
  // A 16-byte signature at bank offset $1FF8 would end at $2008, in the next logical page, which
  // may map another bank; that case goes through hook_signature_matches.
  if ((pc & 0x1FFFu) + hook->length <= 0x2000u) {
    // The whole signature inside the PC's CD RAM bank: compared there.
    const uint32_t bank = static_cast<uint8_t>(console->cpu.mpr[pc >> 13] - 0x80);
    matches = hook_cd_ram_matches(console->cd_unit, bank << 13 | (pc & 0x1FFFu), hook);
  } else {
    matches = hook_signature_matches(console, hook);
  }
  if (!matches) return;
  if (routine == &FadeWatched.table_fade) {
    fade_track_table_fade(console);
  } else {
    fade_track_brighten(console);
  }
}

bool fade_entry_matches(const FadeEntry* entry, uint16_t colour) {
  if (!entry->valid) return false;
  if (entry->level < kFadeLevelNone && !FadeTrackerState.table_captured) return false;
  return entry_colour(entry, FadeTrackerState.table) == (colour & 0x1FF);
}

// Runs before the routine's first instruction, while A and X still hold the unfaded colour. The
// zero-page addresses of level and steps and the table's address are read from the routine's own
// operands.
void fade_track_table_fade(Console* console) {
  const CpuState& cpu = console->cpu;
  const uint16_t pc = cpu.pc;
  const uint8_t level = work_byte(console, kWorkRamBase | guest_byte(console, static_cast<uint16_t>(pc + 11)));
  const uint16_t table = guest_word(console, static_cast<uint16_t>(pc + 14));
  uint8_t steps = 0;
  // Without an ADC zp at this offset the routine adds no brightening, and steps stays 0.
  if (guest_byte(console, static_cast<uint16_t>(pc + 16)) == kOpAdcZp) {
    steps = work_byte(console, kWorkRamBase | guest_byte(console, static_cast<uint16_t>(pc + 17)));
  }
  if (!FadeTrackerState.table_captured) {
    for (int i = 0; i < kFadeTableBytes; ++i) FadeTrackerState.table[i] = guest_byte(console, static_cast<uint16_t>(table + i));
    FadeTrackerState.table_captured = 1;
  }
  // The caller stores the result with DEY; STA (zp),Y after the return,
  // perhaps after loading it with LDA zp. The return address - 1 is on the
  // stack page, which wraps.
  const uint16_t back = static_cast<uint16_t>(console->work_ram[kStackPage + static_cast<uint8_t>(cpu.s + 1)] |
                                              console->work_ram[kStackPage + static_cast<uint8_t>(cpu.s + 2)] << 8);
  uint16_t at = static_cast<uint16_t>(back + 1);
  if (guest_byte(console, at) == kOpLdaZp) at = static_cast<uint16_t>(at + 2);
  // With any other code after the return the destination is unknown, so nothing is recorded.
  if (guest_byte(console, at) != kOpDey || guest_byte(console, static_cast<uint16_t>(at + 1)) != kOpStaZpIndirectY) return;
  const uint16_t pointer = zero_page_pointer(console, guest_byte(console, static_cast<uint16_t>(at + 2)));
  // After DEY the CPU stores at pointer + (Y - 1), Y being 8 bits.
  const int index = buffer_index(static_cast<uint16_t>(pointer + static_cast<uint8_t>(cpu.y - 1)));
  if (index < 0) return;
  FadeEntry& e = FadeTrackerState.buffer[index];
  e.valid = 1;
  e.base = static_cast<uint16_t>((cpu.a << 8 | cpu.x) & 0x1FF);
  e.level = std::min<uint8_t>(level, kFadeLevelNone);
  // Seven steps already bring any channel to the maximum, so a larger count would change nothing.
  e.steps = std::min<uint8_t>(steps, 7);
  e.stamp = FadeTrackerState.stamp;
}

void fade_track_brighten(Console* console) {
  const uint16_t address = zero_page_pointer(console, guest_byte(console, static_cast<uint16_t>(console->cpu.pc + 1)));
  const int index = buffer_index(address);
  if (index < 0) return;
  const uint16_t word = buffer_word(console, index) & 0x1FF;
  FadeEntry& e = FadeTrackerState.buffer[index];
  // The buffer still holds the word from before this brightening. If the entry explains it, one
  // step is added to the known base; otherwise the word itself becomes the base, with this step as
  // its first.
  if (fade_entry_matches(&e, word)) {
    e.steps = static_cast<uint8_t>(std::min(e.steps + 1, 7));
  } else {
    e.base = word;
    e.level = kFadeLevelNone;
    e.steps = 1;
    e.valid = 1;
  }
  e.stamp = FadeTrackerState.stamp;
}

void fade_track_palette_upload(Console* console) {
  upload_slots(console, kBackgroundDescriptor, 0);
  upload_slots(console, kSpriteDescriptor, kBackgroundSlots);
}

// Call it once per frame: a second call would compare the slots with themselves and report no
// colour in a fade.
void fade_snapshot(const Console* console, FadeSnapshot* out) {
  const uint16_t* palette = console->vce.palette;
  std::copy(palette, palette + kFadeColours, out->palette);
  FadeTrackerState.stamp += 1;
  std::copy(FadeTrackerState.table, FadeTrackerState.table + kFadeTableBytes, out->table);
  out->table_captured = FadeTrackerState.table_captured;
  for (int i = 0; i < kFadeColours; ++i) {
    FadeEntry& slot = FadeTrackerState.slots[i];
    // Done before the comparison with the previous frame, so a colour changed by other means does
    // not count as a fade step.
    if (slot.valid && !fade_entry_matches(&slot, palette[i])) slot.valid = 0;
    const FadeEntry& before = FadeTrackerState.previous[i];
    // Level 3 to 4 with equal steps gives 1, a single fade step; level and steps both moving gives
    // at least 2 and is not one.
    const int moved = std::abs(slot.level - before.level) + std::abs(slot.steps - before.steps);
    out->in_fade[i] = slot.valid && before.valid && before.base == slot.base && moved == 1 ? 1 : 0;
    FadeTrackerState.previous[i] = slot;
    out->entries[i] = slot;
  }
  // The newest fade: the background slots changed most recently.
  bool any = false;
  uint32_t newest = 0;
  for (int i = 0; i < kBackgroundSlots; ++i) {
    const FadeEntry& s = FadeTrackerState.slots[i];
    // Slots with a black base do not choose the newest stamp, though those sharing it are counted
    // below. The any flag is needed because 0 is a possible stamp.
    if (s.valid && s.base != 0 && (!any || s.stamp > newest)) {
      newest = s.stamp;
      any = true;
    }
  }
  out->count = 0;
  out->min_level = kFadeLevelNone;
  out->max_steps = 0;
  bool touched[kBackgroundSlots / kSlotsPerPalette] = {};
  bool background_black = true;
  for (int i = 0; i < kBackgroundSlots; ++i) {
    const FadeEntry& s = FadeTrackerState.slots[i];
    if (palette[i] != 0) background_black = false;
    if (!any || !s.valid || s.stamp != newest) continue;
    ++out->count;
    out->min_level = std::min<int32_t>(out->min_level, s.level);
    out->max_steps = std::max<int32_t>(out->max_steps, s.steps);
    touched[i / kSlotsPerPalette] = true;
  }
  // A display off on every visible line, or nothing faded and an all-black
  // background, is a black screen.
  const bool display_off = FadeTrackerState.visible_seen && ((FadeTrackerState.seen_control >> 6) & 3) == 0;
  if (display_off || (out->count == 0 && background_black)) {
    out->min_level = 0;
    out->max_steps = 0;
  }
  out->untracked = 0;
  for (int i = 0; i < kBackgroundSlots; ++i) {
    // Only palettes with a slot in the newest fade count, and black slots are left out.
    if (touched[i / kSlotsPerPalette] && !FadeTrackerState.slots[i].valid && palette[i] != 0) ++out->untracked;
  }
  // Cleared so that the next snapshot judges only the lines seen after this one.
  FadeTrackerState.seen_control = 0;
  FadeTrackerState.visible_seen = 0;
}
