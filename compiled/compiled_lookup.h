// How a guest address finds its compiled function: nine dispatch tables, one
// per pairing of a logical 8 KB window (slot) with the bank the game maps
// there, each indexed by the offset inside the window. Code is found by
// (slot, bank) and not by physical address because compiled code is bound to
// the logical addresses it was compiled at.
#pragma once
#include <cstdint>

#include "console/console.h"

constexpr int kDispatchTableCount = 9;
constexpr int kDispatchOffsets = 8192;

// (slot << 8) | bank of each table, in table order.
inline constexpr int kDispatchKeys[kDispatchTableCount] = {0x1F8, 0x280, 0x381, 0x382, 0x386,
                                                           0x482, 0x483, 0x583, 0x684};

// The generated set (compiled/generated/). Each table pointer is an array of
// kDispatchOffsets entries, or null where the set has no code under that key
// (the empty set has nine nulls). A real generated set defines exactly these
// names, so it replaces the empty one without a change elsewhere.
extern const CompiledEntry* const kDispatchTables[kDispatchTableCount];
// CRC-32 of the ROM image the code was compiled for; 0 = not bound to one.
extern const uint32_t kExpectedRomCrc;
// Sizes of the set, for the front end's messages (0 regions = nothing to run).
extern const uint32_t kCompiledRegionCount;
extern const uint32_t kVariantChainCount;
extern const uint32_t kVerifyRecordCount;

// Table index of a dispatch key, or -1 when no table exists for it. Keys are
// matched exactly: bank $82 in slot 5 has no table even though bank $82 has
// two others.
inline int compiled_dispatch_index(int slot, int bank) {
  // The console passes an 8-bit MPR value; anything wider is no bank at all
  // and must not alias a key of another slot.
  if (bank < 0 || bank > 0xFF) return -1;
  switch ((slot << 8) | bank) {
    case 0x1F8: return 0;
    case 0x280: return 1;
    case 0x381: return 2;
    case 0x382: return 3;
    case 0x386: return 4;
    case 0x482: return 5;
    case 0x483: return 6;
    case 0x583: return 7;
    case 0x684: return 8;
    default: return -1;
  }
}

// The lookup over any set of nine tables: one selection and one load, no
// state. The caller guarantees 0 <= offset < 8192 (it is PC & $1FFF).
inline CompiledEntry compiled_dispatch_lookup(const CompiledEntry* const* tables, int slot, int bank, int offset) {
  int index = compiled_dispatch_index(slot, bank);
  if (index < 0) return nullptr;
  const CompiledEntry* table = tables[index];
  return table ? table[offset] : nullptr;
}

// The product's lookup over the linked generated set; the value the front end
// stores in Console.code_lookup of the game's console.
CompiledEntry compiled_code_lookup(int slot, int bank, int offset);

// What start-up does with the compiled code. Checked in this order, so that
// --interpret wins over everything and a set that is bound to another ROM is
// reported as such even though it has regions.
enum CompiledInstall : int {
  kCompiledInstallLookup = 0,      // install compiled_code_lookup
  kCompiledInterpretOption = 1,    // --interpret given
  kCompiledRomMismatch = 2,        // kExpectedRomCrc set and not the loaded image's
  kCompiledEmptySet = 3,           // the build carries no compiled regions
};

CompiledInstall compiled_install_decision(uint32_t expected_rom_crc, uint32_t region_count, uint32_t rom_crc32,
                                          int interpret_only);
// The decision for the linked set.
CompiledInstall compiled_install_choice(uint32_t rom_crc32, int interpret_only);
// The start-up line for a decision, with its newline.
const char* compiled_install_message(CompiledInstall decision);
