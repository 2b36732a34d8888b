#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "compiled/compiled_verify.h"
#include "console/bus.h"
#include "console/cd_unit.h"
#include "console/console.h"
#include "tests/compiled/test_console.h"

namespace {

constexpr uint32_t kWorkRam = 0xF8u << 13;  // physical $1F0000
constexpr uint32_t kCdRam = 0x80u << 13;    // physical $100000

uint32_t phys(uint32_t bank, uint32_t offset) { return bank << 13 | offset; }

// A reset console with work RAM and CD RAM; stores go through bus_write.
struct GuardConsole {
  ConsolePtr console = make_test_console();
  Console* operator->() { return console.get(); }
  Console* get() { return console.get(); }
  uint8_t* byte(uint32_t p) {
    uint32_t bank = p >> 13, offset = p & 0x1FFF;
    if (bank >= 0x80 && bank <= 0x87) return &console->cd_unit->cd_ram[((bank - 0x80) << 13) + offset];
    if (bank >= 0xF8 && bank <= 0xFB) return &console->work_ram[offset];
    return nullptr;
  }
  void store(uint32_t p, uint8_t v) { bus_write(console.get(), p, v); }
  void reset() { console_reset(console.get()); }
};

// A record over the given (phys, bytes) runs, with its pages derived from them.
struct TestRecord {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<VerifyRange> ranges;
  std::vector<uint16_t> pages;
  RegionVerifyRecord record{};
  TestRecord(std::initializer_list<std::pair<uint32_t, std::vector<uint8_t>>> runs) {
    for (const auto& run : runs) bytes.push_back(run.second);
    size_t i = 0;
    for (const auto& run : runs) {
      ranges.push_back({run.first, static_cast<uint16_t>(bytes[i].size()), bytes[i].data()});
      for (uint32_t j = 0; j < bytes[i].size(); ++j) {
        uint16_t page = static_cast<uint16_t>(compiled_page_index(run.first + j));
        if (pages.empty() || pages.back() != page) pages.push_back(page);
      }
      ++i;
    }
    record = {ranges.data(), static_cast<uint16_t>(ranges.size()), pages.data(), static_cast<uint16_t>(pages.size()), 0, 0};
  }
  RegionVerifyRecord* operator&() { return &record; }
};

void place(GuardConsole& g, const TestRecord& r) {
  for (const VerifyRange& range : r.ranges) {
    for (uint32_t j = 0; j < range.length; ++j) *g.byte(range.phys + j) = range.expected[j];
  }
}

}  // namespace

TEST(CompiledVerify, KeyIsGenerationAboveThePageCounterSum) {
  GuardConsole g;
  TestRecord r{{kWorkRam + 0x0FE, {0xA9, 0x01, 0x85}}};  // pages 256 and 257
  ASSERT_EQ(r.record.page_count, 2);
  g->write_generation = 0x12345678;  // only the low 24 bits reach the key
  g->page_write_count[256] = 0xFFFFFFFF;
  g->page_write_count[257] = 0xFFFFFFFF;
  EXPECT_EQ(compiled_verify_key(g.get(), &r), (uint64_t{0x345678} << 40) + 2 * uint64_t{0xFFFFFFFF});
}

TEST(CompiledVerify, FirstUseComparesThenTheCacheAnswersWithoutReading) {
  GuardConsole g;
  TestRecord r{{kWorkRam + 0x200, {0xA9, 0x05}}, {kWorkRam + 0x210, {0x60}}};
  place(g, r);
  EXPECT_EQ(r.record.cached_key, 0u);
  EXPECT_EQ(compiled_verify(g.get(), &r), 1);
  EXPECT_EQ(r.record.cached_ok, 1u);
  EXPECT_EQ(r.record.cached_key, compiled_verify_key(g.get(), &r));
  EXPECT_EQ(compiled_key_changed(g.get(), &r), 0);
  // A change that bypasses the counters is not seen while the key stands:
  // the second call reads no memory. (Direct writers must bump counters.)
  *g.byte(kWorkRam + 0x210) = 0xEA;
  EXPECT_EQ(compiled_verify(g.get(), &r), 1);
}

TEST(CompiledVerify, CachedMismatchIsDurableUntilAPageIsWritten) {
  GuardConsole g;
  TestRecord r{{kCdRam + 0x1F00, {0x20, 0x34, 0x12}}};
  place(g, r);
  *g.byte(kCdRam + 0x1F01) = 0x35;
  EXPECT_EQ(compiled_verify(g.get(), &r), 0);
  EXPECT_EQ(r.record.cached_ok, 0u);
  *g.byte(kCdRam + 0x1F01) = 0x34;  // restored behind the counters' back
  EXPECT_EQ(compiled_verify(g.get(), &r), 0);
  g.store(kCdRam + 0x1F01, 0x34);  // restored by a store: compared again
  EXPECT_EQ(compiled_key_changed(g.get(), &r), 1);
  EXPECT_EQ(compiled_verify(g.get(), &r), 1);
  EXPECT_EQ(compiled_key_changed(g.get(), &r), 0);
}

TEST(CompiledVerify, WhichStoresChangeTheKey) {
  struct Row {
    const char* what;
    uint32_t phys;
    int changed;
  };
  // The record lists $2200-$2201 and $2300 of work RAM (pages 258, 259).
  const Row kRows[] = {
      {"the same value into a listed byte", kWorkRam + 0x200, 1},
      {"an unlisted byte of a listed page", kWorkRam + 0x2FF, 1},
      {"the second page", kWorkRam + 0x300, 1},
      {"a listed byte through mirror bank $F9", phys(0xF9, 0x201), 1},
      {"a page of no range", kWorkRam + 0x400, 0},
      {"the same offset in CD RAM", phys(0x80, 0x200), 0},
      {"save RAM", phys(0xF7, 0x200), 0},
      {"ROM", phys(0x00, 0x200), 0},
      {"the I/O page", phys(0xFF, 0x200), 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    GuardConsole g;
    TestRecord r{{kWorkRam + 0x200, {0x11, 0x22}}, {kWorkRam + 0x300, {0x33}}};
    place(g, r);
    ASSERT_EQ(compiled_verify(g.get(), &r), 1);
    uint8_t* b = g.byte(row.phys);
    g.store(row.phys, b ? *b : 0);
    EXPECT_EQ(compiled_key_changed(g.get(), &r), row.changed);
    // key_changed writes nothing; the bytes are intact, so verify answers 1
    // and the new key is cached.
    EXPECT_EQ(compiled_key_changed(g.get(), &r), row.changed);
    EXPECT_EQ(compiled_verify(g.get(), &r), 1);
    EXPECT_EQ(compiled_key_changed(g.get(), &r), 0);
  }
}

TEST(CompiledVerify, ResetInvalidatesEveryCachedKey) {
  GuardConsole g;
  TestRecord a{{kWorkRam + 0x000, {0x01}}};
  TestRecord b{{kWorkRam + 0x1800, {0x02, 0x03}}};
  place(g, a);
  place(g, b);
  ASSERT_EQ(compiled_verify(g.get(), &a), 1);
  ASSERT_EQ(compiled_verify(g.get(), &b), 1);
  // Changed without a bump: only the reset's new generation makes the guards
  // compare again; b's untouched bytes are compared too and still match.
  *g.byte(kWorkRam + 0x000) = 0xFF;
  g.reset();
  EXPECT_EQ(compiled_key_changed(g.get(), &a), 1);
  EXPECT_EQ(compiled_key_changed(g.get(), &b), 1);
  EXPECT_EQ(compiled_verify(g.get(), &a), 0);
  EXPECT_EQ(compiled_verify(g.get(), &b), 1);
}

TEST(CompiledVerify, TwoConsolesNeverShareACachedKey) {
  GuardConsole g1, g2;  // reset separately: different generations
  TestRecord r{{kWorkRam + 0x800, {0x4C, 0x00, 0x80}}};
  place(g1, r);
  place(g2, r);
  *g2.byte(kWorkRam + 0x801) = 0x01;
  std::memcpy(g2->page_write_count, g1->page_write_count, sizeof(g1->page_write_count));
  ASSERT_EQ(compiled_verify(g1.get(), &r), 1);
  EXPECT_EQ(compiled_verify(g2.get(), &r), 0);
}

// Regression: code that changes work RAM without bus_write must bump the
// counters, or stale compiled code keeps running. Both direct writers of
// the system: a soft reset's clear of work RAM and the merge of work RAM
// from a paused console copy.
TEST(CompiledVerify, DirectRamChangesWithBumpedCountersMakeStaleCodeRefuse) {
  GuardConsole g;
  TestRecord r{{kWorkRam + 0x1000, {0xA5, 0x10, 0x8D, 0x00, 0x30}}};
  place(g, r);
  ASSERT_EQ(compiled_verify(g.get(), &r), 1);

  std::memset(g->work_ram, 0, sizeof(g->work_ram));  // soft reset's clear
  compiled_note_ram_write(g.get(), kWorkRam, sizeof(g->work_ram));
  EXPECT_EQ(compiled_verify(g.get(), &r), 0);

  place(g, r);
  compiled_note_ram_write(g.get(), kWorkRam + 0x1000, 5);
  ASSERT_EQ(compiled_verify(g.get(), &r), 1);
  auto copy = std::make_unique<Console>(*g.get());  // the paused-game copy
  copy->work_ram[0x1003] = 0x01;                    // the copy ran on and changed the code
  std::memcpy(g->work_ram, copy->work_ram, sizeof(g->work_ram));  // the menu's merge
  compiled_note_ram_write(g.get(), kWorkRam, sizeof(g->work_ram));
  EXPECT_EQ(compiled_verify(g.get(), &r), 0);
}

TEST(CompiledVerify, NoteRamWriteBumpsEachTouchedRamPageOnce) {
  struct Row {
    const char* what;
    uint32_t phys, length;
    std::vector<int> pages;
  };
  const Row kRows[] = {
      {"one byte", kWorkRam + 0x1FF, 1, {257}},
      {"across a page border", kWorkRam + 0x1FF, 2, {257, 258}},
      {"a whole CD RAM bank", phys(0x81, 0), 0x2000, {}},  // pages 32-63, checked below
      {"CD RAM bank border", phys(0x80, 0x1FFF), 2, {31, 32}},
      {"ROM, save RAM and I/O have no counters", phys(0xF7, 0), 0x2000, {}},
      {"the mirror bank $FB", phys(0xFB, 0x1F00), 1, {287}},
      {"nothing", kWorkRam, 0, {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    GuardConsole g;
    uint32_t before[kRamPages];
    std::memcpy(before, g->page_write_count, sizeof(before));
    compiled_note_ram_write(g.get(), row.phys, row.length);
    std::vector<int> want = row.pages;
    if (row.phys == phys(0x81, 0)) {
      for (int p = 32; p < 64; ++p) want.push_back(p);
    }
    std::vector<int> bumped;
    for (int p = 0; p < kRamPages; ++p) {
      EXPECT_LE(g->page_write_count[p] - before[p], 1u) << p;
      if (g->page_write_count[p] != before[p]) bumped.push_back(p);
    }
    EXPECT_EQ(bumped, want);
  }
}

TEST(CompiledVerify, ReadPhysReadsRamWithoutCallbacks) {
  GuardConsole g;
  *g.byte(kWorkRam + 0x123) = 0x5A;
  *g.byte(phys(0x86, 0x1FFF)) = 0xC3;
  g->cpu.read = nullptr;  // a callback would crash
  EXPECT_EQ(compiled_read_phys(g.get(), kWorkRam + 0x123), 0x5A);
  EXPECT_EQ(compiled_read_phys(g.get(), phys(0xFA, 0x123)), 0x5A);
  EXPECT_EQ(compiled_read_phys(g.get(), phys(0x86, 0x1FFF)), 0xC3);
}

TEST(CompiledVerify, RecordFaults) {
  static const uint8_t kBytes[8] = {};
  struct Row {
    const char* what;
    std::vector<VerifyRange> ranges;
    std::vector<uint16_t> pages;
    bool sound;
  };
  const Row kRows[] = {
      {"one range", {{kWorkRam + 0x10, 4, kBytes}}, {256}, true},
      {"two pages", {{kWorkRam + 0xFE, 4, kBytes}}, {256, 257}, true},
      {"gap of one byte", {{kWorkRam, 2, kBytes}, {kWorkRam + 3, 1, kBytes}}, {256}, true},
      {"touching ranges", {{kWorkRam, 2, kBytes}, {kWorkRam + 2, 1, kBytes}}, {256}, false},
      {"descending ranges", {{kWorkRam + 8, 2, kBytes}, {kWorkRam, 1, kBytes}}, {256}, false},
      {"page list missing a page", {{kWorkRam + 0xFE, 4, kBytes}}, {256}, false},
      {"page list with an extra page", {{kWorkRam + 0x10, 4, kBytes}}, {256, 257}, false},
      {"bytes in ROM", {{phys(0x02, 0x10), 4, kBytes}}, {0}, false},
      {"bytes in save RAM", {{phys(0xF7, 0x10), 4, kBytes}}, {0}, false},
      {"empty range", {{kWorkRam, 0, kBytes}}, {256}, false},
      {"CD RAM across a bank", {{phys(0x83, 0x1FFE), 4, kBytes}}, {127, 128}, true},
  };
  for (const Row& row : kRows) {
    RegionVerifyRecord rec{row.ranges.data(), static_cast<uint16_t>(row.ranges.size()), row.pages.data(),
                           static_cast<uint16_t>(row.pages.size()), 0, 0};
    EXPECT_EQ(compiled_record_fault(&rec)[0] == '\0', row.sound) << row.what << ": " << compiled_record_fault(&rec);
  }
}
