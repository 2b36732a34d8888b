// A watched guest address: an action fires only when the PC is the hook's,
// its bank is mapped, and the code there equals a signature copied from the
// supported game. Each hook family keeps its entries in one table.
#pragma once
#include <cstdint>

// GuestHook.mpr when the hook holds in any bank.
constexpr uint8_t kHookAnyBank = 0xFF;

struct GuestHook {
  uint16_t pc;
  uint8_t bank;           // the bank that must be mapped
  uint8_t mpr;            // the MPR that must hold it (2 for $4000-$5FFF, 3 for $6000-$7FFF), or kHookAnyBank
  int16_t start;          // signature start relative to the PC (some families start before it)
  uint16_t length;        // signature bytes
  const uint8_t* bytes;   // null: absent (this build has no game data for it)
  uint32_t skip_mask;     // bit i set: byte i is not compared
  int32_t action;         // index into the family's actions
};

// One family's entries, in the order its actions are listed.
struct HookFamily {
  const GuestHook* entries;
  int32_t count;
};

// True when every entry of the family has its signature: a family with any
// entry missing is off as a whole.
inline bool hook_family_complete(const HookFamily& family) {
  if (family.entries == nullptr || family.count <= 0) return false;
  for (int32_t i = 0; i < family.count; ++i) {
    if (family.entries[i].bytes == nullptr || family.entries[i].length == 0) return false;
  }
  return true;
}
