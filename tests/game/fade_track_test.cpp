// The fade tracker on the poke harness: the fixture disc's table fade and
// brighten routines in CD RAM with their callers, the BIOS palette uploads,
// and the snapshot's summary of the newest fade.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/cd_unit.h"
#include "console/console.h"
#include "console/vdc.h"
#include "game/fade_track.h"
#include "game/fade_tracker.h"
#include "game/hook_dispatch.h"
#include "tests/game/hook_test_fixture.h"
#include "tests/support/game_fixture.h"

namespace {

constexpr uint8_t kOpLdaZp = 0xA5;
constexpr uint8_t kOpDey = 0x88;
constexpr uint8_t kOpStaZpY = 0x91;
constexpr uint8_t kOpStaAbs = 0x8D;
constexpr uint16_t kScratchCaller = 0x7F00;  // bank $81 at MPR3, unused by the fixture

// The colour a channel value set fades to with the fixture's table: v x k / 7 rounded.
int faded(int v, int k) { return (v * k + 3) / 7; }

class FadeTrack : public FixtureTablesTest {
 protected:
  void SetUp() override {
    FixtureTablesTest::SetUp();
    if (HasFatalFailure()) return;
    std::memset(fade_tracker(), 0, sizeof(FadeTracker));
    for (const char* name : {"fade_table_site", "fade_store", "brighten_site", "fade_table", "fade_level",
                             "fade_steps", "fp_ptr", "br_ptr"}) {
      uint16_t value = 0;
      ASSERT_TRUE(program_label(fixture_.image, name, &value)) << name;
      labels_[name] = value;
    }
  }
  void TearDown() override {
    FixtureTablesTest::TearDown();
    std::memset(fade_tracker(), 0, sizeof(FadeTracker));
  }
  uint16_t label(const char* name) { return labels_.at(name); }
  uint8_t zp(const char* name) { return static_cast<uint8_t>(label(name)); }
  Console* c() { return h_.console; }

  // The table fade entered from a JSR whose next instruction is at back,
  // with the stack pointer s.
  void table_fade(uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint16_t back) {
    const uint16_t pushed = static_cast<uint16_t>(back - 1);
    c()->work_ram[0x100 + static_cast<uint8_t>(s + 1)] = static_cast<uint8_t>(pushed);
    c()->work_ram[0x100 + static_cast<uint8_t>(s + 2)] = static_cast<uint8_t>(pushed >> 8);
    c()->cpu.s = s;
    h_.at(label("fade_table_site"), 0x80, 0x81).regs(a, x, y).dispatch();
  }
  void pointer(uint8_t at, uint16_t value) {
    c()->work_ram[at] = static_cast<uint8_t>(value);
    c()->work_ram[static_cast<uint8_t>(at + 1)] = static_cast<uint8_t>(value >> 8);
  }
  void buffer_word(int index, uint16_t word) {
    c()->work_ram[0x1C00 + 2 * index] = static_cast<uint8_t>(word);
    c()->work_ram[0x1C00 + 2 * index + 1] = static_cast<uint8_t>(word >> 8);
  }
  // The valid buffer entries' indices.
  std::vector<int> recorded() {
    std::vector<int> out;
    for (int i = 0; i < kFadeColours; ++i) {
      if (fade_tracker()->buffer[i].valid) out.push_back(i);
    }
    return out;
  }

  std::map<std::string, uint16_t> labels_;
};

TEST_F(FadeTrack, TheTableFadeReadsItsOperandsFromItsOwnCode) {
  c()->work_ram[zp("fade_level")] = 3;
  c()->work_ram[zp("fade_steps")] = 1;
  pointer(zp("fp_ptr"), 0x3C00);
  table_fade(0x01, 0xFF, 5, 0xF0, label("fade_store"));
  ASSERT_EQ(recorded(), std::vector<int>{2});  // $3C00 + 5 - 1
  const FadeEntry e = fade_tracker()->buffer[2];
  EXPECT_EQ(e.base, 0x1FF);
  EXPECT_EQ(e.level, 3);
  EXPECT_EQ(e.steps, 1);
  const std::vector<uint8_t> table = game_fixture_bytes(fixture_, 0x81, label("fade_table"), kFadeTableBytes);
  ASSERT_EQ(fade_tracker()->table_captured, 1);
  EXPECT_EQ(std::vector<uint8_t>(fade_tracker()->table, fade_tracker()->table + kFadeTableBytes), table);
  // White at column 3 plus one step in every channel.
  const int v = faded(7, 3) + 1;
  EXPECT_TRUE(fade_entry_matches(&e, static_cast<uint16_t>(v | v << 3 | v << 6)));
  EXPECT_FALSE(fade_entry_matches(&e, 0x1FF));

  // The level's operand and the table's word are open in the signature:
  // another zero-page level is followed, the table is not taken again, and
  // without ADC zp at +16 no steps are added. Levels and steps cap at 7.
  const uint16_t site = label("fade_table_site");
  h_.cd_ram(0x81, static_cast<uint16_t>((site + 11) & 0x1FFF), {0x40});
  h_.cd_ram(0x81, static_cast<uint16_t>((site + 14) & 0x1FFF), {0x00, 0x60});
  c()->work_ram[0x40] = 9;
  c()->work_ram[zp("fade_steps")] = 9;
  table_fade(0x00, 0x07, 7, 0xF0, label("fade_store"));
  EXPECT_EQ(fade_tracker()->buffer[3].level, 7);
  EXPECT_EQ(fade_tracker()->buffer[3].steps, 7);
  EXPECT_EQ(std::vector<uint8_t>(fade_tracker()->table, fade_tracker()->table + kFadeTableBytes), table);
  h_.cd_ram(0x81, static_cast<uint16_t>((site + 16) & 0x1FFF), {0xEA});
  table_fade(0x00, 0x07, 7, 0xF0, label("fade_store"));
  EXPECT_EQ(fade_tracker()->buffer[3].steps, 0);
  // A changed byte the signature compares: not the routine.
  h_.cd_ram(0x81, static_cast<uint16_t>((site + 4) & 0x1FFF), {0xEA});
  std::memset(fade_tracker(), 0, sizeof(FadeTracker));
  table_fade(0x00, 0x07, 7, 0xF0, label("fade_store"));
  EXPECT_TRUE(recorded().empty());
  EXPECT_EQ(fade_tracker()->table_captured, 0);
}

TEST_F(FadeTrack, TheCallersStoreDecidesTheEntry) {
  struct Row {
    const char* what;
    std::vector<uint8_t> caller;  // at kScratchCaller; empty: the fixture's own caller
    uint8_t s;
    uint8_t y;
    uint8_t pointer_zp;
    uint16_t pointer;
    int index;  // -1: nothing recorded
  };
  const uint8_t p = 0x30;
  const Row rows[] = {
      {"the fixture's caller, LDA zp first", {}, 0xF0, 1, 0, 0x3C00, 0},
      {"DEY; STA (zp),Y at once", {kOpDey, kOpStaZpY, p}, 0xF0, 9, p, 0x3C00, 4},
      {"no DEY", {kOpLdaZp, 0x0C, kOpStaZpY, p}, 0xF0, 9, p, 0x3C00, -1},
      {"STA abs after DEY", {kOpDey, kOpStaAbs, 0x00, 0x3C}, 0xF0, 9, p, 0x3C00, -1},
      {"two loads", {kOpLdaZp, 0x0C, kOpLdaZp, 0x0C, kOpDey, kOpStaZpY, p}, 0xF0, 9, p, 0x3C00, -1},
      {"S = $FE: the return address at $21FF and $2100", {kOpDey, kOpStaZpY, p}, 0xFE, 3, p, 0x3C10, 9},
      {"S = $FF: the return address at $2100 and $2101", {kOpDey, kOpStaZpY, p}, 0xFF, 3, p, 0x3C10, 9},
      {"Y = 0 stores at the pointer + 255", {kOpDey, kOpStaZpY, p}, 0xF0, 0, p, 0x3B01, 0},
      {"the pointer's high byte wraps in the zero page", {kOpDey, kOpStaZpY, 0xFF}, 0xF0, 3, 0xFF, 0x3C00, 1},
      {"an odd address", {kOpDey, kOpStaZpY, p}, 0xF0, 2, p, 0x3C00, -1},
      {"below the buffer", {kOpDey, kOpStaZpY, p}, 0xF0, 1, p, 0x3BFE, -1},
      {"above the buffer", {kOpDey, kOpStaZpY, p}, 0xF0, 1, p, 0x4000, -1},
      {"the last word", {kOpDey, kOpStaZpY, p}, 0xF0, 1, p, 0x3FFE, 511},
  };
  for (const Row& r : rows) {
    std::memset(fade_tracker(), 0, sizeof(FadeTracker));
    h_.load_game_banks(fixture_);
    uint16_t back = label("fade_store");
    uint8_t zp_at = zp("fp_ptr");
    if (!r.caller.empty()) {
      h_.cd_ram(0x81, kScratchCaller & 0x1FFF, r.caller);
      back = kScratchCaller;
      zp_at = r.pointer_zp;
    }
    pointer(zp_at, r.pointer);
    table_fade(0x01, 0x23, r.y, r.s, back);
    if (r.index < 0) {
      EXPECT_TRUE(recorded().empty()) << r.what;
    } else {
      EXPECT_EQ(recorded(), std::vector<int>{r.index}) << r.what;
      EXPECT_EQ(fade_tracker()->buffer[r.index].base, 0x123) << r.what;
    }
  }
}

TEST_F(FadeTrack, BrightenAddsStepsToTheSameWordAndRestartsOnAnother) {
  pointer(zp("br_ptr"), 0x3C10);
  buffer_word(8, 0x092);
  fade_tracker()->stamp = 5;
  h_.at(label("brighten_site"), 0x80, 0x81).dispatch();
  ASSERT_EQ(recorded(), std::vector<int>{8});
  FadeEntry e = fade_tracker()->buffer[8];
  EXPECT_EQ(e.base, 0x092);
  EXPECT_EQ(e.level, 7);
  EXPECT_EQ(e.steps, 1);
  EXPECT_EQ(e.stamp, 5u);
  // The routine brightened the word by a step in each channel: the entry
  // still stands for it.
  buffer_word(8, 0x0DB);
  fade_tracker()->stamp = 6;
  h_.at(label("brighten_site"), 0x80, 0x81).dispatch();
  e = fade_tracker()->buffer[8];
  EXPECT_EQ(e.base, 0x092);
  EXPECT_EQ(e.steps, 2);
  EXPECT_EQ(e.stamp, 6u);
  // Another colour written meanwhile.
  buffer_word(8, 0x001);
  h_.at(label("brighten_site"), 0x80, 0x81).dispatch();
  e = fade_tracker()->buffer[8];
  EXPECT_EQ(e.base, 0x001);
  EXPECT_EQ(e.steps, 1);
  // Steps stop at 7: a brighten of a white word.
  std::memset(fade_tracker(), 0, sizeof(FadeTracker));
  buffer_word(8, 0x1FF);
  for (int i = 0; i < 9; ++i) h_.at(label("brighten_site"), 0x80, 0x81).dispatch();
  EXPECT_EQ(fade_tracker()->buffer[8].steps, 7);
  // An odd or outside pointer records nothing.
  for (uint16_t at : {0x3C11, 0x3BFE, 0x4000}) {
    std::memset(fade_tracker(), 0, sizeof(FadeTracker));
    pointer(zp("br_ptr"), at);
    h_.at(label("brighten_site"), 0x80, 0x81).dispatch();
    EXPECT_TRUE(recorded().empty()) << at;
  }
}

TEST_F(FadeTrack, TheRoutinesAreWatchedInEveryCdRamBankAndNowhereElse) {
  // The table fade copied to bank $85 and run at $4xxx through MPR2.
  const uint16_t site = label("fade_table_site");
  const std::vector<uint8_t> code = game_fixture_bytes(fixture_, 0x81, site, 20);
  h_.cd_ram(0x85, site & 0x1FFF, code);
  pointer(zp("fp_ptr"), 0x3C00);
  c()->work_ram[zp("fade_level")] = 2;
  c()->cpu.s = 0xF0;
  const uint16_t pushed = static_cast<uint16_t>(label("fade_store") - 1);
  c()->work_ram[0x1F1] = static_cast<uint8_t>(pushed);
  c()->work_ram[0x1F2] = static_cast<uint8_t>(pushed >> 8);
  h_.at(static_cast<uint16_t>(0x4000 | (site & 0x1FFF)), 0x85, 0x81).regs(0, 1, 1).dispatch();
  EXPECT_EQ(recorded(), std::vector<int>{0});
  // The same bytes in card memory (bank $00) are not the game's.
  std::memset(fade_tracker(), 0, sizeof(FadeTracker));
  h_.at(static_cast<uint16_t>(0x4000 | (site & 0x1FFF)), 0x00, 0x81).regs(0, 1, 1).dispatch();
  EXPECT_TRUE(recorded().empty());
  // Phase 1 never acts.
  h_.at(site, 0x80, 0x81).dispatch(1);
  EXPECT_TRUE(recorded().empty());
}

TEST_F(FadeTrack, AWriteRequestUploadsTheBufferAndAReadBackDoesNot) {
  FadeTracker* t = fade_tracker();
  t->table_captured = 1;
  for (int i = 0; i < kFadeTableBytes; ++i) t->table[i] = static_cast<uint8_t>(faded(i / 8, i % 8));
  // Buffer words 0-31: entries of white at level 4 and words that match
  // them, but for word 3, which the game changed after the fade.
  const int v = faded(7, 4);
  const uint16_t faded_white = static_cast<uint16_t>(v | v << 3 | v << 6);
  for (int i = 0; i < 32; ++i) {
    t->buffer[i] = FadeEntry{0x1FF, 4, 0, 1, 9};
    buffer_word(i, faded_white);
  }
  buffer_word(3, 0x007);
  for (FadeEntry& s : t->slots) s = FadeEntry{0x155, 7, 0, 1, 1};  // left alone past the counts
  auto descriptor = [&](uint16_t at, uint16_t address, uint8_t count) {
    c()->work_ram[at & 0x1FFF] = static_cast<uint8_t>(address);
    c()->work_ram[(at + 1) & 0x1FFF] = static_cast<uint8_t>(address >> 8);
    c()->work_ram[(at + 2) & 0x1FFF] = count;
  };
  auto request = [&](uint8_t value) {
    c()->work_ram[0x021F] = value;
    h_.at(0xE000, 0x80).dispatch();
  };
  descriptor(0x2220, 0x3C00, 1);
  descriptor(0x2223, 0x3C20, 1);
  // A read-back (bit 0) ends without uploading.
  request(0x03);
  request(0x00);
  EXPECT_EQ(t->slots[0].base, 0x155);
  request(0x02);
  EXPECT_EQ(t->slots[0].base, 0x155) << "nothing before the request falls to 0";
  request(0x00);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(t->slots[i].base, 0x1FF) << i;
    EXPECT_EQ(t->slots[i].valid, i == 3 ? 0 : 1) << i;
  }
  EXPECT_EQ(t->slots[16].base, 0x155);
  EXPECT_EQ(t->slots[256].base, 0x1FF);
  EXPECT_EQ(t->slots[256].valid, 1);
  EXPECT_EQ(t->slots[272].base, 0x155);
  // Sources outside the buffer make slots invalid; a count past 16 stops
  // at the last slot.
  descriptor(0x2220, 0x3BF8, 1);
  descriptor(0x2223, 0x3C00, 255);
  t->buffer[255] = FadeEntry{0x1FF, 4, 0, 1, 9};
  buffer_word(255, faded_white);
  request(0x02);
  request(0x00);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t->slots[i].valid, 0) << i;
  EXPECT_EQ(t->slots[4].valid, 1);
  EXPECT_EQ(t->slots[511].base, 0x1FF);
  EXPECT_EQ(t->slots[511].valid, 1);
}

TEST_F(FadeTrack, TheSnapshotSummarisesTheNewestFade) {
  FadeTracker* t = fade_tracker();
  t->table_captured = 1;
  for (int i = 0; i < kFadeTableBytes; ++i) t->table[i] = static_cast<uint8_t>(faded(i / 8, i % 8));
  auto white_at = [](int level) {
    const int v = faded(7, level);
    return static_cast<uint16_t>(v | v << 3 | v << 6);
  };
  // Palette 0: slots 0-3 in a fade of white, slots 4-15 coloured and
  // unknown; palette 1 unknown too, slot 20 in an older fade.
  for (int i = 0; i < 32; ++i) c()->vce.palette[i] = 0x0AA;
  t->stamp = 10;
  for (int i = 0; i < 4; ++i) {
    t->slots[i] = FadeEntry{0x1FF, 4, 0, 1, 10};
    c()->vce.palette[i] = white_at(4);
  }
  t->slots[20] = FadeEntry{0x0AA, 7, 0, 1, 3};
  FadeSnapshot s{};
  fade_snapshot(c(), &s);
  EXPECT_EQ(t->stamp, 11u);
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.min_level, 4);
  EXPECT_EQ(s.max_steps, 0);
  EXPECT_EQ(s.untracked, 12);
  EXPECT_EQ(s.palette[0], white_at(4));
  EXPECT_EQ(s.table_captured, 1);
  EXPECT_EQ(s.in_fade[0], 0) << "no previous copy";

  // One level on (slots 0-2) and two levels (slot 3): in_fade for a move of one.
  for (int i = 0; i < 4; ++i) {
    t->slots[i] = FadeEntry{0x1FF, static_cast<uint8_t>(i == 3 ? 2 : 3), 0, 1, 11};
    c()->vce.palette[i] = white_at(i == 3 ? 2 : 3);
  }
  // A slot that no longer stands for its VCE colour is dropped.
  c()->vce.palette[20] = 0x001;
  fade_snapshot(c(), &s);
  EXPECT_EQ(s.in_fade[0], 1);
  EXPECT_EQ(s.in_fade[2], 1);
  EXPECT_EQ(s.in_fade[3], 0);
  EXPECT_EQ(s.min_level, 2);
  EXPECT_EQ(s.entries[20].valid, 0);
  EXPECT_EQ(t->slots[20].valid, 0);

  // Visible lines with the display off on all of them: black.
  c()->vce.line = 14 + 100;
  c()->vdc.regs[kVdcCr] = 0x0000;
  h_.at(0xE000, 0x80).dispatch();
  fade_snapshot(c(), &s);
  EXPECT_EQ(s.min_level, 0);
  EXPECT_EQ(s.max_steps, 0);
  // One line with the background on is enough; lines outside 0..241 count for nothing.
  c()->vdc.regs[kVdcCr] = 0x0080;
  h_.at(0xE000, 0x80).dispatch();
  c()->vdc.regs[kVdcCr] = 0x0000;
  h_.at(0xE000, 0x80).dispatch();
  c()->vce.line = 14 + 242;
  c()->vdc.regs[kVdcCr] = 0x0000;
  h_.at(0xE000, 0x80).dispatch();
  fade_snapshot(c(), &s);
  EXPECT_EQ(s.min_level, 2);
  // The sprites alone are on as well; the other control bits show nothing.
  const struct {
    uint16_t control;
    int32_t level;
  } controls[] = {{0x0040, 2}, {0xFF3F, 0}};
  for (const auto& k : controls) {
    c()->vce.line = 14 + 100;
    c()->vdc.regs[kVdcCr] = k.control;
    h_.at(0xE000, 0x80).dispatch();
    fade_snapshot(c(), &s);
    EXPECT_EQ(s.min_level, k.level) << std::hex << k.control;
  }

  // Nothing known and an all-black background: black; nothing known on a
  // coloured screen: no fade.
  std::memset(t->slots, 0, sizeof t->slots);
  std::memset(c()->vce.palette, 0, sizeof c()->vce.palette);
  c()->vce.palette[300] = 0x1FF;  // sprites do not count
  fade_snapshot(c(), &s);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.min_level, 0);
  c()->vce.palette[7] = 0x1FF;
  fade_snapshot(c(), &s);
  EXPECT_EQ(s.min_level, 7);
  EXPECT_EQ(s.untracked, 0);
}

}  // namespace
