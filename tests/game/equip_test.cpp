#include "game/equip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "console/cd_unit.h"
#include "console/console.h"
#include "game/fade_snapshot.h"
#include "tests/support/console_fixture.h"
#include "tests/support/equip_fixture.h"

namespace {

EquipFixture* fixture() {
  static EquipFixture* fx = [] {
    auto* f = new EquipFixture;
    equip_fixture_make(f);
    return f;
  }();
  return fx;
}

constexpr HeroEquipment kBare = {kNoEquipment, kNoEquipment, kNoEquipment, 1};

HeroPaletteFade identity_fade() {
  HeroPaletteFade f{};
  f.kind = kHeroFadeReference;
  for (int v = 0; v < 8; ++v) f.levels[v] = static_cast<uint8_t>(v);
  return f;
}

// A 16 x 32 SAT entry in `palette` whose pattern is at VRAM word 64 x cell.
std::array<uint16_t, 4> sat_entry(int palette, uint16_t cell = 0x100, uint16_t size = 0x1000) {
  return {0, 0, static_cast<uint16_t>(cell << 1), static_cast<uint16_t>(size | palette)};
}

// Writes a 16 x 32 cell of 4-bit colours (row by row) where equip_decode_cell
// reads it.
void put_cell(std::vector<uint16_t>* vram, uint16_t cell, const uint8_t* colours) {
  for (int r = 0; r < 32; ++r) {
    const uint32_t address = 64u * (cell + 2u * (r >> 4)) + (r & 15);
    for (int plane = 0; plane < 4; ++plane) {
      uint16_t w = 0;
      for (int c = 0; c < 16; ++c) w |= static_cast<uint16_t>(((colours[r * 16 + c] >> plane) & 1) << (15 - c));
      (*vram)[address + 16u * plane] = w;
    }
  }
}

struct EquipConsole {
  ConsolePtr console = console_fixture_nop_card(nullptr, true);
  uint8_t* cd() { return console->cd_unit->cd_ram; }
  void ids(uint8_t weapon, uint8_t armour, uint8_t shield) {
    console->work_ram[0x0C71] = weapon;
    console->work_ram[0x0C72] = armour;
    console->work_ram[0x0C73] = shield;
  }
};

TEST(EquipArtSet, FromCdRamReferencesAndIdLimits) {
  struct Case {
    const char* name;
    uint8_t flag;
    const uint8_t* reference;
    uint8_t weapon, armour, shield;
    int expected;
  };
  const uint8_t neither[3] = {0x12, 0x34, 0x57};
  const Case cases[] = {
      {"$4321 not 0", 1, kEquipFixtureReference1, 0, 0, 0, 0},
      {"reference 1", 0, kEquipFixtureReference1, 4, 4, 4, 1},
      {"reference 2", 0, kEquipFixtureReference2, 5, 5, 5, 2},
      {"neither", 0, neither, 0, 0, 0, 0},
      {"armour 5 in set 1", 0, kEquipFixtureReference1, 0, 5, 0, 0},
      {"shield 6 in set 2", 0, kEquipFixtureReference2, 0, 0, 6, 0},
      {"255 is none", 0, kEquipFixtureReference1, 255, 255, 255, 1},
  };
  EquipConsole c;
  ASSERT_NE(c.console, nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.cd()[0x4321] = k.flag;
    std::memcpy(c.cd() + 0x4322, k.reference, 3);
    c.ids(k.weapon, k.armour, k.shield);
    HeroEquipment e;
    equip_read_equipment(c.console.get(), &fixture()->data, &e);
    EXPECT_EQ(e.art_set, k.expected);
    EXPECT_EQ(e.weapon, k.weapon);
    EXPECT_EQ(e.armour, k.armour);
    EXPECT_EQ(e.shield, k.shield);
  }
}

TEST(EquipArtSet, NoCdUnitAndEmptyTableNeverMatch) {
  EquipConsole c;
  ASSERT_NE(c.console, nullptr);
  c.ids(1, 2, 3);
  std::memset(c.cd() + 0x4321, 0, 4);  // zero bytes must not match an absent reference
  HeroEquipment e;
  equip_read_equipment(c.console.get(), equip_data_product(), &e);
  EXPECT_EQ(e.art_set, 0);
  EXPECT_FALSE(equip_data_complete(equip_data_product()));

  CdUnit* unit = c.console->cd_unit;
  c.console->cd_unit = nullptr;
  equip_read_equipment(c.console.get(), &fixture()->data, &e);
  c.console->cd_unit = unit;
  const HeroEquipment zero{};
  EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0);
}

TEST(EquipFadedLevel, HandComputedTable) {
  // T[v][k] = v * k / 7: for v = 6 the columns are 0 0 1 2 3 4 5.
  uint8_t table[64];
  for (int v = 0; v < 8; ++v) {
    for (int k = 0; k < 8; ++k) table[8 * v + k] = static_cast<uint8_t>(v * k / 7);
  }
  struct Case {
    int value, level, steps, scale, expected;
  };
  const Case cases[] = {
      {6, 3, 1, 1, 3},     // T[6][3] = 2, + 1 step
      {6, 6, 0, 1, 5},     // k = 6: a = T[6][6]
      {6, 7, 0, 1, 6},     // k = 7: unfaded
      {6, 20, 0, 4, 16},   // x = 20: k = 5, a = 4, no fraction
      {6, 26, 0, 4, 22},   // k = 6: b = v = 6, 2 quarters of (6 - 5) over 5 x 4
      {6, 28, 0, 4, 24},   // k = 7: a = b = v
      {6, 40, 0, 4, 24},   // level clamped to 7 scale
      {6, -3, 3, 4, 3},    // level clamped to 0: a = b = 0
      {7, 28, 5, 4, 28},   // result clamped to 7 scale
      {5, 9, 0, 4, 5},     // k = 2: a = T[5][2] = 1, b = T[5][3] = 2, one quarter
  };
  for (const Case& k : cases) {
    EXPECT_EQ(equip_faded_level(table, k.value, k.level, k.steps, k.scale), k.expected)
        << "v " << k.value << " level " << k.level << " steps " << k.steps << " scale " << k.scale;
  }
}

TEST(EquipPaletteFade, UnchangedFadedFlatOrNone) {
  uint16_t reference[16];
  for (int i = 0; i < 16; ++i) reference[i] = equip_fixture_colour(1, i);
  auto fade = std::make_unique<FadeSnapshot>();
  constexpr int kFirst = 256 + 14 * 16;
  for (int v = 0; v < 8; ++v) {
    for (int k = 0; k < 8; ++k) fade->table[8 * v + k] = static_cast<uint8_t>(v * k / 7);
  }
  // Every slot tracked from the reference at level 3 plus one step, the VCE
  // showing something else.
  auto tracked = [&](bool captured) {
    fade->table_captured = captured ? 1 : 0;
    for (int i = 0; i < 16; ++i) {
      fade->palette[kFirst + i] = static_cast<uint16_t>((reference[i] + 1) & 0x1FF);
      fade->entries[kFirst + i] = {reference[i], 3, 1, 1, 7};
    }
  };
  struct Case {
    const char* name;
    void (*change)(FadeSnapshot* f, const uint16_t* reference);
    uint8_t kind;
    uint8_t levels[8];
  };
  const Case cases[] = {
      {"faded", [](FadeSnapshot*, const uint16_t*) {}, kHeroFadeReference, {1, 1, 1, 2, 2, 3, 3, 4}},
      {"unchanged",
       [](FadeSnapshot* f, const uint16_t* r) { std::memcpy(f->palette + kFirst, r, 32); },
       kHeroFadeReference, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"table not captured", [](FadeSnapshot* f, const uint16_t*) { f->table_captured = 0; }, kHeroFadeNone, {}},
      {"one level differs", [](FadeSnapshot* f, const uint16_t*) { f->entries[kFirst + 15].level = 4; }, kHeroFadeNone, {}},
      {"one base differs", [](FadeSnapshot* f, const uint16_t*) { f->entries[kFirst + 2].base ^= 1; }, kHeroFadeNone, {}},
      {"one untracked", [](FadeSnapshot* f, const uint16_t*) { f->entries[kFirst + 9].valid = 0; }, kHeroFadeNone, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    tracked(true);
    k.change(fade.get(), reference);
    HeroPaletteFade out;
    equip_detect_palette_fade(reference, fade.get(), 14, &out);
    EXPECT_EQ(out.kind, k.kind);
    if (k.kind == kHeroFadeReference) {
      EXPECT_EQ(std::memcmp(out.levels, k.levels, 8), 0);
    }
  }
  // A flash: entries 1..15 all one colour, entry 0 left alone.
  tracked(false);
  for (int i = 1; i < 16; ++i) fade->palette[kFirst + i] = 0x1FF;
  HeroPaletteFade out;
  equip_detect_palette_fade(reference, fade.get(), 14, &out);
  EXPECT_EQ(out.kind, kHeroFadeFlat);
  EXPECT_EQ(out.flat_colour, 0x1FF);
}

TEST(EquipDecodeCell, PlanesRowsAndTheEndOfVram) {
  std::vector<uint16_t> vram(kVramWords, 0);
  uint8_t colours[512];
  for (int p = 0; p < 512; ++p) colours[p] = static_cast<uint8_t>((p * 7 + p / 16) & 15);
  put_cell(&vram, 0x100, colours);
  uint8_t out[512];
  const auto e = sat_entry(13, 0x100);
  equip_decode_cell(vram.data(), e.data(), out);
  EXPECT_EQ(std::memcmp(out, colours, sizeof out), 0);

  // Patterns of 512 and up address past the 32,768 words: they read 0. The
  // last pattern below that still reads real words.
  std::fill(vram.begin(), vram.end(), 0xFFFF);
  for (const uint16_t cell : {0x200, 0x3FD, 0x1FD}) {
    const auto top = sat_entry(13, cell);
    equip_decode_cell(vram.data(), top.data(), out);
    const uint8_t expected = cell == 0x1FD ? 15 : 0;
    for (int p = 0; p < 512; ++p) ASSERT_EQ(out[p], expected) << "cell " << cell << " pixel " << p;
  }
}

class EquipHeroCell : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = std::make_unique<EquipmentCache>();
    equip_cache_reset(cache_.get(), &fixture()->data);
    fades_[0] = fades_[1] = identity_fade();
  }
  const uint16_t* cell(const HeroEquipment& e, const std::array<uint16_t, 4>& sat, int animation = 16) {
    return equip_hero_cell(cache_.get(), &e, fades_, vram_.data(), sat.data(), animation);
  }
  // The composed output of a reference colour: palette 13's entry, or in a
  // palette-14 cell (rows 0..23) palette 14's entry of the same number.
  static uint16_t shown(int entry, int palette = 0) {
    return static_cast<uint16_t>(0x8000 | equip_fixture_colour(palette, entry));
  }
  // Record f's body width tells the frames apart: columns 4..4 + f % 8,
  // the only pixels of row 12.
  static int body_columns(const uint16_t* out) {
    int n = 0;
    for (int c = 0; c < 16; ++c) n += out[12 * 16 + c] != 0;
    return n;
  }
  std::unique_ptr<EquipmentCache> cache_;
  HeroPaletteFade fades_[2];
  std::vector<uint16_t> vram_ = std::vector<uint16_t>(kVramWords, 0);
};

TEST_F(EquipHeroCell, PaletteFourteenFollowsTheAnimationByte) {
  // frame = {0, 1, 0, 2}[a & 3] + 3 ((a >> 2) & 3); bare, so record 3 x frame.
  for (int a = 16; a < 32; ++a) {
    static constexpr int kStep[4] = {0, 1, 0, 2};
    const int record = 3 * (kStep[a & 3] + 3 * ((a >> 2) & 3));
    const uint16_t* out = cell(kBare, sat_entry(14), a);
    ASSERT_NE(out, nullptr) << a;
    EXPECT_EQ(body_columns(out), 1 + record % 8) << a;
  }
  EXPECT_EQ(cell(kBare, sat_entry(14), 15), nullptr);
  EXPECT_EQ(cell(kBare, sat_entry(14), 32), nullptr);
}

TEST_F(EquipHeroCell, PaletteThirteenMatchesTheReferenceImages) {
  // Record 7 (hero frame 2, variant 1) is in VRAM; a weapon keeps variant 1,
  // an armour moves to variant 2 (record 8), bare to record 6.
  put_cell(&vram_, 0x100, fixture()->art.frames[7].reference);
  const HeroEquipment weapon = {0, kNoEquipment, kNoEquipment, 1};
  const HeroEquipment armour = {kNoEquipment, 1, kNoEquipment, 1};
  struct Case {
    HeroEquipment e;
    int record;
  };
  for (const Case& k : {Case{weapon, 7}, Case{armour, 8}, Case{kBare, 6}}) {
    const uint16_t* out = cell(k.e, sat_entry(13));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(body_columns(out), 1 + k.record % 8) << k.record;
  }
  // One pixel off every reference image: drawn as the game draws it.
  uint8_t changed[512];
  std::memcpy(changed, fixture()->art.frames[7].reference, sizeof changed);
  changed[511] = 1;
  put_cell(&vram_, 0x100, changed);
  EXPECT_EQ(cell(weapon, sat_entry(13)), nullptr);
}

TEST_F(EquipHeroCell, NothingForOtherSizesPalettesSetsAndKinds) {
  EXPECT_EQ(cell(kBare, sat_entry(14, 0x100, 0x0000)), nullptr);  // 16 x 16
  EXPECT_EQ(cell(kBare, sat_entry(14, 0x100, 0x2000)), nullptr);  // 16 x 64
  EXPECT_EQ(cell(kBare, sat_entry(14, 0x100, 0x1100)), nullptr);  // 32 x 32
  EXPECT_EQ(cell(kBare, sat_entry(12)), nullptr);
  HeroEquipment none = kBare;
  none.art_set = 0;
  EXPECT_EQ(cell(none, sat_entry(14)), nullptr);
  fades_[1].kind = kHeroFadeNone;
  EXPECT_EQ(cell(kBare, sat_entry(14)), nullptr);
  // The product's empty table never composes anything.
  equip_cache_reset(cache_.get(), equip_data_product());
  fades_[1] = identity_fade();
  EXPECT_EQ(cell(kBare, sat_entry(14)), nullptr);
  EXPECT_EQ(cache_->compositions, 0u);
}

TEST_F(EquipHeroCell, ComposesClassesBladeAndHighlight) {
  const uint16_t* out = cell(kBare, sat_entry(14), 16);  // record 0
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 0);                        // class 0: transparent
  EXPECT_EQ(out[2 * 16 + 1], 0);               // no weapon: no blade
  EXPECT_EQ(out[8 * 16 + 4], shown(1, 1));
  EXPECT_EQ(out[6 * 16 + 8], shown(10, 1));    // highlight
  EXPECT_EQ(out[6 * 16 + 7], shown(14, 1));    // its outline neighbours
  // With a weapon (record 1) the blade mask's pixels are blade whatever the
  // map: 4 of them, all kept at length 10, the second from the base in
  // core ramp[1 x 10 / 4].
  const HeroEquipment weapon = {0, kNoEquipment, kNoEquipment, 1};
  out = cell(weapon, sat_entry(14), 16);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[2 * 16 + 1], 0x8000 | fixture()->weapons[0].core_ramp[2]);
  // A record marked 2 takes the highlight from its alternate map (record 2:
  // hero frame 0 with an armour), while its own map there is empty.
  const HeroEquipment armour = {kNoEquipment, 0, kNoEquipment, 1};
  out = cell(armour, sat_entry(14), 16);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[6 * 16 + 8], shown(10, 1));
  EXPECT_EQ(out[6 * 16 + 9], shown(14, 1));
}

TEST_F(EquipHeroCell, LevelsAndFlatPalette) {
  // Every channel value drawn one lower (0 stays 0).
  for (int v = 0; v < 8; ++v) fades_[1].levels[v] = static_cast<uint8_t>(v > 0 ? v - 1 : 0);
  const uint16_t* out = cell(kBare, sat_entry(14), 16);
  ASSERT_NE(out, nullptr);
  const uint16_t c = equip_fixture_colour(1, 1);
  const int g = (c >> 6) & 7, r = (c >> 3) & 7, b = c & 7;
  const uint16_t faded = static_cast<uint16_t>(0x8000 | (g > 0 ? g - 1 : 0) << 6 | (r > 0 ? r - 1 : 0) << 3 |
                                               (b > 0 ? b - 1 : 0));
  EXPECT_EQ(out[8 * 16 + 4], faded);
  // A flash: every opaque pixel in the flat colour.
  fades_[1].kind = kHeroFadeFlat;
  fades_[1].flat_colour = 0x1FF;
  out = cell(kBare, sat_entry(14), 16);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[8 * 16 + 4], 0x81FF);
  EXPECT_EQ(out[0], 0);
  for (int p = 0; p < 512; ++p) ASSERT_TRUE(out[p] == 0x81FF || out[p] == 0) << p;
}

TEST_F(EquipHeroCell, CacheComposesOncePerKeyAndRotates) {
  cell(kBare, sat_entry(14), 16);
  cell(kBare, sat_entry(14), 16);
  EXPECT_EQ(cache_->compositions, 1u);
  // A changed equipment byte is a new key, even with the same record.
  HeroEquipment other = kBare;
  other.shield = 0;
  cell(other, sat_entry(14), 16);
  EXPECT_EQ(cache_->compositions, 2u);
  cell(kBare, sat_entry(14), 16);
  EXPECT_EQ(cache_->compositions, 2u);
  // Four further keys push the first out.
  for (int a : {17, 19, 20, 24}) cell(kBare, sat_entry(14), a);
  EXPECT_EQ(cache_->compositions, 6u);
  cell(kBare, sat_entry(14), 16);
  EXPECT_EQ(cache_->compositions, 7u);
}

TEST_F(EquipHeroCell, ReturnedCellLastsFourCalls) {
  const uint16_t* first = cell(kBare, sat_entry(14), 16);
  ASSERT_NE(first, nullptr);
  std::vector<uint16_t> copy(first, first + 512);
  fades_[1].kind = kHeroFadeFlat;
  fades_[1].flat_colour = 0x007;
  const uint16_t* later[3];
  for (auto& l : later) l = cell(kBare, sat_entry(14), 16);
  for (const uint16_t* l : later) EXPECT_NE(l, first);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), first));
  EXPECT_EQ(cell(kBare, sat_entry(14), 16), first);  // the fourth call reuses it
  EXPECT_FALSE(std::equal(copy.begin(), copy.end(), first));
}

}  // namespace
