#include "game/hook_dispatch.h"

#include <cstdio>
#include <cstring>

#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "game/fade_track.h"
#include "game/game_program_id.h"
#include "game/game_window_tracker.h"
#include "game/hook_pc_map.h"
#include "game/instant_dialog.h"
#include "game/intro_stage.h"
#include "game/object_tracker.h"
#include "game/rewards.h"

uint8_t hook_pc_map[kHookPcSpan];

namespace {

constexpr uint8_t kBankCdRam = 0x80;
constexpr uint16_t kPcLoader = 0x40DC;
constexpr uint16_t kPcProgramStart = 0x40E7;
constexpr uint16_t kPcCdFade = 0x4247;
constexpr uint32_t kCdRamEnd = 0x110000;  // one past bank $87

// The families in use: an entry pointer is null while its family is off, so
// an off family costs one test of a pointer that was set once, at install.
struct HookRuntime {
  const GuestHook* loader;
  const GuestHook* program_start;
  const GuestHook* cd_fade;
};

HookRuntime runtime;

[[gnu::noinline]] void recognise_program(const Console* console) {
  const uint16_t pc = console->cpu.pc;
  if (pc == kPcLoader) {
    if (hook_signature_matches(console, runtime.loader)) GameProgramId.store(-1, std::memory_order_relaxed);
  } else if (hook_signature_matches(console, runtime.program_start)) {
    GameProgramId.store(console->cpu.a, std::memory_order_relaxed);
  }
}

// The game's fade-out of CD music: the cut makes the player silent until the
// next CD audio command, when the mix asks for it.
[[gnu::noinline]] void cd_fade_event(Console* console) {
  CdUnit* cd = console->cd_unit;
  const uint32_t offset = static_cast<uint32_t>(kPcCdFade + runtime.cd_fade->start) & 0x1FFF;
  if (!hook_cd_ram_matches(cd, offset, runtime.cd_fade)) return;
  if (cd->fade_active && !cd->fade_adpcm && cd->cdda.state == kCddaPlaying) cd->cdda.cut = 1;
}

}  // namespace

const GuestHook* hook_family_entry(const GameData* data, GameFeature feature, int32_t action) {
  if (data == nullptr) return nullptr;
  const HookFamily& family = data->families[feature];
  if (!hook_family_complete(family)) return nullptr;
  for (int32_t i = 0; i < family.count; ++i) {
    if (family.entries[i].action == action) return &family.entries[i];
  }
  return nullptr;
}

bool hook_cd_ram_matches(const CdUnit* cd, uint32_t offset, const GuestHook* hook) {
  if (hook == nullptr || hook->bytes == nullptr || hook->length == 0) return false;
  for (uint32_t i = 0; i < hook->length; ++i) {
    if (i < 32 && (hook->skip_mask >> i) & 1) continue;
    if (cd->cd_ram[(offset + i) & (kCdRamBytes - 1)] != hook->bytes[i]) return false;
  }
  return true;
}

bool hook_signature_matches(const Console* console, const GuestHook* hook) {
  return hook_signature_at(console, console->cpu.pc, hook);
}

bool hook_signature_at(const Console* console, uint16_t pc, const GuestHook* hook) {
  if (hook == nullptr || hook->bytes == nullptr || hook->length == 0) return false;
  const CpuState& cpu = console->cpu;
  const uint16_t first = static_cast<uint16_t>(pc + hook->start);
  for (uint32_t i = 0; i < hook->length; ++i) {
    if (i < 32 && (hook->skip_mask >> i) & 1) continue;
    const uint16_t logical = static_cast<uint16_t>(first + i);
    const uint32_t phys = static_cast<uint32_t>(cpu.mpr[logical >> 13]) << 13 | (logical & 0x1FFFu);
    if (bus_peek(console, phys) != hook->bytes[i]) return false;
  }
  return true;
}

int hook_copy_guest_range(const Console* console, int bank, unsigned offset, uint8_t* out, int length) {
  if (bank < kBankCdRam || length < 0) return 0;
  const uint64_t phys = static_cast<uint64_t>(bank) << 13 | (offset & 0x1FFFu);
  if (phys + static_cast<uint64_t>(length) > kCdRamEnd) return 0;
  for (int i = 0; i < length; ++i) out[i] = bus_peek(console, static_cast<uint32_t>(phys + static_cast<uint64_t>(i)));
  return 1;
}

void hook_install_data(const GameData* data) {
  runtime.loader = hook_family_entry(data, kFeatureProgramRecognition, kProgramHookLoader);
  runtime.program_start = hook_family_entry(data, kFeatureProgramRecognition, kProgramHookStart);
  if (runtime.loader == nullptr || runtime.program_start == nullptr) runtime.loader = runtime.program_start = nullptr;
  runtime.cd_fade = hook_family_entry(data, kFeatureCdFadeCut, kCdFadeHookCut);
  intro_stage_install(data);
  object_tracker_install(data);
  gamewin_install(data);
  fade_track_install(data);
  instant_dialog_install(data);
  rewards_install(data);
  // The PCs of the families that are on.
  std::memset(hook_pc_map, 0, sizeof hook_pc_map);
  if (runtime.loader != nullptr) {
    hook_pc_map_add(kPcLoader);
    hook_pc_map_add(kPcProgramStart);
  }
  if (runtime.cd_fade != nullptr) hook_pc_map_add(kPcCdFade);
  if (hook_family_entry(data, kFeatureIntroTracking, kIntroHookMenu) != nullptr) {
    for (uint16_t pc : kIntroStagePcs) hook_pc_map_add(pc);
  }
  if (object_tracker_hooks_on) {
    for (uint16_t pc : kObjectTrackerPcs) hook_pc_map_add(pc);
  }
  if (gamewin_hooks_on()) {
    for (uint16_t pc : kGameWindowPcs) hook_pc_map_add(pc);
  }
  if (rewards_hooks_on()) {
    const HookFamily& family = data->families[kFeatureRewardTracking];
    for (int32_t i = 0; i < family.count; ++i) hook_pc_map_add(family.entries[i].pc);
  }
}

void hook_print_off_features(const GameData* data) {
  for (int32_t f = 0; f < kFeatureCount; ++f) {
    if (data == nullptr || !hook_family_complete(data->families[f])) {
      std::printf("Game knowledge: %s stays off: this build has no game data for it.\n", kGameFeatureNames[f]);
    }
  }
}

namespace {

// Every family in dispatch order, for a phase-0 call that may act.
[[gnu::noinline]] void dispatch_families(Console* console) {
  hook_object_table(console, 0);
  const uint16_t pc = console->cpu.pc;
  const bool watched = hook_pc_watched(pc);
  if (watched && gamewin_watches(pc)) gamewin_track_code(console);
  if (watched && window_split_watches(pc)) hook_window_split(console);
  // The fade tracker watches every call: its routines lie anywhere in CD RAM.
  fade_track_code(console);
  if (!watched) return;
  const uint8_t mpr2 = console->cpu.mpr[2];
  if ((pc == kPcLoader || pc == kPcProgramStart) && mpr2 == kBankCdRam && runtime.loader != nullptr) {
    recognise_program(console);
  }
  if (intro_stage_watches(pc)) hook_intro_stage(console, GameProgramId.load(std::memory_order_relaxed));
  if (pc >= kRewardPcFirst && pc <= kRewardPcLast) hook_rewards(console);
  if (pc == kPcCdFade && mpr2 == kBankCdRam && runtime.cd_fade != nullptr && console->cd_unit != nullptr) {
    cd_fade_event(console);
  }
}

}  // namespace

void hook_dispatch(Console* console, int phase) {
  // The object tracker acts on phase 0 only, and nothing else runs at phase 1.
  if (phase != 0) return;
  // Most instructions: no SAT DMA since the last call, a PC no family
  // watches and an unchanged palette request. Then only the fade tracker's
  // every-call part runs, inline and without a call, unless a fade routine's
  // opcode and probe byte stand at the PC.
  const ObjectTracker* t = object_tracker;
  if ((t == nullptr || static_cast<uint32_t>(t->last_dma_count) == console->vdc.sat_dma_count) &&
      !hook_pc_watched(console->cpu.pc) && !fade_track_request_changed(console)) {
    // The candidate only reads, so it is looked up before the lines' stores.
    const FadeWatchedRoutine* routine = fade_track_candidate(console);
    fade_track_lines(console);
    if (routine != nullptr) fade_track_routine_start(console, routine);
    return;
  }
  dispatch_families(console);
}
