// ex_getfnt: the built-in font, the cells of both modes, the Shift-JIS to
// JIS conversion, refused codes and the cycle totals of each path, run
// through console_step as the game calls the routine.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bios/font_math.h"
#include "bios/work_ram.h"
#include "console/cpu_state.h"
#include "tests/bios/bios_rig.h"

namespace {

constexpr uint16_t kGetfnt = 0xE060;

// One row per byte, bit 6 the leftmost pixel, as the glyph examples are written.
std::vector<uint8_t> glyph_bytes(const BiosFontGlyph& glyph) {
  std::vector<uint8_t> bytes;
  for (const auto& row : glyph.rows) {
    uint8_t b = 0;
    for (int k = 0; k < 7; ++k) b = static_cast<uint8_t>(b | (row[k] == '#' ? 0x40 >> k : 0));
    bytes.push_back(b);
  }
  return bytes;
}

const uint8_t kDigitZero[11] = {0x00, 0x3C, 0x42, 0x46, 0x4A, 0x52, 0x62, 0x42, 0x3C, 0x00, 0x00};
const uint8_t kCapitalA[11] = {0x00, 0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00, 0x00};
const uint8_t kSmallA[11] = {0x00, 0x00, 0x00, 0x3C, 0x02, 0x3E, 0x42, 0x46, 0x3A, 0x00, 0x00};
const uint8_t kComma[11] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x10, 0x00};

TEST(BiosFont, TableHoldsTheListedCodesInOrderWithWellFormedRows) {
  std::vector<uint16_t> expected;
  for (int c = 0x8141; c <= 0x8149; ++c) expected.push_back(static_cast<uint16_t>(c));
  for (int c : {0x814F, 0x8151}) expected.push_back(static_cast<uint16_t>(c));
  for (int c = 0x815B; c <= 0x8160; ++c) expected.push_back(static_cast<uint16_t>(c));
  for (int c : {0x8162, 0x8163}) expected.push_back(static_cast<uint16_t>(c));
  for (int c = 0x8165; c <= 0x816A; ++c) expected.push_back(static_cast<uint16_t>(c));
  for (int c = 0x816D; c <= 0x8170; ++c) expected.push_back(static_cast<uint16_t>(c));
  for (int c : {0x817B, 0x817C, 0x817E, 0x8180, 0x8181, 0x8183, 0x8184, 0x8190}) {
    expected.push_back(static_cast<uint16_t>(c));
  }
  for (int c = 0x8193; c <= 0x8197; ++c) expected.push_back(static_cast<uint16_t>(c));
  for (int c = 0x824F; c <= 0x8258; ++c) expected.push_back(static_cast<uint16_t>(c));
  for (int c = 0x8260; c <= 0x8279; ++c) expected.push_back(static_cast<uint16_t>(c));
  for (int c = 0x8281; c <= 0x829A; ++c) expected.push_back(static_cast<uint16_t>(c));
  ASSERT_EQ(expected.size(), 104u);

  std::set<std::string> shapes;  // each glyph's row bytes
  for (int i = 0; i < kBiosFontGlyphCount; ++i) {
    const BiosFontGlyph& g = sbios_font_table[i];
    EXPECT_EQ(g.code, expected[i]) << i;
    bool any = false;
    for (const auto& row : g.rows) {
      ASSERT_EQ(std::strlen(row), 7u) << std::hex << g.code;
      for (int k = 0; k < 7; ++k) {
        ASSERT_TRUE(row[k] == '#' || row[k] == '.') << std::hex << g.code;
        any = any || row[k] == '#';
      }
    }
    EXPECT_TRUE(any) << std::hex << g.code;  // every listed character draws something
    const std::vector<uint8_t> bytes = glyph_bytes(g);
    shapes.insert(std::string(bytes.begin(), bytes.end()));
  }
  EXPECT_EQ(shapes.size(), 104u);  // no two characters look alike
}

TEST(BiosFont, GivenGlyphsMatchByteForByte) {
  const struct {
    uint16_t code;
    const uint8_t* rows;
  } cases[] = {{0x824F, kDigitZero}, {0x8260, kCapitalA}, {0x8281, kSmallA}, {0x8141, kComma}};
  for (const auto& c : cases) {
    const BiosFontGlyph* g = sbios_font_find(c.code);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(glyph_bytes(*g), std::vector<uint8_t>(c.rows, c.rows + 11)) << std::hex << c.code;
  }
  EXPECT_EQ(sbios_font_find(0x889F), nullptr);
}

TEST(BiosFont, ShiftJisToJis) {
  const struct {
    uint16_t sjis;
    bool ok;
    uint8_t jis_high, jis_low;
  } cases[] = {
      {0x8260, true, 0x23, 0x41}, {0x8140, true, 0x21, 0x21}, {0x817E, true, 0x21, 0x5F},
      {0x8180, true, 0x21, 0x60}, {0x819F, true, 0x22, 0x21}, {0x81FC, true, 0x22, 0x7E},
      {0x889F, true, 0x30, 0x21}, {0x97FC, true, 0x4E, 0x7E}, {0x9840, true, 0x4F, 0x21}, {0x989F, false, 0, 0}, {0xC140, true, 0x21, 0x21},
      {0xC040, true, 0x1F, 0x21},  // $C0 gives e = $FF in the card's 8-bit arithmetic
      {0x8540, false, 0, 0},       // JIS row $29
      {0x889E, false, 0, 0}  /* JIS $2F7E */, {0x8740, false, 0, 0}, {0xE040, false, 0, 0},
      {0xA040, false, 0, 0}, {0xBFFC, false, 0, 0}, {0x8040, false, 0, 0}, {0xF040, false, 0, 0},
      {0x817F, false, 0, 0}, {0x813F, false, 0, 0}, {0x81FD, false, 0, 0},
  };
  for (const auto& c : cases) {
    uint8_t hi = 0xEE;
    uint8_t lo = 0xEE;
    EXPECT_EQ(sbios_font_to_jis(c.sjis >> 8, c.sjis & 0xFF, &hi, &lo), c.ok) << std::hex << c.sjis;
    if (c.ok) {
      EXPECT_EQ(hi, c.jis_high) << std::hex << c.sjis;
      EXPECT_EQ(lo, c.jis_low) << std::hex << c.sjis;
    }
  }
}

struct FontCall {
  BiosConsoleRig rig;
  BiosConsoleCall result;
  std::vector<uint8_t> before;  // work RAM before the call

  FontCall(uint16_t code, uint16_t dest, int twelve_dot, uint8_t mpr5 = 0x04) {
    if (!rig.ready()) return;
    rig.cpu()->p = kFlagI;
    rig.cpu()->a = 0x77;
    rig.cpu()->x = 0x66;
    rig.cpu()->y = 0x55;
    rig.cpu()->mpr[5] = mpr5;
    rig.set_ram_word(kBiosArgs, code);
    rig.set_ram_word(kBiosArgs + 2, dest);
    rig.ram(kBiosArgs + 7) = static_cast<uint8_t>(twelve_dot);
    rig.ram(0x22BD) = 0x5A;
    for (uint16_t a = 0x2400; a < 0x2600; ++a) rig.ram(a) = 0xAA;
    before.assign(rig.console->work_ram, rig.console->work_ram + 8192);
    result = rig.call(kGetfnt);
  }
  // The cell as written at a work RAM address.
  std::vector<uint8_t> cell(uint16_t at, int bytes) {
    return std::vector<uint8_t>(&rig.ram(at), &rig.ram(at) + bytes);
  }
};

std::vector<uint8_t> expected_cell(const uint8_t* rows, int twelve_dot) {
  std::vector<uint8_t> cell(twelve_dot ? 24 : 32, 0);
  for (int r = 0; r < 11; ++r) {
    // Column k of the glyph (bit 6 - k of the example byte) goes to bit 13 - k
    // (12-dot) or to bit 11 - k, doubled one pixel to the right (16-dot).
    const uint16_t bits = twelve_dot ? static_cast<uint16_t>(rows[r] << 7)
                                     : static_cast<uint16_t>(rows[r] << 5 | rows[r] << 4);
    const int row = (twelve_dot ? 1 : 3) + r;
    cell[2 * row] = static_cast<uint8_t>(bits >> 8);
    cell[2 * row + 1] = static_cast<uint8_t>(bits);
  }
  return cell;
}

TEST(BiosFont, CapitalAInTheSixteenDotMode) {
  FontCall f(0x8260, 0x2400, 0);
  ASSERT_TRUE(f.rig.ready());
  ASSERT_TRUE(f.result.returned);
  EXPECT_EQ(f.cell(0x2400, 32), expected_cell(kCapitalA, 0));
  EXPECT_EQ(f.rig.ram(0x2420), 0xAA);  // nothing past the cell
  // The bold A lies in columns 4-11: row 5 ($7E) covers exactly them.
  // The bold A lies in rows 3-13 within columns 4-11.
  for (int row = 0; row < 16; ++row) {
    const uint16_t bits = static_cast<uint16_t>(f.rig.ram(0x2400 + 2 * row) << 8 | f.rig.ram(0x2401 + 2 * row));
    EXPECT_EQ(bits & ~0x0FF0, 0) << row;
    if (row < 3 || row > 13) {
      EXPECT_EQ(bits, 0) << row;
    }
  }
  EXPECT_EQ(f.rig.ram_word(kBiosArgs), 0x2341);  // JIS $23 $41
  EXPECT_EQ(f.rig.ram_word(kBiosArgs + 2), 0x2400);
  EXPECT_EQ(f.rig.ram(0x20EC), 0);
  EXPECT_EQ(f.rig.ram(0x20ED), 0);
  EXPECT_EQ(f.rig.ram(0x20EE), 0);
  EXPECT_EQ(f.rig.ram(0x20FC), 0xA0);
  EXPECT_EQ(f.rig.ram(0x22BA), 0x04);  // MPR5 and MPR6 noted
  EXPECT_EQ(f.rig.ram(0x22BB), 0x05);
  EXPECT_EQ(f.rig.ram(0x22BD), 0x5A);  // only the 12-dot mode clears it
  const CpuState* cpu = f.rig.cpu();
  EXPECT_EQ(cpu->a, 0);
  EXPECT_EQ(cpu->x, 0);
  EXPECT_EQ(cpu->y, 0x20);
  EXPECT_TRUE(cpu->p & kFlagC);
  EXPECT_EQ(cpu->mpr_latch, 0x05);
  EXPECT_EQ(f.rig.console->sbios_table->font_row_base, 0x00);
  // Entry v + 343 (v = 151 for JIS row $23), seven waits of 88, exit 90 + 37.
  EXPECT_EQ(f.result.cycles, 151u + 343 + 7 * 88 + 90 + 37);
  EXPECT_EQ(f.result.steps, 9);
}

TEST(BiosFont, CapitalAAndDigitZeroInTheTwelveDotMode) {
  for (const auto& c : {std::make_pair(uint16_t{0x8260}, kCapitalA), std::make_pair(uint16_t{0x824F}, kDigitZero)}) {
    FontCall f(c.first, 0x2400, 1);
    ASSERT_TRUE(f.result.returned);
    EXPECT_EQ(f.cell(0x2400, 24), expected_cell(c.second, 1)) << std::hex << c.first;
    EXPECT_EQ(f.rig.ram(0x2418), 0xAA);  // 24 bytes only
    EXPECT_EQ(f.rig.ram_word(kBiosArgs + 2), 0x2418);
    EXPECT_EQ(f.rig.ram(0x22BD), 0x00);
    EXPECT_EQ(f.rig.cpu()->a, 0);
    EXPECT_EQ(f.rig.cpu()->x, 0);
    EXPECT_EQ(f.rig.cpu()->y, 0xFF);
    EXPECT_EQ(f.result.steps, 7);
  }
  // Capital A within columns 2-8: row 5 of the cell is $7E << 7.
  FontCall a(0x8260, 0x2400, 1);
  EXPECT_EQ(a.rig.ram(0x2400 + 12), 0x3F);
  EXPECT_EQ(a.rig.ram(0x2400 + 13), 0x00);
}

struct FontCyclesCase {
  uint16_t code;
  uint16_t dest;
  int twelve_dot;
  uint8_t mpr5;
  uint64_t cycles;
};

TEST(BiosFont, CycleTotalsByModeWindowAndRow) {
  const FontCyclesCase cases[] = {
      // 12-dot: v + 245 + 343, five waits of 242, the exit 240 + 113 + 37.
      {0x8260, 0x2400, 1, 0x04, 151u + 588 + 5 * 242 + 353 + 37},
      // A destination ending at $F0: the fourth wait's rows cross a page, 4 more.
      {0x8260, 0x24F0, 1, 0x04, 151u + 588 + 5 * 242 + 4 + 353 + 37},
      // A destination outside $2000-$9FFF: 6 more at the entry, 2 more at the exit.
      {0x8260, 0xA400, 0, 0xF8, 151u + 6 + 343 + 7 * 88 + 90 + 39},
      {0x8260, 0xA400, 1, 0xF8, 151u + 6 + 588 + 5 * 242 + 353 + 39},
      // A kanji (JIS row $30): blank, v = 62 + 87.
      {0x889F, 0x2400, 0, 0x04, 149u + 343 + 7 * 88 + 90 + 37},
      // Digit (JIS row $23, second half: f = 58).
      {0x824F, 0x2400, 0, 0x04, 151u + 343 + 7 * 88 + 90 + 37},
      // JIS row $21 ("any other row"): f + 73; row $22 from lo >= $9F: f = 62.
      {0x8141, 0x2400, 0, 0x04, 58u + 73 + 343 + 7 * 88 + 90 + 37},
      {0x819F, 0x2400, 0, 0x04, 62u + 73 + 343 + 7 * 88 + 90 + 37},
  };
  for (const FontCyclesCase& c : cases) {
    FontCall f(c.code, c.dest, c.twelve_dot, c.mpr5);
    ASSERT_TRUE(f.result.returned) << std::hex << c.code;
    EXPECT_EQ(f.result.cycles, c.cycles) << std::hex << c.code << " " << c.dest << " " << c.twelve_dot;
    EXPECT_EQ(f.result.clocks, c.cycles * 12) << std::hex << c.code;  // all at low speed
  }
}

TEST(BiosFont, HighWindowSavesMpr3And4AndWritesThroughTheGamesMapping) {
  FontCall f(0x8260, 0xA400, 0, 0xF8);  // $A400 reaches work RAM $2400 through MPR5
  ASSERT_TRUE(f.result.returned);
  EXPECT_EQ(f.cell(0x2400, 32), expected_cell(kCapitalA, 0));
  EXPECT_EQ(f.rig.ram(0x20FC), 0x60);
  EXPECT_EQ(f.rig.ram(0x22B8), 0x02);  // the rig's MPR3 and MPR4
  EXPECT_EQ(f.rig.ram(0x22B9), 0x03);
  EXPECT_EQ(f.rig.cpu()->mpr[5], 0xF8);
  EXPECT_EQ(f.rig.cpu()->mpr_latch, 0x03);
}

TEST(BiosFont, KanjiGivesABlankCell) {
  FontCall f(0x889F, 0x2400, 0);
  ASSERT_TRUE(f.result.returned);
  EXPECT_EQ(f.cell(0x2400, 32), std::vector<uint8_t>(32, 0));
  EXPECT_EQ(f.rig.cpu()->a, 0);
  EXPECT_EQ(f.rig.ram_word(kBiosArgs), 0x3021);
}

TEST(BiosFont, RefusedCodesWriteNothing) {
  const struct {
    uint16_t code;
    uint64_t cycles;  // v + 22
  } cases[] = {
      {0x8540, 58 + 39 + 22},  // JIS row $29
      {0xA040, 31 + 22},       // $A0-$BF
      {0x8040, 23 + 22},       // below $81
      {0xF040, 23 + 22},       // above $EF
      {0x817F, 53 + 22},       // low byte $7F
      {0x813F, 49 + 22},       // low byte below $40
      {0x81FD, 49 + 22},       // low byte above $FC
      {0xEB40, 62 + 43 + 22},  // JIS row above $4F
  };
  for (const auto& c : cases) {
    FontCall f(c.code, 0x2400, 0);
    ASSERT_TRUE(f.result.returned) << std::hex << c.code;
    std::vector<uint8_t> after(f.rig.console->work_ram, f.rig.console->work_ram + 8192);
    // Only the stack page below the pointer (the call's return address) may differ.
    for (int i = 0x100; i < 0x200; ++i) after[i] = f.before[i];
    EXPECT_EQ(after, f.before) << std::hex << c.code;
    const CpuState* cpu = f.rig.cpu();
    EXPECT_EQ(cpu->a, 1);
    EXPECT_EQ(cpu->p & (kFlagC | kFlagN | kFlagZ), kFlagC);
    EXPECT_EQ(f.result.cycles, c.cycles) << std::hex << c.code;
    EXPECT_EQ(f.result.steps, 1);
  }
}

}  // namespace
