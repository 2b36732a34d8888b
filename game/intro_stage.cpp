/*
 * Follows the intro by watching two guest addresses while the intro program runs with bank $80 in
 * MPR2. At the menu's address a matching signature sets the stage to 4; at the other, a word in
 * work RAM selects one of three targets, which can raise the stage to 1, 2 or 3. Until
 * intro_stage_install has found a complete table, the hook returns at once.
 */
#include "game/intro_stage.h"

#include "console/console.h"
#include "game/game_program.h"
#include "game/game_ram.h"
#include "game/hook_dispatch.h"

int32_t IntroStage = 0;

namespace {

constexpr uint16_t kPcMenu = 0x494C;
constexpr uint8_t kBankCdRam = 0x80;

// The intro script's three words, each with its target's signature and the
// stage it raises to.
struct ScriptTarget {
  // Serves both as the value to compare and as the guest address where the target's signature must
  // stand.
  uint16_t word;
  int32_t action;
  int32_t stage;
};
constexpr ScriptTarget kTargets[3] = {
    {0x4C4A, kIntroHookTarget1, 1},
    {0x4C6D, kIntroHookTarget2, 2},
    {0x4D3D, kIntroHookTarget3, 3},
};

struct IntroHooks {
  const GuestHook* menu;
  const GuestHook* script;
  const GuestHook* targets[3];
};

IntroHooks hooks;

[[gnu::noinline]] void intro_script(const Console* console) {
  if (!hook_signature_matches(console, hooks.script)) return;
  const uint16_t at = kGameRamScriptWord & 0x1FFF;
  const uint16_t word = static_cast<uint16_t>(console->work_ram[at] | console->work_ram[at + 1] << 8);
  for (int i = 0; i < 3; ++i) {
    if (word != kTargets[i].word) continue;
    // Only ever raised: a word for an earlier stage changes nothing.
    if (IntroStage < kTargets[i].stage && hook_signature_at(console, word, hooks.targets[i])) {
      IntroStage = kTargets[i].stage;
    }
    // The words are distinct, so the search ends at the first match even when its signature
    // failed.
    return;
  }
}

}  // namespace

void intro_stage_install(const GameData* data) {
  hooks.menu = hook_family_entry(data, kFeatureIntroTracking, kIntroHookMenu);
  hooks.script = hook_family_entry(data, kFeatureIntroTracking, kIntroHookScript);
  bool complete = hooks.menu != nullptr && hooks.script != nullptr;
  for (int i = 0; i < 3; ++i) {
    hooks.targets[i] = hook_family_entry(data, kFeatureIntroTracking, kTargets[i].action);
    complete = complete && hooks.targets[i] != nullptr;
  }
  // Clearing all entries together lets hook_intro_stage test the menu pointer alone.
  if (!complete) hooks = IntroHooks{};
}

void hook_intro_stage(Console* console, int32_t program) {
  if (hooks.menu == nullptr || program != kGameProgramIntro || console->cpu.mpr[2] != kBankCdRam) return;
  const uint16_t pc = console->cpu.pc;
  if (pc == kPcMenu) {
    // Set without comparing; no script target exceeds 3, so later words cannot change it.
    if (hook_signature_matches(console, hooks.menu)) IntroStage = 4;
  } else if (intro_stage_watches(pc)) {
    intro_script(console);
  }
}
