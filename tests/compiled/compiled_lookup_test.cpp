#include <gtest/gtest.h>

#include <memory>

#include "compiled/compiled_lookup.h"

namespace {

// One distinguishable entry per table: entry k is "table k's code".
template <int K>
void table_entry(CpuState*) {}
const CompiledEntry kTableEntry[kDispatchTableCount] = {table_entry<0>, table_entry<1>, table_entry<2>,
                                                        table_entry<3>, table_entry<4>, table_entry<5>,
                                                        table_entry<6>, table_entry<7>, table_entry<8>};

// Nine tables, each with its own entry at offsets 0, $1234 and $1FFF and
// null everywhere else.
struct TestTables {
  CompiledEntry storage[kDispatchTableCount][kDispatchOffsets];
  const CompiledEntry* tables[kDispatchTableCount];
};

std::unique_ptr<TestTables> make_tables() {
  auto t = std::make_unique<TestTables>();
  for (int k = 0; k < kDispatchTableCount; ++k) {
    for (int o = 0; o < kDispatchOffsets; ++o) t->storage[k][o] = nullptr;
    for (int o : {0, 0x1234, 0x1FFF}) t->storage[k][o] = kTableEntry[k];
    t->tables[k] = t->storage[k];
  }
  return t;
}

}  // namespace

TEST(CompiledLookup, KeyTableSelectsTheTableOfSlotAndBank) {
  struct Row {
    int slot, bank, table;
    const char* memory;
  };
  const Row kRows[] = {
      {1, 0xF8, 0, "work RAM at $2000"}, {2, 0x80, 1, "CD RAM $80 at $4000"}, {3, 0x81, 2, "CD RAM $81 at $6000"},
      {3, 0x82, 3, "CD RAM $82 at $6000"}, {3, 0x86, 4, "CD RAM $86 at $6000"}, {4, 0x82, 5, "CD RAM $82 at $8000"},
      {4, 0x83, 6, "CD RAM $83 at $8000"}, {5, 0x83, 7, "CD RAM $83 at $A000"}, {6, 0x84, 8, "CD RAM $84 at $C000"},
  };
  auto t = make_tables();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.memory);
    EXPECT_EQ(kDispatchKeys[row.table], row.slot << 8 | row.bank);
    EXPECT_EQ(compiled_dispatch_index(row.slot, row.bank), row.table);
    for (int o : {0, 0x1234, 0x1FFF}) EXPECT_EQ(compiled_dispatch_lookup(t->tables, row.slot, row.bank, o), kTableEntry[row.table]);
    for (int o : {1, 0x1233, 0x1FFE}) EXPECT_EQ(compiled_dispatch_lookup(t->tables, row.slot, row.bank, o), nullptr);
  }
}

TEST(CompiledLookup, EveryOtherPairingAnswersNull) {
  // Banks with two tables are served only in their own slots; ROM, save RAM,
  // CD RAM $85 and $87, the I/O page and the BIOS bank in slot 7 have none.
  auto t = make_tables();
  int served = 0;
  for (int slot = 0; slot < 8; ++slot) {
    for (int bank = 0; bank < 256; ++bank) {
      CompiledEntry e = compiled_dispatch_lookup(t->tables, slot, bank, 0x1234);
      if (compiled_dispatch_index(slot, bank) >= 0) {
        ++served;
        EXPECT_NE(e, nullptr);
      } else {
        EXPECT_EQ(e, nullptr) << "slot " << slot << " bank " << bank;
      }
    }
  }
  EXPECT_EQ(served, kDispatchTableCount);
  EXPECT_EQ(compiled_dispatch_lookup(t->tables, 5, 0x82, 0x1234), nullptr);
  EXPECT_EQ(compiled_dispatch_lookup(t->tables, 7, 0x00, 0x08F7), nullptr);  // key $700
  // A wider-than-8-bit bank must not alias slot 1's key $1F8.
  EXPECT_EQ(compiled_dispatch_lookup(t->tables, 0, 0x1F8, 0x1234), nullptr);
}

TEST(CompiledLookup, AbsentTableAnswersNull) {
  auto t = make_tables();
  t->tables[5] = nullptr;  // a set without code for bank $82 in slot 4
  EXPECT_EQ(compiled_dispatch_lookup(t->tables, 4, 0x82, 0x1234), nullptr);
  EXPECT_EQ(compiled_dispatch_lookup(t->tables, 3, 0x82, 0x1234), kTableEntry[3]);
}

// What holds for any set that drops into compiled/generated/, the shipped
// empty one included: code only where a table serves the slot and bank, code
// exactly when the set has regions, and the start-up choice that follows.
TEST(CompiledLookup, LinkedSetHoldsTogether) {
  int non_null = 0;
  for (int slot = 0; slot < 8; ++slot) {
    for (int bank = 0; bank < 256; ++bank) {
      const bool served = compiled_dispatch_index(slot, bank) >= 0;
      for (int o = 0; o < kDispatchOffsets; ++o) {
        if (compiled_code_lookup(slot, bank, o) == nullptr) continue;
        ++non_null;
        EXPECT_TRUE(served) << "code in slot " << slot << " bank " << bank;
      }
    }
  }
  EXPECT_EQ(non_null > 0, kCompiledRegionCount > 0) << non_null << " entries, " << kCompiledRegionCount << " regions";
  if (kCompiledRegionCount == 0) {
    EXPECT_EQ(kVariantChainCount, 0u);
    EXPECT_EQ(kVerifyRecordCount, 0u);
  }
  const CompiledInstall own_rom = compiled_install_choice(kExpectedRomCrc, 0);
  EXPECT_EQ(own_rom, kCompiledRegionCount > 0 ? kCompiledInstallLookup : kCompiledEmptySet);
  EXPECT_EQ(compiled_install_choice(kExpectedRomCrc, 1), kCompiledInterpretOption);
  if (kExpectedRomCrc != 0 && kCompiledRegionCount > 0) {
    EXPECT_EQ(compiled_install_choice(~kExpectedRomCrc, 0), kCompiledRomMismatch);
  }
}

TEST(CompiledLookup, InstallDecision) {
  struct Row {
    uint32_t expected_crc, regions, rom_crc;
    int interpret;
    CompiledInstall want;
  };
  const Row kRows[] = {
      {0, 100, 0x12345678, 0, kCompiledInstallLookup},          // unbound set: any image
      {0x12345678, 100, 0x12345678, 0, kCompiledInstallLookup},  // bound and matching
      {0x12345678, 100, 0x87654321, 0, kCompiledRomMismatch},
      {0x12345678, 100, 0x87654321, 1, kCompiledInterpretOption},  // --interpret wins
      {0, 100, 0, 1, kCompiledInterpretOption},
      {0, 0, 0x12345678, 0, kCompiledEmptySet},  // the product's set
      {0, 0, 0, 1, kCompiledInterpretOption},
  };
  for (const Row& r : kRows) {
    EXPECT_EQ(compiled_install_decision(r.expected_crc, r.regions, r.rom_crc, r.interpret), r.want)
        << std::hex << r.expected_crc << " " << r.regions << " " << r.rom_crc << " " << r.interpret;
  }
  EXPECT_STREQ(compiled_install_message(kCompiledRomMismatch),
               "This ROM is not the one that was recompiled: using only the interpreter.\n");
  EXPECT_STREQ(compiled_install_message(kCompiledEmptySet),
               "No recompiled code in this build: using only the interpreter.\n");
  EXPECT_STREQ(compiled_install_message(kCompiledInstallLookup), "Running the recompiled code.\n");
  EXPECT_STREQ(compiled_install_message(kCompiledInterpretOption), "Interpreter mode (--interpret).\n");
}
