/*
 * Works out each defeated enemy's reward from three points in the game's code. The defeat hook
 * opens a record, the gold hook fills in the gold gain, and the EXP hook fills in the EXP gain and
 * closes the record into the list. Each gain is the total in the CPU registers minus the total in
 * RAM, so the hooks depend on running before the game stores the new total.
 */
#include "game/rewards.h"

#include <cstring>

#include "console/console.h"
#include "game/game_ram.h"
#include "game/hook_dispatch.h"

namespace {

constexpr uint16_t kRamDefeatedSlot = 0x2022;
constexpr uint16_t kRamEnemyObject = 0x2736;
constexpr uint16_t kRamGold = 0x2C41;  // a word
constexpr uint16_t kRamExp = 0x2ABB;   // 24 bits, low byte first
constexpr int kEnemySlots = 48;
constexpr uint8_t kNoEnemyObject = 255;

struct RewardHook {
  const GuestHook* entries;  // null while off
  int32_t count;
  bool pending;
  RewardEvent building;
  RewardList list;
};

RewardHook hook;

void defeated(const Console* console) {
  const uint8_t slot = game_ram_byte(console, kRamDefeatedSlot);
  // A new defeat replaces a record still waiting for its EXP.
  hook.building = RewardEvent{};
  hook.building.enemy_slot = slot;
  hook.building.object_index =
      slot < kEnemySlots ? game_ram_byte(console, static_cast<uint16_t>(kRamEnemyObject + slot)) : kNoEnemyObject;
  hook.pending = true;
}

void gold_credited(const Console* console) {
  // A is the high byte: A = 1 and Y = 0x2C make 300, and with 250 in RAM the gain is 50. A total
  // that did not rise counts as 0.
  const int32_t gold = console->cpu.a << 8 | console->cpu.y;
  const int32_t old = game_ram_word(console, kRamGold);
  hook.building.gold = gold > old ? gold - old : 0;
}

void exp_credited(const Console* console) {
  const int32_t exp = console->cpu.a << 16 | console->cpu.x << 8 | console->cpu.y;
  const int32_t old = game_ram_byte(console, kRamExp) | game_ram_byte(console, kRamExp + 1) << 8 |
                      game_ram_byte(console, kRamExp + 2) << 16;
  hook.building.exp = exp > old ? exp - old : 0;
  // Closing the record here makes further gold or EXP credits do nothing until the next defeat.
  hook.pending = false;
  if (hook.list.count < kRewardEventMax) {
    hook.list.events[hook.list.count++] = hook.building;
  } else {
    ++hook.list.dropped;
  }
}

}  // namespace

void rewards_install(const GameData* data) {
  hook = RewardHook{};
  if (data == nullptr || !hook_family_complete(data->families[kFeatureRewardTracking])) return;
  hook.entries = data->families[kFeatureRewardTracking].entries;
  hook.count = data->families[kFeatureRewardTracking].count;
}

bool rewards_hooks_on() { return hook.entries != nullptr; }

void hook_rewards(Console* console) {
  const uint16_t pc = console->cpu.pc;
  if (hook.entries == nullptr || pc < kRewardPcFirst || pc > kRewardPcLast) return;
  const uint8_t bank = console->cpu.mpr[3];
  const GuestHook* entry = nullptr;
  for (int32_t i = 0; i < hook.count && entry == nullptr; ++i) {
    // The whole PC range lies in the page mapped by MPR3, so PC and bank together identify the
    // routine.
    if (hook.entries[i].pc == pc && hook.entries[i].bank == bank) entry = &hook.entries[i];
  }
  if (entry == nullptr || !hook_signature_matches(console, entry)) return;
  switch (entry->action) {
    case kRewardHookDefeat:
      defeated(console);
      break;
    case kRewardHookGold:
      if (hook.pending) gold_credited(console);
      break;
    case kRewardHookExp:
      if (hook.pending) exp_credited(console);
      break;
    default:
      break;
  }
}

void rewards_take(RewardList* out) {
  *out = hook.list;
  hook.list = RewardList{};
}
