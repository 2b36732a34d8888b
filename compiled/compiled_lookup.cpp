/*
 * Binds the lookup and the start-up decision to the linked generated set, keeping no state: one
 * call selects an entry, the others decide whether that lookup gets installed and word the
 * outcome.
 */
#include "compiled/compiled_lookup.h"

CompiledEntry compiled_code_lookup(int slot, int bank, int offset) {
  return compiled_dispatch_lookup(kDispatchTables, slot, bank, offset);
}

CompiledInstall compiled_install_decision(uint32_t expected_rom_crc, uint32_t region_count, uint32_t rom_crc32,
                                          int interpret_only) {
  if (interpret_only) return kCompiledInterpretOption;
  // An expected CRC of 0 skips this test, so a set bound to no ROM goes on to the region count.
  if (expected_rom_crc != 0 && expected_rom_crc != rom_crc32) return kCompiledRomMismatch;
  // Installing a lookup that answers null would count every step as a
  // fallback and claim that recompiled code runs; say what really happens.
  if (region_count == 0) return kCompiledEmptySet;
  return kCompiledInstallLookup;
}

CompiledInstall compiled_install_choice(uint32_t rom_crc32, int interpret_only) {
  return compiled_install_decision(kExpectedRomCrc, kCompiledRegionCount, rom_crc32, interpret_only);
}

const char* compiled_install_message(CompiledInstall decision) {
  switch (decision) {
    case kCompiledInstallLookup: return "Running the recompiled code.\n";
    case kCompiledInterpretOption: return "Interpreter mode (--interpret).\n";
    case kCompiledRomMismatch: return "This ROM is not the one that was recompiled: using only the interpreter.\n";
    case kCompiledEmptySet: return "No recompiled code in this build: using only the interpreter.\n";
  }
  // Reached only by a value outside the enum; the caller still gets a printable string, not null.
  return "";
}
